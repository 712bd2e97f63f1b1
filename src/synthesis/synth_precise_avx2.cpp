// SPDX-License-Identifier: MIT
// The precise synthesis kernel built for AVX2: eight lanes where the portable
// copy has four, the same sums.
#include "synthesis/synth_precise.h"

#if defined(__x86_64__) || defined(__i386__)

#define QVR_PRECISE_KERNEL_AVX2 1
#include "synthesis/synth_precise_kernel.h"

namespace qvr {

const SynthFloatForm SynthPreciseAvx2 = {PreciseFull<8>, PreciseHalf<8>, PreciseMixFull<8>, PreciseMixHalf<8>,
                                         "precise-avx2"};

}  // namespace qvr

#else

namespace qvr {

const SynthFloatForm SynthPreciseAvx2 = {nullptr, nullptr, nullptr, nullptr, "precise-avx2"};

}  // namespace qvr

#endif
