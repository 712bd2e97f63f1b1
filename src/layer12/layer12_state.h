// SPDX-License-Identifier: MIT
// The Layer I/II subsystem's record in DecoderState: the shared Layer I/II
// arrays, the per-frame plans and the table of processor forms.
#pragma once

#include <cstdint>

#include "layer12/layer12_forms.h"

namespace qvr {

// What a Layer II granule reads, worked out from the allocation once per
// frame rather than once per granule: the subbands without allocation, and
// for the others the width and kind of their codewords, in stream order.
struct Layer2GranulePlan {
    struct Read {
        const uint8_t* degroup;  // null: three codewords; else the class's table of triples
        uint16_t mask;           // of a grouped codeword, inside its table
        uint16_t offset;         // bits from the granule's first bit to this read's
        uint8_t at;              // ch * 96 + sb: row 0's code in the channel's SampleCodes
        uint8_t bits;
    };
    // What the plan was made from; a granule with anything else remakes it.
    uint8_t allocation[2][32];
    const void* table;
    int32_t sblimit, bound, nch;
    int32_t reads, silent, allocated;
    // The reads in any order (each knows its bit offset): the grouped ones
    // from read[0] on, `grouped` of them, the others from read[64 - plain].
    int32_t grouped, plain;
    int32_t granule_bits;  // one granule's codes
    Read read[64];
    uint8_t silent_at[64];  // ch * 96 + sb of each subband and channel with no codes
    // The requantisation of every channel and subband: offset, factor and
    // C x D of its class, all 0 where nothing is allocated (the code stays
    // and the sample comes out 0).
    alignas(16) int32_t offset[2][32];
    alignas(16) float factor[2][32];
    alignas(16) float cd[2][32];
    // The scale of every channel and subband for the part being decoded
    // (1 from sblimit on), gathered once a part by Layer2DecodeGranule.
    alignas(16) float scale[2][32];
    int32_t scale_part;  // the part scale holds, -1 for none
};

// What a Layer I block reads and how it is requantised and scaled, made
// once a frame from the allocation and scale factors: the widths of the
// allocated codes in stream order, and per channel and subband the values
// Layer1Dequantise and Layer1Scale take (valid 0 where nothing is
// allocated).
struct Layer1BlockPlan {
    int32_t reads;
    uint8_t at[64];  // ch * 96 + sb: the code in row 0 of the channel's SampleCodes
    uint8_t bits[64];
    alignas(32) int32_t top[2][32];    // 2^a
    alignas(32) int32_t valid[2][32];  // -1 where a != 0, else 0
    alignas(32) float requant[2][32];
    alignas(32) float scale[2][32];
};

struct Layer12State {
    uint8_t BitAllocation[2][32];
    uint8_t Scfsi[2][32];
    uint8_t ScaleFactorIndex[2][3][32];
    int32_t SampleCodes[2][3][32];
    float SubbandSamples[2][3][32];
    Layer2GranulePlan granule_plan;
    Layer1BlockPlan block_plan;
    L12Forms forms = kL12PortableForms;
};

// Clears the Layer I/II arrays (part of the decoder reset).
void L12Reset(Layer12State& l);
// The forms of the processor's features within cpu (kCpu* flags), once at
// the first stream entry point; tests pass a mask of them.
void L12FormsChoose(Layer12State& l, uint32_t cpu);

}  // namespace qvr
