// SPDX-License-Identifier: MIT
// The processor forms of the Layer I/II stages and the table of them that a
// Layer12State calls through; the portable forms fill it until it is chosen.
#pragma once

#include <cstdint>

namespace qvr {

struct BitReader;  // bitstream/bit_reader.h
struct Layer12State;
struct Layer1BlockPlan;
struct Layer2GranulePlan;

// The frame's channel count, sblimit and bound, bounded for indexing the
// arrays: 1 <= nch <= 2, 0 <= bound <= sblimit <= 32.
struct Layer12Shape {
    int nch;
    int sblimit;
    int bound;
};

// Every form of an entry gives the same codes, samples and reader steps.
struct L12Forms {
    // The codes of one Layer I block in the plan's order into row 0.
    void (*layer1_read_codes)(BitReader& in, Layer12State& l, const Layer1BlockPlan& p, int nch, int bound);
    // Layer1Dequantise then Layer1Scale on one channel's block.
    void (*layer1_requantise)(const int32_t* codes, const Layer1BlockPlan& p, int ch, float* out);
    // The codes of one Layer II granule, as Layer2ReadGranule gives them.
    void (*layer2_read_codes)(BitReader& in, Layer12State& l, const Layer2GranulePlan& p, const Layer12Shape& f);
    // Layer2Dequantise then Layer2Scale on every row of nch channels.
    void (*layer2_requantise)(Layer12State& l, const Layer2GranulePlan& p, int nch);
};

// The portable forms: plain C++, with SSE2 where the build has it (the
// baseline of every x86 build). The others, each in its own file, are
// valid where the processor has their extension.
void Layer1ReadCodesPlain(BitReader& in, Layer12State& l, const Layer1BlockPlan& p, int nch, int bound);
void Layer1ReadCodesBmi2(BitReader& in, Layer12State& l, const Layer1BlockPlan& p, int nch, int bound);
void Layer1RequantisePortable(const int32_t* codes, const Layer1BlockPlan& p, int ch, float* out);
void Layer1RequantiseAvx2(const int32_t* codes, const Layer1BlockPlan& p, int ch, float* out);
void Layer2ReadCodesPlain(BitReader& in, Layer12State& l, const Layer2GranulePlan& p, const Layer12Shape& f);
void Layer2ReadCodesBmi2(BitReader& in, Layer12State& l, const Layer2GranulePlan& p, const Layer12Shape& f);
void Layer2RequantisePortable(Layer12State& l, const Layer2GranulePlan& p, int nch);
void Layer2RequantiseAvx2(Layer12State& l, const Layer2GranulePlan& p, int nch);

inline constexpr L12Forms kL12PortableForms = {Layer1ReadCodesPlain, Layer1RequantisePortable, Layer2ReadCodesPlain,
                                               Layer2RequantisePortable};

// The fastest form of every entry whose extensions all lie in cpu (the
// kCpu* flags of platform/cpu_features.h); 0 gives the portable forms.
L12Forms L12FormsFor(uint32_t cpu);

}  // namespace qvr
