// SPDX-License-Identifier: MIT
// Layer III requantisation: gains, scale factors and the 4/3 power.
#pragma once

#include <cstdint>

#include "layer3/scale_factors.h"
#include "layer3/side_info.h"

namespace qvr {

struct L3PowerTables {
    float Pow43Table[401];  // index k + 200: sign(k) |k|^(4/3)
    float Pow2Table[201];   // index e / 25 + 100: 2^(e/100), e a multiple of 25
};

struct Layer3State;  // layer3/layer3_state.h
struct FrameHeader;  // bitstream/frame_header.h

// Fills the record's power tables and clears its pending flag.
void L3BuildPowerTables(Layer3State& l3);
// 2^(e/100), from the table where it reaches.
float L3Pow2(const L3PowerTables& t, int32_t e);
// sign(q) |q|^(4/3).
float L3Pow43(const L3PowerTables& t, int32_t q);
// The 576 quantised lines q of granule g (of a frame of header h) to out.
void L3Requantise(float* out, const int32_t* q, const L3PowerTables& t, const FrameHeader& h, const L3ScaleFactors& sf,
                  const L3GranuleInfo& g);
// out[i] = factor[i] x sign(q[i]) |q[i]|^(4/3) for lines from..to - 1, one
// at a time (portable) or eight at a time where their magnitudes are at
// most 15 (AVX2, the first 16 table entries in registers): the same floats.
void L3ScaleLinesPortable(const L3PowerTables& t, float* out, const int32_t* q, const float* factor, int32_t from,
                          int32_t to);
void L3ScaleLinesAvx2(const L3PowerTables& t, float* out, const int32_t* q, const float* factor, int32_t from,
                      int32_t to);
bool L3RequantiseHaveAvx2();

}  // namespace qvr
