// SPDX-License-Identifier: MIT
// The precise synthesis's tables and its portable build (four lanes of GCC
// vectors: SSE2 on x86, plain code elsewhere); the kernel is in
// synth_precise_kernel.h.
#include "synthesis/synth_precise.h"

#include "synthesis/synth_float_tables.h"
#include "synthesis/synth_precise_kernel.h"

namespace qvr {
namespace {

// In the layout the kernel reads, aligned for its vectors.
PreciseTables MakeTables() {
    PreciseTables t;
    for (int n = 0; n < 16; ++n)
        for (int k = 0; k < 16; ++k) {
            t.even[n][k] = SynthPreciseCosEven[n][k];
            t.odd[n][k] = SynthPreciseCosOdd[n][k];
        }
    for (int i = 0; i < 512; ++i) t.window[i] = float(SynthWindowD65536[size_t(i)]) * 0.5f;
    return t;
}

}  // namespace

const PreciseTables SynthPreciseTables = MakeTables();

const SynthFloatForm SynthPrecisePortable = {PreciseFull<4>, PreciseHalf<4>, PreciseMixFull<4>, PreciseMixHalf<4>,
                                             "precise"};

}  // namespace qvr
