// SPDX-License-Identifier: MIT
// Helpers of the Layer III tests: load bytes into the reservoir, set up a
// header, find the code of a value in a Huffman tree.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "interface/decoder_state.h"
#include "layer3/huffman.h"
#include "layer3/layer3_state.h"
#include "support/test_support.h"
#include "support/global_stages.h"

namespace l3test {

// Empties the reservoir and stores bytes in it; the rest of the state stays.
inline void LoadReservoir(const std::vector<uint8_t>& bytes) {
    qvr::ReservoirReset();
    for (uint8_t b : bytes) qvr::ReservoirPutByte(b);
}

// Header fields the Layer III stages read; nch follows the mode.
// Also clears the side information and scale factors, so that no test sees
// what an earlier one left.
inline void SetHeader(int id, int sampling_frequency, int mode = 0, int mode_extension = 0) {
    qvr::Decoder.l3.side_info = {};
    qvr::Decoder.l3.scalefac[0] = {};
    qvr::Decoder.l3.scalefac[1] = {};
    qvr::FrameHeader& h = qvr::Decoder.bits.header;
    h = {};
    h.ID = id;
    h.layer = 3;
    h.sampling_frequency = sampling_frequency;
    h.mode = mode;
    h.mode_extension = mode_extension;
    qvr::Decoder.bits.params.nch = mode == 3 ? 1 : 2;
}

// The bits (as a string of '0'/'1') that reach the leaf of value in the
// tree, following the walker's rules, hops included; "" when absent.
inline bool CodeSearch(const qvr::HuffmanTable& t, uint32_t pos, uint32_t value, std::string& path) {
    if (pos >= t.cell_count) return false;
    if (t.tree[pos][0] == 0) return t.tree[pos][1] == value;
    if (path.size() > 24) return false;
    for (int side = 0; side < 2; ++side) {
        uint32_t p = pos;
        uint32_t d = t.tree[p][side];
        bool ok = true;
        while (d >= qvr::kHuffmanHop) {
            p += d;
            if (p >= t.cell_count) {
                ok = false;
                break;
            }
            d = t.tree[p][side];
        }
        if (!ok) continue;
        path.push_back(char('0' + side));
        if (CodeSearch(t, p + d, value, path)) return true;
        path.pop_back();
    }
    return false;
}

inline std::string CodeOf(const qvr::HuffmanTable& t, uint32_t value) {
    std::string path;
    return CodeSearch(t, 0, value, path) ? path : std::string();
}

inline void PutCode(qvrtest::BitWriter& w, const std::string& code) {
    for (char c : code) w.Put(c == '1' ? 1 : 0, 1);
}

// A pair (x, y) with escapes and signs, as the stream carries it.
inline void PutPair(qvrtest::BitWriter& w, int table, int x, int y) {
    const qvr::HuffmanTable& t = qvr::kHuffmanTables[table];
    const int ax = x < 0 ? -x : x, ay = y < 0 ? -y : y;
    const int max = int(t.xlen) - 1;
    const int cx = t.linbits && ax >= max ? max : ax;
    const int cy = t.linbits && ay >= max ? max : ay;
    PutCode(w, CodeOf(t, uint32_t(cx * 16 + cy)));
    if (t.linbits && cx == max) w.Put(uint32_t(ax - max), int(t.linbits));
    if (ax) w.Put(x < 0 ? 1 : 0, 1);
    if (t.linbits && cy == max) w.Put(uint32_t(ay - max), int(t.linbits));
    if (ay) w.Put(y < 0 ? 1 : 0, 1);
}

// A count1 quadruple of values -1, 0, 1.
inline void PutQuad(qvrtest::BitWriter& w, int table, int v, int wv, int x, int y) {
    const int q[4] = {v, wv, x, y};
    uint32_t value = 0;
    for (int k = 0; k < 4; ++k) value = value * 2 + (q[k] != 0 ? 1 : 0);
    PutCode(w, CodeOf(qvr::kHuffmanTables[table], value));
    for (int k = 0; k < 4; ++k)
        if (q[k]) w.Put(q[k] < 0 ? 1 : 0, 1);
}

// The writer's bytes padded with zero bytes (room for reads past the end).
inline std::vector<uint8_t> Padded(const qvrtest::BitWriter& w, size_t extra = 64) {
    std::vector<uint8_t> bytes = w.Bytes();
    bytes.resize(bytes.size() + extra, 0);
    return bytes;
}

}  // namespace l3test
