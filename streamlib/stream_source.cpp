// SPDX-License-Identifier: MIT
// The source: classification of a file, and delivery of its audio frames.
#include "stream_source.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "file_source.h"
#include "frame_scan.h"
#include "frame_sniff.h"
#include "qvrsys.h"
#include "replay_gain.h"
#include "riff_wave.h"
#include "system_demux.h"
#include "tag_scan.h"
#include "tag_text.h"
#include "vbr_header.h"

namespace qvr::sys {
namespace {

// A system stream whose first audio packet is further in than this is taken
// to have none.
constexpr uint64_t kSystemScanLimit = 64ull << 20;
// Seek points into a system stream, one per this many audio bytes.
constexpr uint64_t kSeekPointSpacing = 256 * 1024;

// A frame count is believed when the frames it makes average between these
// sizes: the smallest frame (8 kbit/s at 24 kHz) is 24 bytes, the largest
// (Layer II at 384 kbit/s and 32 kHz, or free format) under 4 KiB.
constexpr uint64_t kFrameBytesLeast = 16, kFrameBytesMost = 8192;
// Bytes held back from delivery on a pipe until its end shows whether
// they are trailing tags.
constexpr size_t kStreamTailHold = 16 * 1024;
constexpr size_t kStreamChunk = 64 * 1024;
static_assert(kStreamChunk + kStreamTailHold <= kStreamBufferBytes);

constexpr uint64_t kNoOffset = ~uint64_t(0);

constexpr const char* kInterruptedWaiting = "interrupted while waiting for the pipe";

// What classifying found, and where the audio frames are.
struct Probe {
    int32_t kind = kKindUnreadable;
    const char* error = "";
    uint64_t audio_start = 0, audio_end = 0;  // plain audio: file offsets (a pipe: kNoOffset until its end)
    DemuxState origin;                        // system stream: the first frame
    uint32_t sync = 0;
    bool have_first = false;  // the first frame's header
    SniffHeader first;
    VbrHeader vbr;  // plain audio: its Xing/Info or VBRI frame
    uint64_t meta_at = kNoOffset;
    QvrsysFacts text{};  // a pipe: its leading tags' text, read as they passed; a RIFF file: its INFO text
    bool riff = false;   // MPEG audio in a RIFF WAVE file
};

struct SeekPoint {
    uint64_t audio_offset;
    DemuxState at;
};

struct Source {
    std::mutex lock;
    FileSource file;
    bool open = false;
    int32_t kind = kKindUnreadable;
    uint64_t audio_start = 0, audio_end = 0;
    DemuxState demux, origin;
    uint64_t position = 0;  // audio bytes from the first frame on
    bool indexed = false;   // system stream: total and seek points known
    uint64_t total = 0;
    std::vector<SeekPoint> seek_points;
    Probe probe;
    bool facts_ready = false;
    QvrsysFacts facts{};
    FrameScan scan;
    int32_t last_handle = 0;
    int32_t state_code = 0;
};

Source source;

// A pipe that classifying read from: what it read is delivered when the
// same pipe is opened, since the pipe cannot give it twice. Taken after
// the source lock when both are held.
struct KeptPipe {
    std::mutex lock;
    FileSource file;
    Probe probe;
};
KeptPipe kept;

std::atomic<const char*> last_error{""};
std::atomic<uint32_t> sync_word{0};

bool SourceMagic(const uint8_t* p, size_t n, const char* magic) {
    size_t m = std::strlen(magic);
    return n >= m && std::memcmp(p, magic, m) == 0;
}

// Containers that are plainly something else, by their first bytes.
const char* SourceForeignFormat(FileSource& f, uint64_t at) {
    uint8_t b[4] = {};
    size_t n = FileReadAt(f, at, b, sizeof b);
    if (SourceMagic(b, n, "RIFF")) return "a RIFF (WAVE) file, not MPEG audio";
    if (SourceMagic(b, n, "fLaC")) return "a FLAC file, not MPEG audio";
    if (SourceMagic(b, n, "OggS")) return "an Ogg file, not MPEG audio";
    uint8_t t1 = 0, t2 = 0;
    if (n >= 1 && b[0] == 0x47 && FileReadAt(f, at + 188, &t1, 1) == 1 && t1 == 0x47 &&
        FileReadAt(f, at + 376, &t2, 1) == 1 && t2 == 0x47)
        return "an MPEG transport stream, not supported";
    return nullptr;
}

void SourceProbeSystem(FileSource& f, Probe& p) {
    int id = DemuxFindAudio(f, kSystemScanLimit);
    if (id < 0) {
        p.kind = kKindSystemNoAudio;
        p.error = "no MPEG audio in this system stream";
        return;
    }
    p.kind = kKindSystemAudio;
    p.origin = DemuxState{0, 0, id};
    std::unique_ptr<uint8_t[]> window(new (std::nothrow) uint8_t[kSniffWindow]);
    if (!window) return;  // delivered from its first byte, no sync word known
    DemuxState s = p.origin;
    size_t n = DemuxRead(f, s, window.get(), kSniffWindow);
    long first = SniffFirstFrame(window.get(), n, kSniffLimit, n < kSniffWindow);
    if (first < 0) return;  // delivered from its first byte, no sync word known
    size_t at = static_cast<size_t>(first);
    SniffHeader h;
    SniffParseHeader(window.get() + at, &h);
    p.first = h;
    p.have_first = true;
    if (h.frame_bytes && SniffIsMetadataFrame(window.get() + at, n - at, h)) at += h.frame_bytes;
    if (at + 2 <= n) p.sync = uint32_t(window[at]) << 8 | window[at + 1];
    DemuxSkip(f, p.origin, at);
}

// Plain audio from its leading tags on; a wrapper's audio (riff_start on)
// ends where the wrapper says, or where trailing tags begin if it does not.
void SourceProbePlain(FileSource& f, Probe& p, uint64_t riff_start = 0, uint64_t riff_end = kRiffEndUnknown) {
    // A pipe's tags pass by once: their text is kept now.
    if (f.stream || riff_start) ReplayGainClear(&p.text);
    uint64_t start = riff_start ? riff_start : TagSkipLeading(f, f.stream ? &p.text : nullptr);
    if (start != 0 && !riff_start)
        if (const char* other = SourceForeignFormat(f, start)) {
            p.kind = kKindNotAudio;
            p.error = other;
            return;
        }
    const bool bounded = riff_end != kRiffEndUnknown;
    uint64_t end = bounded ? riff_end : f.stream ? kNoOffset : TagFindTrailing(f, start);
    p.kind = kKindNotAudio;
    p.error = "not an MPEG audio stream";
    if (start >= end) return;
    uint64_t span = end - start;
    size_t want = span < kSniffWindow ? static_cast<size_t>(span) : kSniffWindow;
    std::unique_ptr<uint8_t[]> window;
    size_t n = 0;
    long first = -1;
    // A file nearly always has its first frame at once: a short window is
    // looked at first. Its candidates stop where the look for the frame
    // after could pass its end, so a frame found there is the one the whole
    // window finds.
    const bool short_first = !f.stream && want > kSniffShortWindow;
    for (int pass = short_first ? 0 : 1; pass < 2 && first < 0; ++pass) {
        const size_t size = pass == 0 ? kSniffShortWindow : want;
        window.reset();
        window.reset(new (std::nothrow) uint8_t[size]);
        if (!window) {
            p.kind = kKindUnreadable;
            p.error = "out of memory";
            return;
        }
        n = FileReadAt(f, start, window.get(), size);
        if (f.read_failed) {
            p.kind = kKindUnreadable;
            p.error = "read error";
            return;
        }
        if (pass == 0) {
            if (n == size) first = SniffFirstFrame(window.get(), n, n - kSniffLookAhead, false);
            continue;
        }
        // A pipe that ended within the window is held whole: its trailing tags can be found now.
        if (f.stream && f.at_end && start < f.size && !bounded) end = TagFindTrailing(f, start);
        if (n > end - start) n = size_t(end - start);
        first = SniffFirstFrame(window.get(), n, kSniffLimit, start + n == end);
    }
    if (first < 0) return;
    uint64_t at = start + static_cast<uint64_t>(first);
    SniffHeader h;
    SniffParseHeader(window.get() + first, &h);
    p.first = h;
    p.have_first = true;
    if (h.frame_bytes && SniffIsMetadataFrame(window.get() + first, n - size_t(first), h)) {
        VbrParse(window.get() + first, n - size_t(first), h, &p.vbr);
        p.meta_at = at;
        at += h.frame_bytes;
    }
    if (at >= end) {
        p.error = "no audio frames in this file";
        return;
    }
    p.kind = kKindPlainAudio;
    p.error = "";
    p.audio_start = at;
    p.audio_end = end;
}

// Classifies an open file.
void SourceProbe(FileSource& f, Probe& p) {
    p = Probe{};
    uint8_t first_byte;
    if (f.size == 0 || (f.stream && FileReadAt(f, 0, &first_byte, 1) == 0)) {
        p.kind = f.interrupted ? kKindUnreadable : kKindNotAudio;
        p.error = f.interrupted ? kInterruptedWaiting : "empty file";
        return;
    }
    if (DemuxIsSystemStream(f)) {
        if (f.stream) {
            // Demultiplexing goes back to the first packets, which a pipe no longer holds.
            p.kind = kKindUnreadable;
            p.error = "a system stream cannot be read from a pipe";
            return;
        }
        SourceProbeSystem(f, p);
    } else if (RiffMpeg riff; RiffMpegData(f, &riff)) {
        // The text comes before the data, and a pipe passes it once: it is read now.
        RiffInfoText(f, riff, &p.text);
        p.riff = true;
        SourceProbePlain(f, p, riff.start, riff.end);
    } else if (const char* other = SourceForeignFormat(f, 0)) {
        p.kind = kKindNotAudio;
        p.error = other;
    } else {
        SourceProbePlain(f, p);
    }
    if (f.read_failed) {
        p.kind = kKindUnreadable;
        p.error = f.interrupted ? kInterruptedWaiting : "read error";
    }
}

void SourceReport(const Probe& p) {
    last_error.store(p.error);
    sync_word.store(p.kind == kKindSystemAudio ? p.sync : 0);
}

void SourceCloseLocked(Source& s) {
    FileClose(s.file);
    s.open = false;
    s.kind = kKindUnreadable;
    s.audio_start = s.audio_end = 0;
    s.demux = s.origin = DemuxState{};
    s.position = 0;
    s.indexed = false;
    s.total = 0;
    s.seek_points.clear();
    s.seek_points.shrink_to_fit();
    s.probe = Probe{};
    s.facts_ready = false;
    s.scan = FrameScan{};
}

// One pass over the whole system stream: its audio length and seek points.
void SourceIndex(Source& s) {
    if (s.indexed) return;
    s.seek_points.clear();
    DemuxState d = s.origin;
    uint64_t offset = 0;
    try {
        s.seek_points.push_back({0, d});
        while (DemuxNextPayload(s.file, d)) {
            if (offset - s.seek_points.back().audio_offset >= kSeekPointSpacing) s.seek_points.push_back({offset, d});
            uint64_t bytes = d.payload_end - d.pos;
            offset += bytes;
            d.pos = d.payload_end;
        }
    } catch (const std::bad_alloc&) {
        s.seek_points.resize(1);  // seeks then walk from the start
        while (DemuxNextPayload(s.file, d)) {
            offset += d.payload_end - d.pos;
            d.pos = d.payload_end;
        }
    }
    s.total = offset;
    s.indexed = true;
}

bool SourceTotalKnown(const Source& s) { return !(s.kind == kKindPlainAudio && s.audio_end == kNoOffset); }

uint64_t SourceTotal(Source& s) {
    if (s.kind == kKindPlainAudio) return s.audio_end - s.audio_start;
    SourceIndex(s);
    return s.total;
}

bool SourceSeek(Source& s, intptr_t target) {
    if (s.file.stream) {
        last_error.store("cannot seek in a pipe");
        return false;
    }
    last_error.store("seek beyond the end of the stream");
    if (target < 0) return false;
    uint64_t to = static_cast<uint64_t>(target);
    if (to > SourceTotal(s)) return false;
    if (s.kind == kKindSystemAudio) {
        size_t i = s.seek_points.size();
        while (i > 1 && s.seek_points[i - 1].audio_offset > to) --i;
        const SeekPoint& sp = s.seek_points[i - 1];
        s.demux = sp.at;
        DemuxSkip(s.file, s.demux, to - sp.audio_offset);
    }
    s.position = to;
    last_error.store("");
    return true;
}

// Audio from a pipe. Its last bytes are held back until its end shows
// which of them are trailing tags.
size_t SourceReadStream(Source& s, uint8_t* out, size_t bytes) {
    size_t got = 0;
    while (got < bytes) {
        const uint64_t at = s.audio_start + s.position + got;
        if (s.audio_end != kNoOffset && at >= s.audio_end) break;
        const size_t chunk = std::min(bytes - got, kStreamChunk);
        size_t held = 0;
        const uint8_t* p = FilePeek(s.file, at, chunk + kStreamTailHold, &held);
        if (s.file.at_end && s.audio_end == kNoOffset) s.audio_end = TagFindTrailing(s.file, at);
        uint64_t may = s.audio_end != kNoOffset ? s.audio_end - at
                       : held > kStreamTailHold ? held - kStreamTailHold
                                                : 0;
        const size_t take = size_t(std::min<uint64_t>(std::min(chunk, held), may));
        if (take == 0) break;
        std::memcpy(out + got, p, take);
        got += take;
    }
    return got;
}

void SourceScan(Source& s) {
    if (!s.scan.done) ScanFrames(s.file, s.audio_start, s.audio_end, &s.scan);
}

bool SourceNear(uint64_t a, uint64_t b) {
    const uint64_t d = a > b ? a - b : b - a;
    return d <= std::max(a, b) / 50 + kFrameBytesMost;
}

// The shortest and longest frames of the stream the header h is of
// (padding included): bytes per frame on average lie between them.
void SourceFrameBytesRange(const SniffHeader& h, uint64_t* least, uint64_t* most) {
    *least = kFrameBytesLeast;
    *most = kFrameBytesMost;
    if (h.bitrate_index == 0) return;  // free format: any length
    const uint8_t second = uint8_t(0xF0 | h.ID << 3 | (4 - h.layer) << 1 | 1);
    const uint8_t low[4] = {0xFF, second, uint8_t(1 << 4 | h.sampling_frequency << 2), 0};
    const uint8_t high[4] = {0xFF, second, uint8_t(14 << 4 | h.sampling_frequency << 2 | 2), 0};
    SniffHeader a, b;
    if (SniffParseHeader(low, &a) && SniffParseHeader(high, &b)) *least = a.frame_bytes, *most = b.frame_bytes;
}

// Whether the metadata frame's count agrees with the stream it heads. It is
// only ever a hint for time and seeking, so a doubtful one is dropped: its
// frames must average a length the stream's frames can have.
bool SourceCountBelievable(const Source& s, const VbrHeader& v) {
    if (!v.source || v.frames <= 0 || !s.probe.have_first) return false;
    const uint64_t frames = uint64_t(v.frames);
    uint64_t least = 0, most = 0;
    SourceFrameBytesRange(s.probe.first, &least, &most);
    // A pipe can only be checked against the metadata frame's own byte count.
    if (s.file.stream) return v.bytes > 0 && frames * least <= uint64_t(v.bytes) && uint64_t(v.bytes) <= frames * most;
    const uint64_t span = s.audio_end - s.audio_start;
    if (span < frames * least || span > frames * most) return false;
    // Encoders count from the metadata frame to the end of the audio, some the
    // whole file; a count far from both is stale (the file was cut or joined).
    if (v.bytes > 0)
        return SourceNear(uint64_t(v.bytes), s.audio_end - s.probe.meta_at) ||
               SourceNear(uint64_t(v.bytes), s.file.size);
    return true;
}

void SourceId3v1(Source& s, QvrsysFacts* x) {
    FileSource& f = s.file;
    constexpr size_t kId3v1Bytes = 128;
    if (f.stream || f.size < kId3v1Bytes || s.audio_end > f.size - kId3v1Bytes) return;
    uint8_t t[kId3v1Bytes];
    if (FileReadAt(f, f.size - kId3v1Bytes, t, sizeof t) == sizeof t) TagTextId3v1(t, x);
}

void SourceFactsBuild(Source& s) {
    const Probe& p = s.probe;
    QvrsysFacts& x = s.facts;
    x = s.file.stream || p.riff ? p.text : QvrsysFacts{};
    // A pipe's leading tags gave theirs as they passed; a system stream has none.
    if (!(s.file.stream || p.riff) || s.kind == kKindSystemAudio) ReplayGainClear(&x);
    x.size = sizeof x;
    x.sample_rate = x.channels = x.samples_per_frame = 0;
    x.frames = x.audio_bytes = x.frame_bytes = -1;
    x.frames_source = QVRSYS_FRAMES_UNKNOWN;
    x.vbr = 0;
    x.seekable = s.file.stream ? 0 : 1;
    x.encoder_delay = x.encoder_padding = -1;
    if (p.have_first) {
        x.sample_rate = int32_t(SniffSampleRate(p.first));
        x.channels = SniffChannels(p.first);
        x.samples_per_frame = int32_t(SniffSamplesPerFrame(p.first));
    }
    if (s.kind == kKindSystemAudio) {
        x.audio_bytes = int64_t(SourceTotal(s));
        return;
    }
    if (!s.file.stream) {
        x.audio_bytes = int64_t(s.audio_end - s.audio_start);
        TagSkipLeading(s.file, &x);
        SourceId3v1(s, &x);
    }
    const VbrHeader& v = p.vbr;
    ReplayGainMerge(v.replay_gain, &x);  // what a tagger wrote comes first
    x.vbr = v.vbr ? 1 : 0;
    if (SourceCountBelievable(s, v)) {
        x.frames = v.frames;
        x.frames_source = v.source;
    } else if (!s.file.stream) {
        SourceScan(s);
        if (s.scan.frames > 0) {
            x.frames = s.scan.frames;
            x.frames_source = QVRSYS_FRAMES_SCAN;
            x.vbr = s.scan.vbr ? 1 : 0;
            x.frame_bytes = int64_t(s.scan.frames_end - s.audio_start);
        }
    }
    const int64_t samples = x.frames * x.samples_per_frame;
    if (v.encoder_delay >= 0 && (x.frames < 0 || int64_t(v.encoder_delay) + v.encoder_padding < samples)) {
        x.encoder_delay = v.encoder_delay;
        x.encoder_padding = v.encoder_padding;
    }
}

}  // namespace

int32_t SourceClassify(const char* name) {
    FileSource f;
    const char* error = "";
    Probe p;
    if (!FileOpen(f, name, &error)) {
        p.kind = kKindUnreadable;
        p.error = error;
    } else if (f.stream) {
        std::lock_guard<std::mutex> hold(kept.lock);
        if (FileSameObject(f, kept.file)) {
            FileClose(f);  // classified before: the same answer, nothing more read
        } else {
            SourceProbe(f, kept.probe);
            FileHandOver(f, kept.file);
        }
        p = kept.probe;
    } else {
        SourceProbe(f, p);
        FileClose(f);
    }
    SourceReport(p);
    return p.kind;
}

int32_t SourceOpen(const char* name) {
    Source& s = source;
    std::lock_guard<std::mutex> hold(s.lock);
    SourceCloseLocked(s);
    const char* error = "";
    Probe& p = s.probe;
    if (!FileOpen(s.file, name, &error)) {
        p.kind = kKindUnreadable;
        p.error = error;
    } else if (s.file.stream) {
        std::lock_guard<std::mutex> hold_kept(kept.lock);
        if (FileSameObject(s.file, kept.file)) {
            FileHandOver(kept.file, s.file);
            p = kept.probe;
        } else {
            SourceProbe(s.file, p);
        }
    } else {
        SourceProbe(s.file, p);
    }
    SourceReport(p);
    if (p.kind != kKindPlainAudio && p.kind != kKindSystemAudio) {
        SourceCloseLocked(s);
        return -1;
    }
    s.open = true;
    s.kind = p.kind;
    s.audio_start = p.audio_start;
    s.audio_end = p.audio_end;
    s.origin = s.demux = p.origin;
    s.position = 0;
    s.last_handle = s.last_handle >= 0x7FFFFFFE ? 1 : s.last_handle + 1;
    return s.last_handle;
}

int32_t SourceRead(void* buffer, int32_t bytes) {
    if (!buffer || bytes <= 0) return 0;
    Source& s = source;
    std::lock_guard<std::mutex> hold(s.lock);
    if (!s.open) return 0;
    size_t got = 0;
    if (s.kind == kKindPlainAudio && s.file.stream) {
        got = SourceReadStream(s, static_cast<uint8_t*>(buffer), size_t(bytes));
    } else if (s.kind == kKindPlainAudio) {
        uint64_t at = s.audio_start + s.position;
        uint64_t left = at < s.audio_end ? s.audio_end - at : 0;
        size_t want = left < uint64_t(bytes) ? static_cast<size_t>(left) : size_t(bytes);
        got = FileReadAt(s.file, at, buffer, want);
    } else {
        got = DemuxRead(s.file, s.demux, static_cast<uint8_t*>(buffer), size_t(bytes));
    }
    s.position += got;
    return static_cast<int32_t>(got);
}

int32_t SourceClose() {
    Source& s = source;
    std::lock_guard<std::mutex> hold(s.lock);
    bool was_open = s.open;
    SourceCloseLocked(s);
    return was_open ? 1 : 0;
}

uint32_t SourceBuffered() {
    Source& s = source;
    std::lock_guard<std::mutex> hold(s.lock);
    if (!s.open) return 0;
    if (s.kind == kKindPlainAudio) {
        uint64_t at = s.audio_start + s.position;
        if (at >= s.audio_end) return 0;
        uint64_t held = FileHeldFrom(s.file, at);
        return static_cast<uint32_t>(held < s.audio_end - at ? held : s.audio_end - at);
    }
    return FileHeldFrom(s.file, s.demux.pos);
}

intptr_t SourceCommand(intptr_t a, intptr_t b) {
    if (a == QVRSYS_CMD_INTERRUPT) {  // before the lock: a reader waiting on a pipe holds it
        FileInterrupt(b != 0);
        return 1;
    }
    Source& s = source;
    std::lock_guard<std::mutex> hold(s.lock);
    if (!s.open) return 0;
    switch (a) {
        case QVRSYS_CMD_SEEK: return SourceSeek(s, b) ? 1 : 0;
        case QVRSYS_CMD_TOTAL_BYTES: return SourceTotalKnown(s) ? static_cast<intptr_t>(SourceTotal(s)) : -1;
        case QVRSYS_CMD_BYTES_READ: return static_cast<intptr_t>(s.position);
        case QVRSYS_CMD_FRAME_OFFSET: {
            if (s.kind != kKindPlainAudio || s.file.stream) return -1;
            SourceScan(s);
            const int64_t at = ScanFrameStart(s.file, s.scan, int64_t(b));
            return at < 0 ? -1 : static_cast<intptr_t>(uint64_t(at) - s.audio_start);
        }
        default: return 0;
    }
}

const QvrsysFacts* SourceFacts() {
    Source& s = source;
    std::lock_guard<std::mutex> hold(s.lock);
    if (!s.open) return nullptr;
    if (!s.facts_ready) SourceFactsBuild(s);
    s.facts_ready = true;
    return &s.facts;
}

uint32_t SourceSyncWord() { return sync_word.load(); }

const char* SourceLastError() { return last_error.load(); }

int32_t SourceSetState(int32_t code) {
    Source& s = source;
    std::lock_guard<std::mutex> hold(s.lock);
    int32_t previous = s.state_code;
    s.state_code = code;
    return previous;
}

}  // namespace qvr::sys
