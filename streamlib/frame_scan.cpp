// SPDX-License-Identifier: MIT
// Frame scan: headers are read through the file's buffer, one at a time.
#include "frame_scan.h"

#include <algorithm>
#include <cstring>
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

// The most a confirmation reads past a candidate: the longest frame (a
// free-format one with Layer I's padding slot) and the header after it.
constexpr size_t kConfirmBytes = kFreeFormatMaxBytes + 4 + kHeaderBytes;
static_assert(kConfirmBytes * 4 < kFileBufferBytes);

// The first i in [0, n) with b[i] = 0xFF and b[i + 1] a header's second
// byte of the stream (`second`, the protection bit aside); b holds n + 1
// bytes. n when there is none. Sixteen bytes at a time: junk can be megabytes.
size_t ScanFindSync(const uint8_t* b, size_t n, uint8_t second) {
    constexpr uint64_t kOnes = 0x0101010101010101ull, kLow7 = 0x7F7F7F7F7F7F7F7Full;
    const uint64_t want = kOnes * (second & 0xFE);
    // A byte of Miss() is zero exactly where both bytes match; Found() sets its top bit there.
    auto miss = [&](size_t at) {
        uint64_t w, w1;
        std::memcpy(&w, b + at, 8);
        std::memcpy(&w1, b + at + 1, 8);
        return ~w | ((w1 & (kOnes * 0xFE)) ^ want);
    };
    auto found = [](uint64_t x) { return ~(((x & kLow7) + kLow7) | x | kLow7); };
    size_t i = 0;
    for (; i + 16 <= n; i += 16)
        if ((found(miss(i)) | found(miss(i + 8))) != 0) break;
    for (; i < n; ++i)
        if (b[i] == 0xFF && (b[i + 1] & 0xFE) == (second & 0xFE)) return i;
    return n;
}

// The start of the frame after the one at `at` (header h), and its header;
// s.end when the stream has no more frames. *resynced tells that junk was
// passed to find it.
uint64_t ScanNext(FileSource& f, const FrameScan& s, uint64_t at, const SniffHeader& h, SniffHeader* next,
                  bool* resynced) {
    *resynced = false;
    uint64_t q = at + ScanFrameBytes(s, h);
    if (q >= s.end) return s.end;
    if (ScanHeaderAt(f, q, s.end, next)) {
        if (!SniffSameStream(s.first, *next)) return s.end;  // another stream begins
        if (ScanFits(s, *next)) return q;
    }
    // Junk: the next confirmed header further on. Candidates are looked at
    // in what the buffer holds, as long as it also holds what confirming
    // one reads; only then is it refilled, from the candidate on, so that
    // each byte of junk is fetched about once.
    *resynced = true;
    for (uint64_t p = q + 1; p + kHeaderBytes <= s.end;) {
        const uint64_t left = s.end - p;
        const size_t least = size_t(std::min<uint64_t>(left, kConfirmBytes));
        const uint32_t held = FileHeldFrom(f, p);
        size_t got = 0;
        const uint8_t* b = FilePeek(f, p, held >= least ? held : kFileBufferBytes, &got);
        if (got < kHeaderBytes) break;
        if (got > left) got = size_t(left);
        // Candidates whose confirmation stays within what is held; all of them at the end.
        const size_t last = got == left ? got - 1 : got - least + 1;
        const size_t i = ScanFindSync(b, last, s.second_byte);
        if (i >= last) {
            if (got == left) break;
            p += last;
            continue;
        }
        // Confirming reads within the buffer, which stays put: b is still valid after.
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
    uint8_t b[kHeaderBytes];
    if (start + kHeaderBytes > end || FileReadAt(f, start, b, sizeof b) != sizeof b || !SniffParseHeader(b, &h)) return;
    s.first = h;
    s.second_byte = b[1];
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
    bool resynced = false;
    uint64_t at = start;
    while (at < end && at + ScanFrameBytes(s, h) <= end) {
        if (index_ok && (resynced || s.marks.empty() || s.frames - s.marks.back().frame >= kScanIndexStep)) {
            try {
                s.marks.push_back({s.frames, at});
            } catch (const std::bad_alloc&) {
                index_ok = false;  // frames are then found by walking from the last mark
            }
        }
        if (h.bitrate_index != s.first.bitrate_index) s.vbr = true;
        ++s.frames;
        s.frames_end = at + ScanFrameBytes(s, h);
        SniffHeader next;
        at = ScanNext(f, s, at, h, &next, &resynced);
        h = next;
    }
}

int64_t ScanFrameStart(FileSource& f, const FrameScan& s, int64_t n) {
    if (!s.done || n < 0 || n >= s.frames || s.marks.empty()) return -1;
    // The last mark at or before frame n.
    auto m = std::upper_bound(s.marks.begin(), s.marks.end(), n,
                              [](int64_t frame, const ScanMark& mark) { return frame < mark.frame; });
    --m;
    uint64_t at = m->at;
    SniffHeader h;
    if (!ScanHeaderAt(f, at, s.end, &h)) return -1;
    for (int64_t i = m->frame; i < n; ++i) {
        SniffHeader next;
        bool resynced = false;
        at = ScanNext(f, s, at, h, &next, &resynced);
        if (at >= s.end) return -1;
        h = next;
    }
    return int64_t(at);
}

}  // namespace qvr::sys
