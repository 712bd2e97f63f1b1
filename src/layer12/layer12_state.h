// The Layer I/II subsystem's record in DecoderState: the shared Layer I/II
// arrays.
#pragma once

#include <cstdint>

namespace qvr {

// What a Layer II granule reads, worked out from the allocation once per
// frame rather than once per granule: the subbands without allocation, and
// for the others the width and kind of their codewords, in stream order.
struct Layer2GranulePlan {
    struct Read {
        uint8_t at;  // ch * 96 + sb: row 0's code in the channel's SampleCodes
        uint8_t bits;
        uint8_t grouped;  // 0: three codewords; else 1 + the quantisation class
    };
    // What the plan was made from; a granule with anything else remakes it.
    uint8_t allocation[2][32];
    const void* table;
    int32_t sblimit, bound, nch;
    int32_t reads, silent, allocated;
    Read read[64];
    uint8_t silent_ch[64], silent_sb[64];
    // The requantisation of every channel and subband: offset, factor and
    // C x D of its class, all 0 where nothing is allocated (the code stays
    // and the sample comes out 0).
    alignas(16) int32_t offset[2][32];
    alignas(16) float factor[2][32];
    alignas(16) float cd[2][32];
};

struct Layer12State {
    uint8_t BitAllocation[2][32];
    uint8_t Scfsi[2][32];
    uint8_t ScaleFactorIndex[2][3][32];
    int32_t SampleCodes[2][3][32];
    float SubbandSamples[2][3][32];
    Layer2GranulePlan granule_plan;
};

// Clears the Layer I/II arrays (part of the decoder reset).
void Layer12Reset();

}  // namespace qvr
