// SPDX-License-Identifier: MIT
// Layer III scale factors (part 2 of a granule's main data).
#pragma once

#include <cstdint>

namespace qvr {

struct L3ScaleFactors {
    int32_t l[23];     // long bands; 21 and 22 stay 0
    int32_t s[3][13];  // [window][short band]; band 12 is 0
};

struct Layer3State;  // layer3/layer3_state.h
struct FrameHeader;  // bitstream/frame_header.h

// MPEG-1, with scfsi reuse in granule 1: scalefac[ch] from the reservoir.
void L3ReadScaleFactors(Layer3State& l3, int gr, int ch);
// Low sampling frequencies (mode_extension from h); also sets preflag of (ch, gr).
void L3ReadLsfScaleFactors(Layer3State& l3, const FrameHeader& h, int gr, int ch);

}  // namespace qvr
