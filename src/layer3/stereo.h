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

struct FrameHeader;  // bitstream/frame_header.h

// Middle/side and intensity stereo of a frame of header h and nch channels,
// with w as the working arrays.
void L3StereoProcess(const FrameHeader& h, int nch, L3StereoWork& w, const float (*dequantised)[576],
                     float (*stereo)[576], const L3ScaleFactors& right, const L3GranuleInfo& g0);
void IntensityKFactors(L3StereoWork& w, int32_t p, float io, int i);

}  // namespace qvr
