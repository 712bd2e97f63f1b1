// SPDX-License-Identifier: MIT
// Floating-point polyphase synthesis: one block of 32 subband samples of one
// channel into 16-bit PCM at out, samples stride bytes apart (the output
// router's layout: 2, or 4 and 8 interleaved).
#pragma once

#include <cstddef>
#include <cstdint>

namespace qvr {

struct SynthesisState;

// One build of the synthesis: every build gives the same samples.
struct SynthFloatForm {
    void (*full)(SynthesisState& s, float* block, int ch, void* out, ptrdiff_t stride);
    void (*half)(SynthesisState& s, float* block, int ch, void* out, ptrdiff_t stride);
    void (*mix_full)(SynthesisState& s, float* block0, float* block1, void* out, ptrdiff_t stride);
    void (*mix_half)(SynthesisState& s, float* block0, float* block1, void* out, ptrdiff_t stride);
    const char* name;
};

// Each in its own file; the processor-specific ones are valid where the
// processor has the feature (synthesis/synth_dispatch.h).
extern const SynthFloatForm SynthFloatPortable;
extern const SynthFloatForm SynthFloatSse2;
extern const SynthFloatForm SynthFloatAvx2;

struct FloatSynthState {
    // [channel][half][row * 16 + column]: column c holds what the block of
    // slot c stored, so the 16 values one sample needs lie side by side.
    alignas(64) float SynthHistory[2][2][32 * 16] = {};
    // The position of each channel: parity p and slot counter c, advanced
    // before each block of that channel.
    int32_t parity[2] = {1, 1};
    int32_t slot[2] = {15, 15};
};

// Through the build in s.forms.
void SynthFull(SynthesisState& s, float* block, int ch, void* out, ptrdiff_t stride);
void SynthHalf(SynthesisState& s, float* block, int ch, void* out, ptrdiff_t stride);
void SynthMixFull(SynthesisState& s, float* block0, float* block1, void* out, ptrdiff_t stride);
void SynthMixHalf(SynthesisState& s, float* block0, float* block1, void* out, ptrdiff_t stride);
// Zeroes both channels' histories of every form; positions untouched.
void ClearSynthHistory(SynthesisState& s);

}  // namespace qvr
