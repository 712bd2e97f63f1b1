// Interpolated rate mode: fills the even samples between half-rate ones.
#pragma once

#include <cstdint>

namespace qvr {

struct InterpolationState {
    int32_t InterpolationCarry = 0;  // last real sample, or frame (left low, right high)
};

void InterpolateMono(int16_t* area);
void InterpolateStereo(int16_t* area);

}  // namespace qvr
