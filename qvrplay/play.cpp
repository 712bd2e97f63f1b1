// SPDX-License-Identifier: MIT
// Playing a file to the wave device: start, seeking, pause, the keys and
// the status line until the file has played.
#include "play.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "library_link.h"
#include "qvraudio.h"
#include "status.h"
#include "loudness.h"
#include "stream_open.h"
#include "terminal.h"

namespace qvrplay {
namespace {

constexpr int kRefreshMs = 100;
// With no status line and no keys only the end is waited for: fewer
// wake-ups, the end noticed a quarter second late at most.
constexpr int kIdleMs = 250;
constexpr double kSeekSeconds = 10;
constexpr const char* kKeyHelp =
    "keys: space pause, left/right seek 10 s, b back to the start, up/down volume, n or f next file,\n"
    "      d previous file, c channels (stereo/left/right/mix), h or ? these keys, q quit";
constexpr int kMeterPairs = 256;
// A natural end this far before the known length is a stream that stopped early.
constexpr double kEarlyEndSeconds = 2;

const char* ChannelName(int mode, bool mono_stream) {
    if (mono_stream) return "mono";
    switch (mode) {
        case QVR_CHANNEL_LEFT: return "left";
        case QVR_CHANNEL_RIGHT: return "right";
        case QVR_CHANNEL_MIX: return "mix";
        default: return "stereo";
    }
}

int NextChannelMode(int mode) {  // stereo -> left -> right -> mix -> stereo
    switch (mode) {
        case QVR_CHANNEL_STEREO: return QVR_CHANNEL_LEFT;
        case QVR_CHANNEL_LEFT: return QVR_CHANNEL_RIGHT;
        case QVR_CHANNEL_RIGHT: return QVR_CHANNEL_MIX;
        default: return QVR_CHANNEL_STEREO;
    }
}

int VolumePercent() { return int(std::lround((AudioGetVolume() & 0xFFFF) * 100.0 / 0xFFFF)); }

void SetVolumePercent(int percent) {
    const uint32_t v = uint32_t(std::clamp(percent, 0, 100) * 0xFFFF / 100);
    AudioSetVolume(v | (v << 16));
}

// Peak of the samples sounding now, per channel, 0..1.
void Levels(double& left, double& right) {
    static int32_t pairs[2 * kMeterPairs];
    AudioGetSnapshot(pairs, kMeterPairs);
    int32_t l = 0, r = 0;
    for (int i = 0; i < kMeterPairs; ++i) {
        l = std::max(l, std::abs(pairs[2 * i]));
        r = std::max(r, std::abs(pairs[2 * i + 1]));
    }
    left = l / 32768.0;
    right = r / 32768.0;
}

bool fallback_untold = false;

// The device position counts from its last reset or open, in milliseconds.
double DeviceSeconds() { return AudioGetPosition() / 1000.0; }

// A line of its own above the status line, which is redrawn after it.
void Tell(bool status, const std::string& path, const std::string& text) {
    std::fprintf(stderr, "%sqvrplay: %s: %s\n", status ? "\r\x1b[K" : "", TerminalSafe(path).c_str(),
                 TerminalSafe(text).c_str());
}

}  // namespace

void NoteVirtualFallback(bool tell) { fallback_untold = tell; }

PlayEnd PlayFile(const std::string& path, const PlayFollowers& followers, PlayJoin& join, const Options& o, bool keys,
                 bool status, std::string& reason) {
    StreamFacts facts;
    const bool adopted = join.joined;
    double base = 0;  // stream time at the device's last reset
    if (adopted) {
        // Already playing from the device position where it joined.
        StreamAdopt(path, o, facts);
        base = join.join_ms >= 0 ? -join.join_ms / 1000.0 : -DeviceSeconds();
    } else {
        if (!StreamOpen(path, o, true, true, facts, reason)) return PlayEnd::Failed;
        StreamTrimForPlayback(facts, o);
        if (!StreamStart(facts, o, 0, reason)) return PlayEnd::Failed;
        ApplyLoudness(o, facts, false);
        AudioControl(QVR_CMD_ECHO, o.echo);
        // Two frames a buffer: half the worker's wake-ups. Keys act through a
        // reset, so they are not held up by the longer buffers.
        AudioControl(QVR_CMD_FRAMES_PER_BUFFER, 2);
        base = facts.trim_end >= 0 && facts.start_frame == 0 ? 0 : facts.start_seconds;
    }
    join.joined = false;
    if (!adopted) join.seen = StreamJoins(nullptr);
    // Opened afresh nothing is queued; joined, the next one already is.
    if (!adopted) StreamQueueNext(followers.next, o);
    StreamQueueNext(followers.after, o);

    double held = 0;  // stream time shown while paused
    const double stop_at = o.frame_count >= 0 ? facts.start_seconds + FrameTime(facts, o.frame_count) : -1;
    const bool mono = facts.mode == 3;

    if (!adopted && !AudioPlay()) {
        AudioClose();
        reason = "the wave device cannot be started";
        return PlayEnd::Failed;
    }
    if (fallback_untold) {
        std::fprintf(stderr, "qvrplay: no sound device could be opened; playing to the virtual device\n");
        fallback_untold = false;
    }
    if (o.volume_percent >= 0) SetVolumePercent(o.volume_percent);
    if (!status && o.verbosity >= 1) {
        std::string line = TerminalSafe(path) + ": " + FormatFacts(facts);
        if (facts.total_seconds > 0) line += ", " + FormatTime(facts.total_seconds);
        if (!facts.tags.title.empty()) line += ", " + DisplayTitle(facts);
        std::fprintf(stderr, "%s\n", line.c_str());
    }

    const bool url = IsUrl(path);
    int channel_mode = o.channel_mode;
    bool paused = false, told_seek = false, told_change = false, natural_end = false;
    PlayEnd end = PlayEnd::Finished;
    int volume = VolumePercent();
    for (;;) {
        const Key key =
            keys ? TerminalReadKey(kRefreshMs) : (TerminalReadKey(status ? kRefreshMs : kIdleMs), Key::None);
        if (Interrupted || key == Key::Quit) {
            end = PlayEnd::Quit;
            break;
        }
        if (key == Key::Next || key == Key::Previous) {
            end = key == Key::Next ? PlayEnd::Next : PlayEnd::Previous;
            break;
        }
        if (key == Key::Help) {
            std::fprintf(stderr, "%s%s\n", status ? "\r\x1b[K" : "", kKeyHelp);
            std::fflush(stderr);
        }
        const double elapsed = paused ? held : base + DeviceSeconds();
        if (key == Key::Space) {
            // The device pauses with what it holds, and the decoder keeps
            // what it has read ahead: resuming goes on at the very sample.
            // (AudioPause would close the device and lose both.)
            paused = !paused;
            if (paused) {
                held = elapsed;
                AudioControl(QVR_CMD_DEVICE_PAUSE, 0);
            } else {
                AudioControl(QVR_CMD_DEVICE_RESTART, 0);
            }
        } else if ((key == Key::Left || key == Key::Right || key == Key::Restart) && !join.joined) {
            const double target =
                key == Key::Restart ? 0 : elapsed + (key == Key::Right ? kSeekSeconds : -kSeekSeconds);
            // A seek while paused drops what the paused device holds, and
            // stays paused at the new place.
            if (paused) AudioControl(QVR_CMD_DEVICE_RESTART, 0);
            const double landed = StreamSeek(facts, target);
            if (paused) AudioControl(QVR_CMD_DEVICE_PAUSE, 0);
            if (landed >= 0)
                base = held = landed;
            else if (!told_seek) {
                Tell(status, path, kCannotSeek);
                told_seek = true;
            }
        } else if (key == Key::Up || key == Key::Down) {
            volume = std::clamp(volume + (key == Key::Up ? 5 : -5), 0, 100);
            SetVolumePercent(volume);
        } else if (key == Key::Channels && !mono) {
            channel_mode = NextChannelMode(channel_mode);
            if (paused) AudioControl(QVR_CMD_DEVICE_RESTART, 0);
            base = elapsed;
            AudioSetChannelMode(channel_mode);
            if (paused) AudioControl(QVR_CMD_DEVICE_PAUSE, 0);
        }
        if (url) {
            // An internet radio names what it plays as it goes.
            const std::string title = StreamTitle();
            if (title != facts.tags.title) {
                facts.tags.title = title;
                facts.tags.artist.clear();
                if (!status && o.verbosity >= 1 && !title.empty())
                    std::fprintf(stderr, "%s: now playing: %s\n", path.c_str(), DisplayTitle(facts).c_str());
            }
        }
        std::string change;
        if (!told_change && FormatChanged(facts, change)) {
            Tell(status, path, "at " + FormatPrecise(elapsed) + " the stream changes from " + change);
            told_change = true;
        }
        // The next file went on on the device: this one ends where that is heard.
        int64_t join_ms = -1;
        const int32_t joins = StreamJoins(&join_ms);
        if (!join.joined && joins > join.seen) {
            join.joined = true;
            // Only the newest join's place is known; an older one has been heard by now.
            join.join_ms = joins == join.seen + 1 ? join_ms : -1;
            join.seen += 1;
        }
        if (join.joined && (join.join_ms < 0 || AudioGetPosition() >= join.join_ms)) {
            end = PlayEnd::Joined;
            break;
        }
        if (!paused && AudioControl(QVR_CMD_END_OF_DATA, 0) && AudioControl(QVR_CMD_FINISHED, 0)) {
            natural_end = true;
            break;
        }
        const double now = paused ? held : base + DeviceSeconds();
        if (stop_at >= 0 && now >= stop_at) break;
        if (status) {
            StatusView view;
            view.paused = paused;
            view.elapsed = now;
            view.total = facts.total_seconds;
            view.title = DisplayTitle(facts);
            view.layer = facts.layer;
            view.bitrate_kbps = AudioGetBitRate() >> 10;
            view.rate_hz = o.rate_mode > 0 ? facts.rate_hz / 2 : facts.rate_hz;
            view.channels = ChannelName(channel_mode, mono);
            view.volume_percent = volume;
            view.index = followers.index;
            view.count = followers.count;
            if (!paused) Levels(view.level_left, view.level_right);
            if (channel_mode != QVR_CHANNEL_STEREO || mono) view.level_right = view.level_left;
            const std::string line = FormatStatusLine(view, TerminalColumns());
            std::fprintf(stderr, "\r%s\x1b[K", line.c_str());
            std::fflush(stderr);
        }
    }
    const double stopped = paused ? held : base + DeviceSeconds();
    if (status) std::fprintf(stderr, "\r\x1b[K");
    if (end == PlayEnd::Joined) return end;  // the device plays on
    join.joined = false;
    // The decoder's thread may be waiting on a pipe that gives nothing; the
    // stop waits for that thread.
    if (Interrupted) InterruptOtherThreads();
    AudioStop();
    AudioClose();
    if (natural_end && url && !StreamEndReason().empty()) Tell(false, path, StreamEndReason());
    if (natural_end && !told_change && facts.frames >= 0 && stopped < facts.total_seconds - kEarlyEndSeconds)
        Tell(false, path, StoppedEarly(stopped, facts.total_seconds));
    return end;
}

}  // namespace qvrplay
