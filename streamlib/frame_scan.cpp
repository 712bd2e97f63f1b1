// SPDX-License-Identifier: MIT
// Frame scan: headers are read through the file's buffer, one at a time.
#include "frame_scan.h"

#include <new>

namespace qvr::sys {
namespace {

constexpr size_t kHeaderBytes = 4;

bool ScanHeaderAt(FileSource& f, uint64_t at, uint64_t end, SniffHeader* h) {
    if (at + kHeaderBytes > end) return false;
    uint8_t b[kHeaderBytes];
    return FileReadAt(f, at, b, sizeof b) == sizeof b && SniffParseHeader(b, h);
}

uint64_t ScanFrameBytes(const FrameScan& s, const SniffHeader& h) {
    if (h.frame_bytes) return h.frame_bytes;
    return s.free_bytes + uint64_t(h.padding_bit) * (h.layer == 1 ? 4 : 1);
}

// A frame of the stream: same ID, layer and sampling frequency, and free
// format only where the stream is.
bool ScanFits(const FrameScan& s, const SniffHeader& h) {
    return SniffSameStream(s.first, h) && (h.bitrate_index == 0) == (s.first.bitrate_index == 0);
}

// A header of the stream at `at` whose frame is followed by another such
// header, or ends exactly at the end.
bool ScanConfirmed(FileSource& f, const FrameScan& s, uint64_t at, SniffHeader* h) {
    if (!ScanHeaderAt(f, at, s.end, h) || !ScanFits(s, *h)) return false;
    const uint64_t next = at + ScanFrameBytes(s, *h);
    SniffHeader after;
    return next == s.end || (ScanHeaderAt(f, next, s.end, &after) && SniffSameStream(s.first, after));
}

// The start of the frame after the one at `at` (header h), and its header;
// s.end when the stream has no more frames.
uint64_t ScanNext(FileSource& f, const FrameScan& s, uint64_t at, const SniffHeader& h, SniffHeader* next) {
    uint64_t q = at + ScanFrameBytes(s, h);
    if (q >= s.end) return s.end;
    if (ScanHeaderAt(f, q, s.end, next)) {
        if (!SniffSameStream(s.first, *next)) return s.end;  // another stream begins
        if (ScanFits(s, *next)) return q;
    }
    // Junk: the next confirmed header further on.
    for (uint64_t p = q + 1; p + kHeaderBytes <= s.end;) {
        size_t got = 0;
        const uint8_t* b = FilePeek(f, p, kFileBufferBytes, &got);
        if (got < kHeaderBytes) break;
        size_t i = 0;
        while (i + 1 < got && !(b[i] == 0xFF && (b[i + 1] & 0xE0) == 0xE0)) ++i;
        if (i + 1 >= got) {
            p += got - 1;
            continue;
        }
        // Confirming reads further on and may move the buffer under b: look again from the next byte.
        if (ScanConfirmed(f, s, p + i, next)) return p + i;
        p += i + 1;
    }
    return s.end;
}

}  // namespace

void ScanFrames(FileSource& f, uint64_t start, uint64_t end, FrameScan* scan) {
    FrameScan& s = *scan;
    s = FrameScan{};
    s.done = true;
    s.start = start;
    s.end = end;
    SniffHeader h;
    if (!ScanHeaderAt(f, start, end, &h)) return;
    s.first = h;
    if (h.frame_bytes == 0) {
        // Free format: one length for the whole stream, from the first two headers.
        uint8_t window[kFreeFormatMaxBytes + kHeaderBytes];
        const size_t n = FileReadAt(f, start, window, sizeof window);
        const long next = n >= kHeaderBytes ? SniffFreeFormatNext(window, n, 0, h) : -1;
        s.free_bytes =
            next > 0 ? uint32_t(next) - uint32_t(h.padding_bit) * (h.layer == 1 ? 4 : 1) : uint32_t(end - start);
        if (s.free_bytes == 0) return;
    }
    bool index_ok = true;
    uint64_t at = start;
    while (at < end && at + ScanFrameBytes(s, h) <= end) {
        if (s.frames % kScanIndexStep == 0 && index_ok) {
            try {
                s.marks.push_back(at);
            } catch (const std::bad_alloc&) {
                index_ok = false;  // frames are then found by walking from the last mark
            }
        }
        if (h.bitrate_index != s.first.bitrate_index) s.vbr = true;
        ++s.frames;
        s.frames_end = at + ScanFrameBytes(s, h);
        SniffHeader next;
        at = ScanNext(f, s, at, h, &next);
        h = next;
    }
}

int64_t ScanFrameStart(FileSource& f, const FrameScan& s, int64_t n) {
    if (!s.done || n < 0 || n >= s.frames || s.marks.empty()) return -1;
    size_t k = size_t(n / kScanIndexStep);
    if (k >= s.marks.size()) k = s.marks.size() - 1;
    uint64_t at = s.marks[k];
    SniffHeader h;
    if (!ScanHeaderAt(f, at, s.end, &h)) return -1;
    for (int64_t i = int64_t(k) * kScanIndexStep; i < n; ++i) {
        SniffHeader next;
        at = ScanNext(f, s, at, h, &next);
        if (at >= s.end) return -1;
        h = next;
    }
    return int64_t(at);
}

}  // namespace qvr::sys
