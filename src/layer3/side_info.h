// SPDX-License-Identifier: MIT
// Layer III side information of the current frame, read from the input
// bit reader right after the header and CRC word.
#pragma once

#include <cstdint>

namespace qvr {

struct L3GranuleInfo {
    uint32_t part2_3_length;
    uint32_t big_values;
    uint32_t global_gain;
    uint32_t scalefac_compress;
    uint32_t window_switching_flag;
    uint32_t block_type;
    uint32_t mixed_block_flag;
    uint32_t table_select[3];
    uint32_t subblock_gain[3];
    uint32_t region0_count;
    uint32_t region1_count;
    uint32_t preflag;
    uint32_t scalefac_scale;
    uint32_t count1table_select;
};

struct L3SideInfo {
    uint32_t main_data_begin;
    uint32_t private_bits;
    uint32_t scfsi[2][4];
    L3GranuleInfo granule[2][2];  // [channel][granule]; one granule at the low sampling frequencies
};

inline bool L3IsShortGranule(const L3GranuleInfo& g) { return g.window_switching_flag && g.block_type == 2; }

struct BitReader;    // bitstream/bit_reader.h
struct FrameHeader;  // bitstream/frame_header.h
struct FrameParams;

// The side information of a frame of header h and nch channels, from in.
void L3ReadSideInfo(BitReader& in, const FrameHeader& h, int nch, L3SideInfo& si);
// 1 or 2, from the derived stream parameters.
int L3ChannelCount(const FrameParams& p);

}  // namespace qvr
