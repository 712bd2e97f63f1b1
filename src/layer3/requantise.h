// SPDX-License-Identifier: MIT
// Layer III requantisation: gains, scale factors and the 4/3 power.
#pragma once

#include <cstdint>

#include "layer3/layer3_forms.h"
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
// The record's HuffmanLines of granule g (of a frame of header h) to out,
// through its power tables and its scale_lines form.
void L3Requantise(const Layer3State& l3, const FrameHeader& h, float* out, const L3ScaleFactors& sf,
                  const L3GranuleInfo& g);

}  // namespace qvr
