// SPDX-License-Identifier: MIT
// Floating-point polyphase synthesis: one block of 32 subband samples of one
// channel into 16-bit PCM at out, samples SynthOutputStride bytes apart (set
// by the output router).
#pragma once

#include <cstdint>

namespace qvr {

// One build of the synthesis: every build gives the same samples.
struct SynthFloatForm {
    void (*full)(float* block, int ch, void* out);
    void (*half)(float* block, int ch, void* out);
    void (*mix_full)(float* block0, float* block1, void* out);
    void (*mix_half)(float* block0, float* block1, void* out);
    const char* name;
};

extern const SynthFloatForm SynthFloatPortable;
extern const SynthFloatForm SynthFloatSse2;  // valid where SynthFloatHaveSse2() is true
extern const SynthFloatForm SynthFloatAvx2;  // valid where SynthFloatHaveAvx2() is true
bool SynthFloatHaveSse2();
bool SynthFloatHaveAvx2();

struct FloatSynthState {
    // [channel][half][row * 16 + column]: column c holds what the block of
    // slot c stored, so the 16 values one sample needs lie side by side.
    alignas(64) float SynthHistory[2][2][32 * 16] = {};
    // The position of each channel: parity p and slot counter c, advanced
    // before each block of that channel.
    int32_t parity[2] = {1, 1};
    int32_t slot[2] = {15, 15};
    const SynthFloatForm* form = nullptr;  // nullptr: AVX2, else SSE2 where present, else portable
};

void SynthFull(float* block, int ch, void* out);
void SynthHalf(float* block, int ch, void* out);
void SynthMixFull(float* block0, float* block1, void* out);
void SynthMixHalf(float* block0, float* block1, void* out);
// Zeroes both channels' histories of both forms; positions untouched.
void ClearSynthHistory();

}  // namespace qvr
