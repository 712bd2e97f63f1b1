// SPDX-License-Identifier: MIT
// Frame scan: one walk over the frame headers of a plain stream (no
// decoding) that counts its frames and keeps a sparse index, so that the
// start of any frame is found again by a short walk.
#pragma once

#include <cstdint>
#include <vector>

#include "file_source.h"
#include "frame_sniff.h"

namespace qvr::sys {

// One index mark per this many frames, and one at each frame found again
// after junk: an hour at 44.1 kHz (138k frames) takes 34 KiB, and finding a
// frame walks at most 63 headers and never through junk.
constexpr int64_t kScanIndexStep = 64;

struct ScanMark {
    int64_t frame;  // 0 = the first
    uint64_t at;    // its file offset
};

struct FrameScan {
    bool done = false;
    int64_t frames = 0;  // whole frames from the first on
    bool vbr = false;    // bit rates differ
    uint64_t start = 0, end = 0;
    uint64_t frames_end = 0;  // where the last counted frame ends
    SniffHeader first;
    uint8_t second_byte = 0;      // of the first header: sync, ID, layer, protection
    uint32_t free_bytes = 0;      // free format: frame length without the padding slot
    std::vector<ScanMark> marks;  // by frame: every kScanIndexStep frames and after junk
};

// Walks [start, end) from the frame at start, following frame lengths from
// header to header; junk between frames is passed by looking for the next
// header confirmed by the one after it; a header of another layer, ID or
// sampling frequency ends the stream. Only frames that end by `end` count.
// Each byte is read from the file about once, whatever the junk holds.
void ScanFrames(FileSource& f, uint64_t start, uint64_t end, FrameScan* scan);

// File offset where frame n (0 = the first) starts, or -1 out of range.
int64_t ScanFrameStart(FileSource& f, const FrameScan& scan, int64_t n);

}  // namespace qvr::sys
