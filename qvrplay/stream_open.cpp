// SPDX-License-Identifier: MIT
// Opening a file through the library, with the reason in words when it
// fails, and positioning in it.
#include "stream_open.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "qvraudio.h"
#include "qvrsys.h"
#include "library_link.h"
#include "seek_plan.h"
#include "system.h"
#include "terminal.h"

namespace qvrplay {
namespace {

std::string Lower(std::string s) {
    if (!s.empty()) s[0] = char(std::tolower(static_cast<unsigned char>(s[0])));
    return s;
}

intptr_t LibraryQuery(int32_t what) { return StreamLibraryQuery(what); }

// What the stream library learnt of the stream opened last; null when it
// has nothing to tell.
const QvrsysFacts* LibraryFacts() {
    const auto* f = reinterpret_cast<const QvrsysFacts*>(LibraryQuery(QVRSYS_QUERY_FACTS));
    return f && f->size >= sizeof(QvrsysFacts) ? f : nullptr;
}

// Why the library refused a source it could read: its own words when it
// has them, else a look at the first bytes of a regular file (never of a
// pipe, whose bytes a look would take away).
std::string RefusalReason(const std::string& path, bool regular) {
    const char* said = reinterpret_cast<const char*>(LibraryQuery(QVRSYS_QUERY_LAST_ERROR));
    if (said && *said) return said;
    unsigned char head[4] = {1, 0, 0, 0};
    const int fd = regular ? FileOpenReadNow(path) : -1;
    if (fd >= 0) {
        if (FileRead(fd, head, sizeof head) != 4) head[0] = 1;
        FileClose(fd);
    }
    const bool system = head[0] == 0 && head[1] == 0 && head[2] == 1 && (head[3] == 0xBA || head[3] == 0xB3);
    return system ? "no MPEG audio in this system stream" : "not an MPEG audio stream";
}

std::string Field(const char* text, size_t size) { return std::string(text, strnlen(text, size)); }

void TakeLibraryFacts(StreamFacts& facts) {
    const QvrsysFacts* f = LibraryFacts();
    if (!f) return;
    facts.frame_index = f->seekable != 0;
    facts.seekable = f->seekable != 0;
    if (f->frames >= 0) facts.frames = f->frames;
    facts.frames_from_header =
        f->frames >= 0 && (f->frames_source == QVRSYS_FRAMES_XING || f->frames_source == QVRSYS_FRAMES_VBRI);
    if (f->samples_per_frame > 0) facts.samples_per_frame = f->samples_per_frame;
    facts.vbr = f->vbr != 0;
    facts.encoder_delay = f->encoder_delay;
    facts.encoder_padding = f->encoder_padding;
    facts.frame_bytes = f->frame_bytes;
    facts.tags.title = Field(f->title, sizeof f->title);
    facts.tags.artist = Field(f->artist, sizeof f->artist);
    facts.tags.album = Field(f->album, sizeof f->album);
    facts.tags.year = Field(f->year, sizeof f->year);
    facts.tags.track = Field(f->track, sizeof f->track);
    facts.tags.genre = Field(f->genre, sizeof f->genre);
    facts.tags.comment = Field(f->comment, sizeof f->comment);
    facts.replaygain_track_db = f->replaygain_track_db == QVRSYS_GAIN_UNKNOWN ? kGainUnknown : f->replaygain_track_db;
    facts.replaygain_album_db = f->replaygain_album_db == QVRSYS_GAIN_UNKNOWN ? kGainUnknown : f->replaygain_album_db;
    facts.replaygain_track_peak = f->replaygain_track_peak;
    facts.replaygain_album_peak = f->replaygain_album_peak;
}

int SamplesPerFrame(int layer, int rate_hz) {
    if (layer == 1) return 384;
    return layer == 3 && rate_hz < 32000 ? 576 : 1152;
}

// Seconds of audio per byte of stream, from the first header (0 if unknown).
double SecondsPerByte(const StreamFacts& facts) {
    return facts.bitrate_kbps > 0 ? 8.0 / (facts.bitrate_kbps * 1000.0) : 0;
}

}  // namespace

namespace {

// Frames decoded before the one a seek asks for, so that its samples are the stream's.
constexpr long long kSeekWarmupFrames = 2;

// The header's part of the facts: layer, rate, mode, bit rate and length.
bool HeaderFacts(StreamFacts& facts, const Options& options, std::string& reason) {
    int32_t rate = 0;
    facts.layer = int(AudioControl(QVR_CMD_LAYER, 0));
    AudioControl(QVR_CMD_SAMPLING_FREQUENCY, reinterpret_cast<intptr_t>(&rate));
    facts.rate_hz = rate;
    facts.mode = int(AudioControl(QVR_CMD_MODE, 0));
    facts.bitrate_kbps = AudioGetBitRate() >> 10;
    facts.out_div = options.rate_mode > 0 ? 2 : 1;
    if (facts.layer < 1 || facts.layer > 3 || facts.rate_hz == 0) {
        reason = "not an MPEG audio stream";
        return false;
    }
    if (facts.bitrate_kbps == 0 && facts.layer != 1) {
        reason = "free-format streams are not supported";
        return false;
    }
    if (facts.samples_per_frame <= 0) facts.samples_per_frame = SamplesPerFrame(facts.layer, facts.rate_hz);
    if (facts.frames >= 0) {
        long long samples = facts.frames * facts.samples_per_frame;
        if (facts.encoder_delay >= 0 && facts.encoder_padding >= 0)
            samples = std::max(0LL, samples - facts.encoder_delay - facts.encoder_padding);
        facts.total_seconds = double(samples) / facts.rate_hz;
    } else {
        facts.total_seconds = facts.audio_bytes * SecondsPerByte(facts);
    }
    return true;
}

}  // namespace

bool IsUrl(const std::string& name) {
    std::string head = name.substr(0, 8);
    for (char& c : head) c = char(std::tolower(static_cast<unsigned char>(c)));
    return head.rfind("http://", 0) == 0 || head.rfind("https://", 0) == 0;
}

std::string StreamTitle() {
    const char* title = reinterpret_cast<const char*>(LibraryQuery(QVRSYS_QUERY_STREAM_TITLE));
    return title ? title : "";
}

std::string StreamEndReason() {
    const char* reason = reinterpret_cast<const char*>(LibraryQuery(QVRSYS_QUERY_END_REASON));
    return reason ? reason : "";
}

std::string LibraryName(const std::string& path) { return path == "-" ? "/dev/stdin" : path; }

bool StreamOpen(const std::string& path, const Options& options, bool initialise, bool need_device, StreamFacts& facts,
                std::string& reason) {
    const std::string name = LibraryName(path);
    FileInfo st;
    if (IsUrl(name)) {
        // Fetched by the library: nothing on disk to look at first.
    } else if ((st = FileStatus(name)).kind == FileKind::Missing) {
        reason = st.error == ENOENT ? "no such file" : Lower(std::strerror(st.error));
        return false;
    }
    if (st.kind == FileKind::Directory) {
        reason = "is a directory";
        return false;
    }
    if (const int unreadable = IsUrl(name) ? 0 : FileReadableError(name)) {
        reason = Lower(std::strerror(unreadable));
        return false;
    }
    if (name.size() >= 4096) {
        reason = "file name too long";
        return false;
    }
    const int held = st.kind == FileKind::Fifo ? AwaitFifoData(name) : -1;
    if (held == -2) {
        reason = "interrupted";
        return false;
    }
    const int32_t handle = AudioOpenStream(name.c_str());
    if (held >= 0) FileClose(held);
    if (handle == 0 || handle == -1) {
        reason = handle == 0 ? RefusalReason(name, st.kind == FileKind::Regular) : "cannot be opened";
        return false;
    }
    facts = StreamFacts{};
    facts.name = path;
    facts.seekable = st.kind == FileKind::Regular;
    facts.audio_bytes = (long long)AudioStreamCommand(QVRSYS_CMD_TOTAL_BYTES, 0);
    TakeLibraryFacts(facts);
    if (!initialise) return true;

    AudioSetChannelMode(options.channel_mode);
    AudioSetRateMode(options.rate_mode);
    const int ready = AudioInitialise(0);
    if (!HeaderFacts(facts, options, reason)) {
        AudioClose();
        return false;
    }
    if (!ready && need_device) {
        AudioClose();
        reason = "no wave device plays 16-bit PCM";
        return false;
    }
    return true;
}

namespace {

// The gapless trim of a LAME-tagged Layer III stream, in output samples:
// what to drop at its start and how many to keep. False where none applies.
bool GaplessSpan(const StreamFacts& facts, const Options& options, long long& skip, long long& kept) {
    const bool lame = facts.layer == 3 && facts.encoder_delay >= 0 && facts.encoder_padding >= 0 && facts.frames >= 0;
    if (!options.gapless || !lame) return false;
    skip = (facts.encoder_delay + kLayer3DecoderDelay) / facts.out_div;
    kept = (facts.frames * facts.samples_per_frame - facts.encoder_delay - facts.encoder_padding) / facts.out_div;
    return kept > 0;
}

}  // namespace

void StreamAdopt(const std::string& path, const Options& options, StreamFacts& facts) {
    facts = StreamFacts{};
    facts.name = path;
    facts.seekable = FileStatus(LibraryName(path)).kind == FileKind::Regular;
    facts.audio_bytes = (long long)AudioStreamCommand(QVRSYS_CMD_TOTAL_BYTES, 0);
    TakeLibraryFacts(facts);
    std::string unused;
    HeaderFacts(facts, options, unused);
    // The library trimmed it as it went on with it; a seek keeps the same end.
    long long skip = 0, kept = 0;
    if (GaplessSpan(facts, options, skip, kept)) facts.trim_end = skip + kept;
}

void StreamTrimForPlayback(StreamFacts& facts, const Options& options) {
    long long skip = 0, kept = 0;
    if (GaplessSpan(facts, options, skip, kept) && SetTrim(skip, kept)) facts.trim_end = skip + kept;
}

void StreamQueueNext(const std::string& next, const Options& options) {
    // Only what the library can open by itself: files, not pipes or standard input.
    if (!options.gapless || next.empty() || next == "-" || IsUrl(next) || FileStatus(next).kind != FileKind::Regular)
        return;
    QueueNext(next.c_str());
}

bool StreamStart(StreamFacts& facts, const Options& options, long long start_offset, std::string& reason) {
    if (options.skip_frames <= 0 && options.start_seconds <= 0) return true;
    if (!facts.seekable) {
        AudioClose();
        reason = std::string(kCannotSeek) + " (--start, -k)";
        return false;
    }
    // A start at or past the end would give nothing: say so rather than
    // leave an empty output behind.
    const bool past_end = facts.frames >= 0 && (options.skip_frames > 0 ? options.skip_frames >= facts.frames
                                                                        : options.start_seconds >= facts.total_seconds);
    if (past_end) {
        AudioClose();
        reason = options.skip_frames > 0 ? "-k " + std::to_string(options.skip_frames) + " is past the end (" +
                                               std::to_string(facts.frames) + " frames)"
                                         : "--start " + FormatPrecise(options.start_seconds) + " is past the end (" +
                                               FormatPrecise(facts.total_seconds) + ")";
        return false;
    }
    const long long frame = options.skip_frames > 0
                                ? options.skip_frames
                                : FrameAt(facts, options.start_seconds + double(start_offset) / facts.rate_hz);
    facts.start_frame = facts.frames >= 0 ? std::min(frame, facts.frames) : frame;
    facts.start_seconds = std::max(0.0, StreamSeekFrame(facts, facts.start_frame, true, &facts.start_frame));
    return true;
}

namespace {

std::string FormatName(int rate_hz, int mode) {
    return std::to_string(rate_hz) + " Hz " + (mode == 3 ? "mono" : "stereo");
}

}  // namespace

bool FormatChanged(const StreamFacts& first, std::string& what) {
    int32_t rate = 0;
    AudioControl(QVR_CMD_SAMPLING_FREQUENCY, reinterpret_cast<intptr_t>(&rate));
    const int mode = int(AudioControl(QVR_CMD_MODE, 0));
    if (rate == 0 || (rate == first.rate_hz && (mode == 3) == (first.mode == 3))) return false;
    what = FormatName(first.rate_hz, first.mode) + " to " + FormatName(rate, mode);
    return true;
}

double FrameTime(const StreamFacts& facts, long long frame) {
    return facts.rate_hz > 0 ? double(frame) * facts.samples_per_frame / facts.rate_hz : 0;
}

long long FrameAt(const StreamFacts& facts, double seconds) {
    if (facts.samples_per_frame <= 0 || facts.rate_hz <= 0 || !(seconds > 0)) return 0;
    const long long frame = (long long)std::floor(seconds * facts.rate_hz / facts.samples_per_frame);
    return facts.frames > 0 ? std::min(frame, facts.frames - 1) : frame;
}

long long FrameByte(const StreamFacts& facts, long long frame) {
    if (frame <= 0) return 0;
    if (facts.frames >= 0 && frame >= facts.frames) return facts.audio_bytes;
    if (facts.frame_index) return (long long)AudioStreamCommand(QVRSYS_CMD_FRAME_OFFSET, intptr_t(frame));
    // Without an index, a guess from the first frame's bit rate (right for
    // a constant bit rate).
    const double per_byte = SecondsPerByte(facts);
    if (per_byte <= 0) return -1;
    return std::min((long long)(FrameTime(facts, frame) / per_byte), facts.audio_bytes);
}

double StreamSeekFrame(const StreamFacts& facts, long long frame, bool playing, long long* first_frame) {
    if (!facts.seekable) return -1;
    // Decoding starts a little early: the first frames after a seek lack the
    // overlap and the synthesis history of the frames before, so their
    // samples are not the stream's. A conversion drops them; playback starts
    // that much early.
    const SeekPlan plan = PlanSeek(facts, std::max(0LL, frame - kSeekWarmupFrames));
    const long long byte = FrameByte(facts, plan.seek_frame);
    if (byte < 0) return -1;
    if (playing) AudioHalt();
    AudioStreamCommand(QVRSYS_CMD_SEEK, intptr_t(byte));
    // A trimmed stream still ends where its kept audio does.
    if (playing && facts.trim_end >= 0)
        SetTrim(0, std::max(0LL, facts.trim_end - plan.first_frame * facts.samples_per_frame / facts.out_div));
    if (playing) AudioFlush();
    if (first_frame) *first_frame = plan.first_frame;
    return FrameTime(facts, plan.first_frame);
}

double StreamSeek(const StreamFacts& facts, double target, bool playing) {
    const double limit = facts.total_seconds > 1 ? facts.total_seconds - 1 : 0;
    return StreamSeekFrame(facts, FrameAt(facts, std::clamp(target, 0.0, limit)), playing);
}

}  // namespace qvrplay
