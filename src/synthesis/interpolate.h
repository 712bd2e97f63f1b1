// SPDX-License-Identifier: MIT
// Interpolated rate mode: fills the even samples between half-rate ones.
#pragma once

#include <cstdint>

namespace qvr {

struct InterpolationState {
    // The last real frame of the block before, left in the low 16 bits and
    // right in the high; the mono form stores its last sample in both halves.
    int32_t InterpolationCarry = 0;
};

// The carry back to silence (a restart of playback).
void InterpolationReset(InterpolationState& interp);
void InterpolateMono(InterpolationState& interp, int16_t* area);
void InterpolateStereo(InterpolationState& interp, int16_t* area);

}  // namespace qvr
