// SPDX-License-Identifier: MIT
// Layer II allocation tables: Tables 3-B.2a..d of MPEG-1 and the table of
// the low sampling frequencies, in the layout the decoder reads.
#pragma once

#include <cstdint>

#include "bitstream/frame_header.h"

namespace qvr {

struct AllocEntry {
    int32_t steps;  // quantisation levels; 0 in entry 0
    uint8_t bits;   // bits per codeword; in entry 0, nbal
    uint8_t group;  // 1: three samples share a codeword; 3: three codewords
    uint8_t quant;  // quantisation class 0..16
};

struct Layer2AllocTable {
    int32_t sblimit;
    AllocEntry rows[32][16];
};

// Index 0..3: Tables 3-B.2a, 3-B.2b, 3-B.2c, 3-B.2d; 4: the LSF table.
extern const Layer2AllocTable kLayer2AllocTables[5];

// The table of a Layer II header: by sampling rate and bit rate per channel
// for ID 1, the LSF table for ID 0.
Layer2TableChoice Layer2TableChoose(const FrameHeader& h);

}  // namespace qvr
