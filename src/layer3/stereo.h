// SPDX-License-Identifier: MIT
// Layer III stereo processing: middle/side and intensity stereo (MPEG-1
// ratio form and the low-sampling-frequency power form).
#pragma once

#include <cstdint>

#include "layer3/scale_factors.h"
#include "layer3/side_info.h"

namespace qvr {

// Working arrays of one call, by line; position 7 means not intensity-coded.
struct L3StereoWork {
    int32_t position[576];
    float ratio[576];
    float k0[576];
    float k1[576];
};

void L3StereoProcess(const float (*dequantised)[576], float (*stereo)[576], const L3ScaleFactors& right,
                     const L3GranuleInfo& g0);
void IntensityKFactors(int32_t p, float io, int i);

}  // namespace qvr
