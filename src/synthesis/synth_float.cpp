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

SynthLayouts SynthBuildLayouts() {
    SynthLayouts l{};
    for (int q = 0; q < 8; ++q)
        for (int j = 0; j < 8; ++j) {
            l.cos_a[j][q] = SynthCosA64[q][j];
            l.cos_b[j][q] = SynthCosB64[q][j];
        }
    for (int k = 0; k < 8; ++k)
        for (int j = 0; j < 16; ++j) {
            l.cos_odd1[j][k] = SynthCosOdd64[k][j];
            l.cos_odd3[j][k] = SynthCosOdd64[k][16 + j];
        }
    for (int shift = 0; shift < 2; ++shift)
        for (int k = 0; k + shift < 32; ++k) {
            for (int j = 0; j < 32; ++j) l.runs[shift][j][k] = SynthWindowRuns[j][k + shift];
            for (int t = 1; t < 16; ++t) {
                const double w = SynthWindowRuns[16 + t][k + shift];
                l.runs[shift][32 + t][k] = ((k + shift) & 1) ? -w : w;
            }
        }
    return l;
}

}  // namespace

const SynthLayouts& SynthTableLayouts() {
    static const SynthLayouts layouts = SynthBuildLayouts();
    return layouts;
}

namespace {

void SynthFullPortable(float* block, int ch, void* out) { SynthSingle<false>(block, ch, out); }
void SynthHalfPortable(float* block, int ch, void* out) { SynthSingle<true>(block, ch, out); }
void SynthMixFullPortable(float* block0, float* block1, void* out) { SynthMix<false>(block0, block1, out); }
void SynthMixHalfPortable(float* block0, float* block1, void* out) { SynthMix<true>(block0, block1, out); }

const SynthFloatForm& SynthFloatFormOf() {
    static const SynthFloatForm& best = SynthFloatHaveAvx2() ? SynthFloatAvx2 : SynthFloatPortable;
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
