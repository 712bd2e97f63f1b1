// SPDX-License-Identifier: MIT
// The floating-point synthesis kernel built for AVX2: eight lanes where the
// SSE2 copy has four, the same sums.
#include "synthesis/synth_float.h"

#if defined(__x86_64__) || defined(__i386__)

// Must come before the kernel header, which reads it to pick eight-lane vectors and to compile its
// templates for AVX2.
#define QVR_SYNTH_KERNEL_AVX2 1
#include "synthesis/synth_float_kernel.h"

namespace qvr {
namespace {

// The kernel header restores the target options at its end, so each wrapper names AVX2 itself.
__attribute__((target("avx2"))) void SynthFullAvx2(SynthesisState& s, float* block, int ch, void* out,
                                                   ptrdiff_t stride) {
    SynthSingle<false>(s, block, ch, out, stride);
}
// Computes the even rows only: 16 samples, the last at byte 30 for stride 2.
__attribute__((target("avx2"))) void SynthHalfAvx2(SynthesisState& s, float* block, int ch, void* out,
                                                   ptrdiff_t stride) {
    SynthSingle<true>(s, block, ch, out, stride);
}
// Both blocks are equalized in place, then summed into history 0.
__attribute__((target("avx2"))) void SynthMixFullAvx2(SynthesisState& s, float* block0, float* block1, void* out,
                                                      ptrdiff_t stride) {
    SynthMix<false>(s, block0, block1, out, stride);
}
__attribute__((target("avx2"))) void SynthMixHalfAvx2(SynthesisState& s, float* block0, float* block1, void* out,
                                                      ptrdiff_t stride) {
    SynthMix<true>(s, block0, block1, out, stride);
}

}  // namespace

const SynthFloatForm SynthFloatAvx2 = {SynthFullAvx2, SynthHalfAvx2, SynthMixFullAvx2, SynthMixHalfAvx2, "avx2"};

}  // namespace qvr

#else

namespace qvr {

// Keeps the symbol defined for the dispatch table on other processors; its entries are null and
// must not be called.
const SynthFloatForm SynthFloatAvx2 = {nullptr, nullptr, nullptr, nullptr, "avx2"};

}  // namespace qvr

#endif
