// 32-band subband equalizer applied to every synthesis input block.
#pragma once

#include <atomic>
#include <cstdint>

namespace qvr {

struct EqualizerState {
    int32_t placeholder = 0;
};

void EqualizerGet(float* dest);
void EqualizerSet(const float* src);
void EqualizerApply(float* block);

}  // namespace qvr
