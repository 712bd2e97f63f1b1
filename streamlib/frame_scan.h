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

// One index mark per this many frames: an hour at 44.1 kHz (138k frames)
// takes 17 KiB, and finding a frame walks at most 63 headers.
constexpr int64_t kScanIndexStep = 64;

struct FrameScan {
    bool done = false;
    int64_t frames = 0;  // whole frames from the first on
    bool vbr = false;    // bit rates differ
    uint64_t start = 0, end = 0;
    uint64_t frames_end = 0;  // where the last counted frame ends
    SniffHeader first;
    uint32_t free_bytes = 0;      // free format: frame length without the padding slot
    std::vector<uint64_t> marks;  // file offset of frame k * kScanIndexStep
};

// Walks [start, end) from the frame at start, following frame lengths from
// header to header; junk between frames is passed by looking for the next
// header confirmed by the one after it; a header of another layer, ID or
// sampling frequency ends the stream. Only frames that end by `end` count.
void ScanFrames(FileSource& f, uint64_t start, uint64_t end, FrameScan* scan);

// File offset where frame n (0 = the first) starts, or -1 out of range.
int64_t ScanFrameStart(FileSource& f, const FrameScan& scan, int64_t n);

}  // namespace qvr::sys
