// SPDX-License-Identifier: MIT
// Floating-point polyphase synthesis: matrixing of a block into the vector V,
// stored transposed in the channel's history, then windowed into PCM. The
// kernel is in synth_float_kernel.h; this file holds its portable copy and
// picks the copy that runs.
#include "synthesis/synth_float.h"

#include <cstring>

#include "interface/decoder_state.h"
#include "synthesis/synth_float_kernel.h"
#include "synthesis/synth_mmx.h"

namespace qvr {
namespace {

void SynthFullPortable(float* block, int ch, void* out) { SynthSingle<false>(block, ch, out); }
void SynthHalfPortable(float* block, int ch, void* out) { SynthSingle<true>(block, ch, out); }
void SynthMixFullPortable(float* block0, float* block1, void* out) { SynthMix<false>(block0, block1, out); }
void SynthMixHalfPortable(float* block0, float* block1, void* out) { SynthMix<true>(block0, block1, out); }

const SynthFloatForm& SynthFloatFormOf() {
    static const SynthFloatForm& best = SynthFloatHaveAvx2()   ? SynthFloatAvx2
                                        : SynthFloatHaveSse2() ? SynthFloatSse2
                                                               : SynthFloatPortable;
    const SynthFloatForm* chosen = Decoder.synth.flt.form;
    return chosen ? *chosen : best;
}

}  // namespace

const SynthFloatForm SynthFloatPortable = {SynthFullPortable, SynthHalfPortable, SynthMixFullPortable,
                                           SynthMixHalfPortable, "portable"};

void SynthFull(float* block, int ch, void* out) { SynthFloatFormOf().full(block, ch, out); }
void SynthHalf(float* block, int ch, void* out) { SynthFloatFormOf().half(block, ch, out); }
void SynthMixFull(float* block0, float* block1, void* out) { SynthFloatFormOf().mix_full(block0, block1, out); }
void SynthMixHalf(float* block0, float* block1, void* out) { SynthFloatFormOf().mix_half(block0, block1, out); }

void ClearSynthHistory() {
    std::memset(Decoder.synth.flt.SynthHistory, 0, sizeof Decoder.synth.flt.SynthHistory);
    MmxClearHistory();
}

}  // namespace qvr
