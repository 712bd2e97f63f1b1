// SPDX-License-Identifier: MIT
// The floating-point synthesis kernel built for AVX2: eight lanes where the
// SSE2 copy has four, the same sums.
#include "platform/cpu_features.h"
#include "synthesis/synth_float.h"

#if defined(__x86_64__) || defined(__i386__)

#define QVR_SYNTH_KERNEL_AVX2 1
#include "synthesis/synth_float_kernel.h"

namespace qvr {
namespace {

__attribute__((target("avx2"))) void SynthFullAvx2(float* block, int ch, void* out) {
    SynthSingle<false>(block, ch, out);
}
__attribute__((target("avx2"))) void SynthHalfAvx2(float* block, int ch, void* out) {
    SynthSingle<true>(block, ch, out);
}
__attribute__((target("avx2"))) void SynthMixFullAvx2(float* block0, float* block1, void* out) {
    SynthMix<false>(block0, block1, out);
}
__attribute__((target("avx2"))) void SynthMixHalfAvx2(float* block0, float* block1, void* out) {
    SynthMix<true>(block0, block1, out);
}

}  // namespace

const SynthFloatForm SynthFloatAvx2 = {SynthFullAvx2, SynthHalfAvx2, SynthMixFullAvx2, SynthMixHalfAvx2, "avx2"};

bool SynthFloatHaveAvx2() { return CpuHasAvx2(); }

}  // namespace qvr

#else

namespace qvr {

const SynthFloatForm SynthFloatAvx2 = {nullptr, nullptr, nullptr, nullptr, "avx2"};

bool SynthFloatHaveAvx2() { return false; }

}  // namespace qvr

#endif
