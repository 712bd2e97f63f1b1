// The source: classification of a file, and delivery of its audio frames.
#include "stream_source.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "file_source.h"
#include "frame_sniff.h"
#include "system_demux.h"
#include "tag_scan.h"

namespace qvr::sys {
namespace {

// A system stream whose first audio packet is further in than this is taken
// to have none.
constexpr uint64_t kSystemScanLimit = 64ull << 20;
// Seek points into a system stream, one per this many audio bytes.
constexpr uint64_t kSeekPointSpacing = 256 * 1024;

// What classifying found, and where the audio frames are.
struct Probe {
    int32_t kind = kKindUnreadable;
    const char* error = "";
    uint64_t audio_start = 0, audio_end = 0;  // plain audio: file offsets
    DemuxState origin;                        // system stream: the first frame
    uint32_t sync = 0;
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
    int32_t last_handle = 0;
    int32_t state_code = 0;
};

Source source;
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
    if (h.frame_bytes && SniffIsMetadataFrame(window.get() + at, n - at, h)) at += h.frame_bytes;
    if (at + 2 <= n) p.sync = uint32_t(window[at]) << 8 | window[at + 1];
    DemuxSkip(f, p.origin, at);
}

void SourceProbePlain(FileSource& f, Probe& p) {
    uint64_t start = TagSkipLeading(f);
    if (start != 0)
        if (const char* other = SourceForeignFormat(f, start)) {
            p.kind = kKindNotAudio;
            p.error = other;
            return;
        }
    uint64_t end = TagFindTrailing(f, start);
    p.kind = kKindNotAudio;
    p.error = "not an MPEG audio stream";
    if (start >= end) return;
    uint64_t span = end - start;
    size_t want = span < kSniffWindow ? static_cast<size_t>(span) : kSniffWindow;
    std::unique_ptr<uint8_t[]> window(new (std::nothrow) uint8_t[want]);
    if (!window) {
        p.kind = kKindUnreadable;
        p.error = "out of memory";
        return;
    }
    size_t n = FileReadAt(f, start, window.get(), want);
    if (f.read_failed) {
        p.kind = kKindUnreadable;
        p.error = "read error";
        return;
    }
    long first = SniffFirstFrame(window.get(), n, kSniffLimit, start + n == end);
    if (first < 0) return;
    uint64_t at = start + static_cast<uint64_t>(first);
    SniffHeader h;
    SniffParseHeader(window.get() + first, &h);
    if (h.frame_bytes && SniffIsMetadataFrame(window.get() + first, n - size_t(first), h)) at += h.frame_bytes;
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
    if (f.size == 0) {
        p.kind = kKindNotAudio;
        p.error = "empty file";
        return;
    }
    if (DemuxIsSystemStream(f)) {
        SourceProbeSystem(f, p);
    } else if (const char* other = SourceForeignFormat(f, 0)) {
        p.kind = kKindNotAudio;
        p.error = other;
    } else {
        SourceProbePlain(f, p);
    }
    if (f.read_failed) {
        p.kind = kKindUnreadable;
        p.error = "read error";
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

uint64_t SourceTotal(Source& s) {
    if (s.kind == kKindPlainAudio) return s.audio_end - s.audio_start;
    SourceIndex(s);
    return s.total;
}

bool SourceSeek(Source& s, intptr_t target) {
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
    return true;
}

}  // namespace

int32_t SourceClassify(const char* name) {
    FileSource f;
    const char* error = "";
    Probe p;
    if (!FileOpen(f, name, &error)) {
        p.kind = kKindUnreadable;
        p.error = error;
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
    Probe p;
    if (!FileOpen(s.file, name, &error)) {
        p.kind = kKindUnreadable;
        p.error = error;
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
    if (s.kind == kKindPlainAudio) {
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
    Source& s = source;
    std::lock_guard<std::mutex> hold(s.lock);
    if (!s.open) return 0;
    switch (a) {
        case QVRSYS_CMD_SEEK:
            if (SourceSeek(s, b)) return 1;
            last_error.store("seek beyond the end of the stream");
            return 0;
        case QVRSYS_CMD_TOTAL_BYTES: return static_cast<intptr_t>(SourceTotal(s));
        case QVRSYS_CMD_BYTES_READ: return static_cast<intptr_t>(s.position);
        default: return 0;
    }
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
