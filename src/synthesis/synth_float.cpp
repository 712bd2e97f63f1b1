// SPDX-License-Identifier: MIT
// Floating-point polyphase synthesis: matrixing of a block into the vector V,
// stored transposed in the channel's history, then windowed into PCM. The
// kernel is in synth_float_kernel.h; this file holds its portable copy and
// calls the copy of the dispatch table.
#include "synthesis/synth_float.h"

#include <cstring>

#include "synthesis/synth_float_kernel.h"
#include "synthesis/synth_mmx.h"
#include "synthesis/synthesis_state.h"

namespace qvr {
namespace {

void SynthFullPortable(SynthesisState& s, float* block, int ch, void* out, ptrdiff_t stride) {
    SynthSingle<false>(s, block, ch, out, stride);
}
void SynthHalfPortable(SynthesisState& s, float* block, int ch, void* out, ptrdiff_t stride) {
    SynthSingle<true>(s, block, ch, out, stride);
}
void SynthMixFullPortable(SynthesisState& s, float* block0, float* block1, void* out, ptrdiff_t stride) {
    SynthMix<false>(s, block0, block1, out, stride);
}
void SynthMixHalfPortable(SynthesisState& s, float* block0, float* block1, void* out, ptrdiff_t stride) {
    SynthMix<true>(s, block0, block1, out, stride);
}

}  // namespace

const SynthFloatForm SynthFloatPortable = {SynthFullPortable, SynthHalfPortable, SynthMixFullPortable,
                                           SynthMixHalfPortable, "portable"};

void SynthFull(SynthesisState& s, float* block, int ch, void* out, ptrdiff_t stride) {
    s.forms.flt->full(s, block, ch, out, stride);
}
void SynthHalf(SynthesisState& s, float* block, int ch, void* out, ptrdiff_t stride) {
    s.forms.flt->half(s, block, ch, out, stride);
}
void SynthMixFull(SynthesisState& s, float* block0, float* block1, void* out, ptrdiff_t stride) {
    s.forms.flt->mix_full(s, block0, block1, out, stride);
}
void SynthMixHalf(SynthesisState& s, float* block0, float* block1, void* out, ptrdiff_t stride) {
    s.forms.flt->mix_half(s, block0, block1, out, stride);
}

void ClearSynthHistory(SynthesisState& s) {
    std::memset(s.flt.SynthHistory, 0, sizeof s.flt.SynthHistory);
    std::memset(s.prec.vectors, 0, sizeof s.prec.vectors);
    MmxClearHistory(s.mmx);
}

}  // namespace qvr
