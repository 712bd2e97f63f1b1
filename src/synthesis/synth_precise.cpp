// SPDX-License-Identifier: MIT
// The precise synthesis's tables and its portable build (four lanes of GCC
// vectors: SSE2 on x86, plain code elsewhere); the kernel is in
// synth_precise_kernel.h.
#include "synthesis/synth_precise.h"

#include <cmath>

#include "synthesis/synth_float_tables.h"
#include "synthesis/synth_precise_kernel.h"

namespace qvr {
namespace {

constexpr double kPi = 3.14159265358979323846;

PreciseTables MakeTables() {
    PreciseTables t;
    for (int n = 0; n < 16; ++n)
        for (int k = 0; k < 16; ++k) {
            t.even[n][k] = float(std::cos(kPi * (2 * n + 1) * (2 * k) / 64.0));
            t.odd[n][k] = float(std::cos(kPi * (2 * n + 1) * (2 * k + 1) / 64.0));
        }
    for (int i = 0; i < 512; ++i) t.window[i] = float(SynthWindowD65536[size_t(i)]) * 0.5f;
    return t;
}

}  // namespace

const PreciseTables SynthPreciseTables = MakeTables();

const SynthFloatForm SynthPrecisePortable = {PreciseFull<4>, PreciseHalf<4>, PreciseMixFull<4>, PreciseMixHalf<4>,
                                             "precise"};

}  // namespace qvr
