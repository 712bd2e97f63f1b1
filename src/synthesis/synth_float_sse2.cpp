// SPDX-License-Identifier: MIT
// The floating-point synthesis kernel built for SSE2: four lanes, the same
// sums as the portable copy. Every x86-64 processor has it.
#include "synthesis/synth_float.h"

#if defined(__x86_64__) || defined(__i386__)

#define QVR_SYNTH_KERNEL_SSE2 1
#include "synthesis/synth_float_kernel.h"

namespace qvr {
namespace {

__attribute__((target("sse2"))) void SynthFullSse2(SynthesisState& s, float* block, int ch, void* out,
                                                   ptrdiff_t stride) {
    SynthSingle<false>(s, block, ch, out, stride);
}
__attribute__((target("sse2"))) void SynthHalfSse2(SynthesisState& s, float* block, int ch, void* out,
                                                   ptrdiff_t stride) {
    SynthSingle<true>(s, block, ch, out, stride);
}
__attribute__((target("sse2"))) void SynthMixFullSse2(SynthesisState& s, float* block0, float* block1, void* out,
                                                      ptrdiff_t stride) {
    SynthMix<false>(s, block0, block1, out, stride);
}
__attribute__((target("sse2"))) void SynthMixHalfSse2(SynthesisState& s, float* block0, float* block1, void* out,
                                                      ptrdiff_t stride) {
    SynthMix<true>(s, block0, block1, out, stride);
}

}  // namespace

const SynthFloatForm SynthFloatSse2 = {SynthFullSse2, SynthHalfSse2, SynthMixFullSse2, SynthMixHalfSse2, "sse2"};

}  // namespace qvr

#else

namespace qvr {

const SynthFloatForm SynthFloatSse2 = {nullptr, nullptr, nullptr, nullptr, "sse2"};

}  // namespace qvr

#endif
