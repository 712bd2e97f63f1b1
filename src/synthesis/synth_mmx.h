// 16-bit fixed-point (MMX-form) synthesis; MmxOutputMode picks the layout.
#pragma once

#include <cstdint>

namespace qvr {

struct MmxSynthState {
    int32_t placeholder = 0;
};

void SynthMmx(float* block, int ch, void* out);
void MmxClearHistory();

}  // namespace qvr
