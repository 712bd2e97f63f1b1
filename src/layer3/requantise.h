// Layer III requantisation: gains, scale factors and the 4/3 power.
#pragma once

#include <cstdint>

#include "layer3/scale_factors.h"
#include "layer3/side_info.h"

namespace qvr {

struct L3PowerTables {
    float Pow43Table[401];   // index k + 200: sign(k) |k|^(4/3)
    float Pow2Table[5001];   // index e + 2500: 2^(e/100)
};

void L3BuildPowerTables();
// 2^(e/100), from the table where it reaches.
float L3Pow2(int32_t e);
// sign(q) |q|^(4/3).
float L3Pow43(int32_t q);
void L3Requantise(float* out, const L3ScaleFactors& sf, const L3GranuleInfo& g, int ch);

}  // namespace qvr
