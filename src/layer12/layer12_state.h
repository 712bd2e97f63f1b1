// The Layer I/II subsystem's record in DecoderState: the shared Layer I/II
// arrays.
#pragma once

#include <cstdint>

namespace qvr {

struct Layer12State {
    uint8_t BitAllocation[2][32];
    uint8_t Scfsi[2][32];
    uint8_t ScaleFactorIndex[2][3][32];
    int32_t SampleCodes[2][3][32];
    float SubbandSamples[2][3][32];
};

// Clears the Layer I/II arrays (part of the decoder reset).
void Layer12Reset();

}  // namespace qvr
