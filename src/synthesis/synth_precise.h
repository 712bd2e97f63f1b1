// SPDX-License-Identifier: MIT
// The precise synthesis for conversions: the standard's filter bank with
// exact cosines, rounded once at full scale; beside the design's two forms.
#pragma once

#include <cstdint>

#include "synthesis/synth_float.h"

namespace qvr {

struct PreciseSynthState {
    // The 16 newest vectors V of each channel, slot newest[ch] the latest.
    alignas(32) float vectors[2][16][64] = {};
    int32_t newest[2] = {15, 15};
    // The samples of the last call before rounding (16 at half rate), full scale +-32768.
    alignas(32) float last[32] = {};
};

struct PreciseTables {
    // With g[n] = x[n] + x[31 - n] and h[n] = x[n] - x[31 - n]:
    // A[2k] = sum g[n] even[n][k], A[2k + 1] = sum h[n] odd[n][k], where
    // A[m] = sum over k of x[k] cos((2k + 1) m pi / 64).
    alignas(32) float even[16][16];
    alignas(32) float odd[16][16];
    // D[i] * 32768: the window with the output's full scale folded in.
    alignas(32) float window[512];
};
extern const PreciseTables SynthPreciseTables;
// cos((2n + 1)(2k) pi / 64) and cos((2n + 1)(2k + 1) pi / 64), as generated
// by scripts/synth_precise_tables.py (synth_precise_tables.cpp).
extern const float SynthPreciseCosEven[16][16];
extern const float SynthPreciseCosOdd[16][16];

// The same calls as the float form's builds, into 16-bit PCM at the stride;
// each build in its own file, the AVX2 one valid where the processor has it
// (synthesis/synth_dispatch.h).
extern const SynthFloatForm SynthPrecisePortable;
extern const SynthFloatForm SynthPreciseAvx2;

}  // namespace qvr
