// SPDX-License-Identifier: MIT
// Layer III Huffman decoding of part 3 into 576 quantised lines.
#pragma once

#include <cstdint>

namespace qvr {

struct HuffmanTable {
    int32_t table_number;
    uint32_t cell_count;
    uint32_t xlen;
    uint32_t ylen;
    uint32_t linbits;
    const uint8_t (*tree)[2];  // cells: leaf (0, x*16+y), else distances on 0 and on 1
};

// Tables 0..31 for pairs, 32 and 33 the quadruple tables A and B.
extern const HuffmanTable kHuffmanTables[34];

// Distances of 250 or more are hops within a tree.
inline constexpr uint8_t kHuffmanHop = 250;

struct HuffmanSymbol {
    int32_t x, y, v, w;
};

struct MainDataReservoir;  // layer3/reservoir.h
struct Layer3State;        // layer3/layer3_state.h
struct FrameHeader;        // bitstream/frame_header.h

// One code with escapes and signs from the reservoir.
HuffmanSymbol HuffmanDecodeSymbol(MainDataReservoir& r, const HuffmanTable& table);
// Fills HuffmanLines for (ch, gr) of a frame of header h and leaves the
// reservoir reader at part2_start + part2_3_length.
void L3HuffmanDecode(Layer3State& l3, const FrameHeader& h, int ch, int gr, int32_t part2_start);

}  // namespace qvr
