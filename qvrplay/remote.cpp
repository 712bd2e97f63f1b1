// SPDX-License-Identifier: MIT
// The remote-control mode: one track at a time, driven line by line from
// standard input, every change of state answered with an @ line.
#include "remote.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "qvraudio.h"
#include "status.h"
#include "stream_open.h"
#include "system.h"
#include "terminal.h"

namespace qvrplay {
namespace {

// The front end's view of time: one @F line this often while playing.
constexpr int kFrameReportMs = 100;
// Tested only after the complete lines have been taken out of the buffer, so it bounds one
// unfinished line and not a burst of short commands.
constexpr size_t kLineLimit = 16384;

// Stopped goes with nothing loaded; Paused and Playing are set only once a track is loaded and its
// device started.
enum class State { Stopped, Paused, Playing };

// The whole state of a session, handed by reference to each command. Stream time is not stored: it
// is base plus the device position, so whatever resets the device must set base again.
struct Remote {
    const Options& options;
    State state = State::Stopped;
    // Set by Load once the stream has started, cleared by Unload; the commands that need a track
    // test it first.
    bool loaded = false;
    bool silent = false;  // SILENCE: no @F lines
    StreamFacts facts;
    double base = 0;  // stream time at the device's last reset
};

// Sends one reply line. The flush matters because standard output to a pipe is buffered, and the
// front end would wait for the answer. Text from outside goes in as an argument, never as the
// format.
void Say(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// The device position counts from its last reset, in milliseconds; paused, it stands.
double Now(const Remote& r) { return r.base + AudioGetPosition() / 1000.0; }

// The frame sounding at a stream time. The small addition keeps a time that lies exactly on a
// frame's start from rounding down into the frame before. With frames of 1152 samples at 44100 Hz,
// 10 s divides to 382.8 and gives frame 382. An unknown frame length gives 0 instead of a division
// by zero.
long long FrameOf(const Remote& r, double seconds) {
    const double frame_seconds = FrameTime(r.facts, 1);
    return frame_seconds > 0 ? (long long)std::floor(seconds / frame_seconds + 1e-9) : 0;
}

const char* ModeWord(int mode) {
    switch (mode) {
        case 0: return "Stereo";
        case 1: return "Joint-Stereo";
        case 2: return "Dual-Channel";
        default: return "Single-Channel";
    }
}

// The first frame's layout, in the fields front ends read: version, layer,
// rate, mode, mode extension, frame bytes, channels, copyright, CRC,
// emphasis, bit rate, extension, and whether it is a low sampling rate.
void SayStreamLine(const StreamFacts& f) {
    const bool lsf = f.rate_hz < 32000;
    const int kbps = f.bitrate_kbps;
    int bytes = 0;
    // Frame size without padding, in whole bytes. Layer 1 counts in slots of four bytes, so the
    // division must round down before the multiplication: 384 kbit/s at 44100 Hz gives 104 slots,
    // 416 bytes. Layer 3 at 128 kbit/s and 44100 Hz gives 417.
    if (f.rate_hz > 0) {
        if (f.layer == 1)
            bytes = 12000 * kbps / f.rate_hz * 4;
        else
            bytes = (f.layer == 3 && lsf ? 72000 : 144000) * kbps / f.rate_hz;
    }
    Say("@S %s %d %d %s 0 %d %d 0 0 0 %d 0 %d", lsf ? "2.0" : "1.0", f.layer, f.rate_hz, ModeWord(f.mode), bytes,
        f.mode == 3 ? 1 : 2, kbps, lsf ? 1 : 0);
}

// Tags that have text go out one to a line between braces; with none at all, a single line carries
// the file name without folder and extension.
void SayTrackInfo(const StreamFacts& f) {
    const Tags& t = f.tags;
    const std::pair<const char*, const std::string*> fields[] = {{"title", &t.title},     {"artist", &t.artist},
                                                                 {"album", &t.album},     {"year", &t.year},
                                                                 {"comment", &t.comment}, {"genre", &t.genre}};
    bool any = false;
    for (const auto& [name, text] : fields) any = any || !text->empty();
    if (!any) {
        // With no slash the search gives npos, and adding 1 wraps to 0, so the whole name is kept.
        // Only the last extension is cut, "a/song.one.mp3" giving "song.one", and a name that
        // merely begins with a dot stays whole.
        std::string base = f.name.substr(f.name.find_last_of('/') + 1);
        const size_t dot = base.find_last_of('.');
        if (dot != std::string::npos && dot > 0) base.erase(dot);
        Say("@I %s", TerminalSafe(base).c_str());
        return;
    }
    Say("@I {");
    for (const auto& [name, text] : fields)
        if (!text->empty()) Say("@I ID3v2.%s:%s", name, TerminalSafe(*text).c_str());
    Say("@I }");
}

// Frame and seconds come from one reading of the clock, so they agree with each other. What is
// left shows as 0 when the length is unknown, and is held at 0 if the position runs past it.
void SayFrame(const Remote& r) {
    const double now = Now(r);
    const long long frame = FrameOf(r, now);
    const long long left = r.facts.frames >= 0 ? std::max(0LL, r.facts.frames - frame) : 0;
    const double seconds_left = r.facts.total_seconds > 0 ? std::max(0.0, r.facts.total_seconds - now) : 0;
    Say("@F %lld %lld %.2f %.2f", frame, left, now, seconds_left);
}

// Does nothing when no track is loaded, so callers need not check. It sends no reply either: each
// caller reports the change of state itself.
void Unload(Remote& r) {
    if (!r.loaded) return;
    AudioStop();
    AudioClose();
    r.loaded = false;
    r.state = State::Stopped;
}

// The old track is dropped before the new name is looked at, so a load that fails leaves nothing
// playing.
void Load(Remote& r, const std::string& name, bool paused) {
    Unload(r);
    if (name.empty()) {
        Say("@E No stream given");
        return;
    }
    std::string reason;
    r.facts = StreamFacts{};
    if (!StreamOpen(name, r.options, true, true, r.facts, reason) || !StreamStart(r.facts, r.options, 0, reason)) {
        Say("@E Error opening stream: %s", TerminalSafe(name).c_str());
        Say("@P 0");
        return;
    }
    // Set before the device is started, because Unload skips the stop and close unless it is set,
    // and the failure path below relies on them.
    r.loaded = true;
    r.base = r.facts.start_seconds;
    SayTrackInfo(r.facts);
    AudioControl(QVR_CMD_FRAMES_PER_BUFFER, 2);
    if (!AudioPlay()) {
        Unload(r);
        Say("@E Cannot play %s: no sound device", TerminalSafe(name).c_str());
        Say("@P 0");
        return;
    }
    // Paused on the device: what is queued stays, and plays on resuming.
    if (paused) AudioControl(QVR_CMD_DEVICE_PAUSE, 0);
    r.state = paused ? State::Paused : State::Playing;
    // State codes sent with @P: 0 stopped, 1 paused, 2 playing, and 3 just before the 0 when a
    // track has played to its end.
    Say("@P %d", paused ? 1 : 2);
    SayStreamLine(r.facts);
}

// base needs no change here, since the device position stands still during the pause and goes on
// from the same value.
void TogglePause(Remote& r) {
    if (!r.loaded) {
        Say("@P 0");
        return;
    }
    if (r.state == State::Playing) {
        AudioControl(QVR_CMD_DEVICE_PAUSE, 0);
        r.state = State::Paused;
        Say("@P 1");
    } else {
        AudioControl(QVR_CMD_DEVICE_RESTART, 0);
        r.state = State::Playing;
        Say("@P 2");
    }
}

// Moves to stream time `target`; the device, if playing, is reset first.
// Returns the frame decoding goes on from, or -1 when the stream cannot seek.
long long MoveTo(Remote& r, double target) {
    // The device is reset either way: paused, it stays paused and plays from the new place on resuming.
    const double landed = StreamSeek(r.facts, target, true);
    if (landed < 0) return -1;
    // Decoding starts a frame or two early, to be exact from the frame asked:
    // the position is that frame's.
    const long long frame = std::max(FrameOf(r, landed), FrameAt(r.facts, std::max(0.0, target)));
    // The device counts from zero again after the seek, so base takes the start time of the frame
    // that will be heard first.
    r.base = FrameTime(r.facts, frame);
    return frame;
}

void Jump(Remote& r, const std::string& argument) {
    bool relative = false, seconds = false;
    double amount = 0;
    if (!r.loaded) {
        Say("@E No track loaded!");
        return;
    }
    if (!ParseJump(argument, relative, seconds, amount)) {
        Say("@E Bad jump: %s", TerminalSafe(argument).c_str());
        return;
    }
    const double frame_seconds = FrameTime(r.facts, 1);
    const double offset = seconds ? amount : amount * frame_seconds;
    // Now must be read before MoveTo resets the device. "+100" moves a hundred frame lengths on,
    // "-5s" five seconds back, and "30s" goes to half a minute from the start.
    const double target = relative ? Now(r) + offset : offset;
    const long long frame = MoveTo(r, target);
    if (frame < 0)
        Say("@E %s", kCannotSeek);
    else
        Say("@J %lld", frame);
}

void SeekSamples(Remote& r, const std::string& argument) {
    if (!r.loaded) {
        Say("@E No track loaded!");
        return;
    }
    char* end = nullptr;
    const long long n = std::strtoll(argument.c_str(), &end, 10);
    // An empty argument needs its own test: strtoll converts nothing, yet end then points at the
    // terminator, as after a good number.
    if (argument.empty() || *end != '\0') {
        Say("@E Bad seek: %s", TerminalSafe(argument).c_str());
        return;
    }
    const bool relative = argument[0] == '+' || argument[0] == '-';
    const double rate = r.facts.rate_hz > 0 ? r.facts.rate_hz : 1;
    // n keeps its sign, so one sum serves both directions: "-44100" at 44100 Hz goes back one
    // second.
    const double target = relative ? Now(r) + n / rate : n / rate;
    // The answer is taken from base, which MoveTo has set to a frame's start, so it can differ
    // from the sample asked for.
    if (MoveTo(r, target) < 0)
        Say("@E %s", kCannotSeek);
    else
        Say("@K %lld", (long long)std::llround(r.base * rate));
}

void Volume(const std::string& argument) {
    char* end = nullptr;
    const double percent = std::strtod(argument.c_str(), &end);
    // strtod also accepts "nan" and "inf"; a NaN would pass through the clamp and has no defined
    // conversion to an integer.
    if (argument.empty() || *end != '\0' || !std::isfinite(percent)) {
        Say("@E Bad volume: %s", TerminalSafe(argument).c_str());
        return;
    }
    // The same 16-bit level goes into both halves, one for each channel: 50 percent gives 0x7FFF,
    // packed as 0x7FFF7FFF.
    const uint32_t v = uint32_t(std::clamp(percent, 0.0, 100.0) * 0xFFFF / 100);
    AudioSetVolume(v | (v << 16));
    Say("@V %f%%", std::clamp(percent, 0.0, 100.0));
}

// False for QUIT.
bool Handle(Remote& r, const std::string& line) {
    const RemoteCommand c = ParseRemoteCommand(line);
    if (c.verb.empty()) return true;
    if (c.verb == "QUIT") return false;
    if (c.verb == "LOAD" || c.verb == "LOADPAUSED") {
        Load(r, c.argument, c.verb == "LOADPAUSED");
    } else if (c.verb == "PAUSE") {
        TogglePause(r);
    } else if (c.verb == "STOP") {
        Unload(r);
        Say("@P 0");
    } else if (c.verb == "JUMP") {
        Jump(r, c.argument);
    } else if (c.verb == "SEEK") {
        SeekSamples(r, c.argument);
    } else if (c.verb == "VOLUME") {
        Volume(c.argument);
    } else if (c.verb == "SAMPLE") {
        if (!r.loaded) {
            Say("@E No track loaded!");
        } else {
            const double rate = r.facts.rate_hz;
            // -1 stands for a total that is not known.
            const long long total = r.facts.frames >= 0 ? r.facts.frames * r.facts.samples_per_frame : -1;
            Say("@SAMPLE %lld %lld", (long long)std::llround(Now(r) * rate), total);
        }
    } else if (c.verb == "SILENCE") {
        // Holds for the rest of the session, across later loads; no command turns the reports on
        // again.
        r.silent = true;
        Say("@silence");
    } else if (c.verb == "HELP") {
        Say("@H HELP/H: this list");
        Say("@H LOAD/L <file>: play it; LOADPAUSED/LP <file>: load it paused");
        Say("@H PAUSE/P: pause or resume; STOP/S: stop; QUIT/Q: leave");
        Say("@H JUMP/J <frame>|+N|-N|<s>s|+<s>s|-<s>s: move; SEEK/K <sample>|+N|-N");
        Say("@H VOLUME/V <percent>; SAMPLE: the sample playing and the total; SILENCE: no @F lines");
    } else {
        Say("@E Unknown command or no arguments: %s", TerminalSafe(line).c_str());
    }
    return true;
}

}  // namespace

// Handle compares only long upper-case verbs, so case and short forms are settled here. The
// argument keeps its case and inner spaces: "lp My Song.mp3" gives LOADPAUSED and "My Song.mp3". A
// blank line gives an empty verb, which Handle passes over without a reply.
RemoteCommand ParseRemoteCommand(const std::string& line) {
    static const std::pair<const char*, const char*> kShort[] = {{"L", "LOAD"},   {"LP", "LOADPAUSED"}, {"P", "PAUSE"},
                                                                 {"S", "STOP"},   {"J", "JUMP"},        {"K", "SEEK"},
                                                                 {"V", "VOLUME"}, {"Q", "QUIT"},        {"H", "HELP"}};
    RemoteCommand c;
    size_t at = line.find_first_not_of(" \t\r");
    if (at == std::string::npos) return c;
    const size_t end = line.find_first_of(" \t\r", at);
    for (size_t i = at; i < (end == std::string::npos ? line.size() : end); ++i)
        c.verb += char(std::toupper(static_cast<unsigned char>(line[i])));
    for (const auto& [shorter, longer] : kShort)
        if (c.verb == shorter) c.verb = longer;
    if (end != std::string::npos) {
        const size_t from = line.find_first_not_of(" \t", end);
        // Trimming the carriage return lets lines ending in CR LF work. For "STOP " followed by
        // one, last falls before from and the argument stays empty.
        const size_t last = line.find_last_not_of(" \t\r");
        if (from != std::string::npos && last != std::string::npos && last >= from)
            c.argument = line.substr(from, last - from + 1);
    }
    return c;
}

// The results are written while checking, so they count only when it returns true. "+2.5s" is a
// relative move in seconds, "-10" ten frames back, and "2.5" is refused.
bool ParseJump(const std::string& text, bool& relative, bool& seconds, double& amount) {
    if (text.empty()) return false;
    relative = text[0] == '+' || text[0] == '-';
    seconds = text.back() == 's';
    const std::string number = seconds ? text.substr(0, text.size() - 1) : text;
    // "s" alone leaves an empty number, which would otherwise pass the end check below and count
    // as 0.
    if (number.empty() || number == "+" || number == "-") return false;
    char* end = nullptr;
    amount = std::strtod(number.c_str(), &end);
    if (*end != '\0' || !std::isfinite(amount)) return false;
    // Frames are whole.
    if (!seconds && amount != std::floor(amount)) return false;
    return relative || amount >= 0;
}

// A single loop reads commands, handles them and reports progress, so no locking is needed around
// the state. It ends on QUIT, at the end of the input or on an interruption.
int RunRemote(const Options& options) {
    Remote r{options, State::Stopped, false, false, StreamFacts{}, 0};
    Say("@R MPG123 (qvrplay) v10");
    std::string pending;
    bool open = true;
    while (open && !Interrupted) {
        // The timeout also paces the @F lines; input arriving sooner wakes the loop and brings an
        // extra one.
        const int ready = StdinWait(kFrameReportMs);
        if (ready > 0) {
            char chunk[4096];
            const long n = FileRead(StdinFile(), chunk, sizeof chunk);
            // A read cut short by a signal is not the end of input; the loop condition then
            // decides whether to go on.
            if (n <= 0 && !(n < 0 && errno == EINTR)) {
                open = false;  // the front end has gone
            } else if (n > 0) {
                pending.append(chunk, size_t(n));
            }
            // One read may hold several commands or part of one; an unfinished line waits in
            // pending for the next read. Testing open first keeps anything after QUIT from
            // running.
            for (size_t nl; open && (nl = pending.find('\n')) != std::string::npos;) {
                const std::string line = pending.substr(0, nl);
                pending.erase(0, nl + 1);
                open = Handle(r, line);
            }
            if (pending.size() > kLineLimit) {
                Say("@E Command line too long");
                pending.clear();
            }
        }
        if (!r.loaded) continue;
        if (r.state == State::Playing && AudioControl(QVR_CMD_END_OF_DATA, 0) && AudioControl(QVR_CMD_FINISHED, 0)) {
            // The last report must come before Unload, while the device is still open to give its
            // position.
            if (!r.silent) SayFrame(r);
            Unload(r);
            Say("@P 3");
            Say("@P 0");
            continue;
        }
        if (r.state == State::Playing && !r.silent) SayFrame(r);
    }
    Unload(r);
    return Interrupted ? InterruptExitStatus() : 0;
}

}  // namespace qvrplay
