// SPDX-License-Identifier: MIT
// The synthesis subsystem's one dispatch table: the instruction-set build of
// each form that runs, chosen from the processor's features.
#pragma once

#include <cstdint>

#include "synthesis/synth_float.h"
#include "synthesis/synth_mmx.h"
#include "synthesis/synth_precise.h"

namespace qvr {

struct SynthesisState;

// Until it is filled the portable builds run: they give the same bytes.
struct SynthDispatch {
    const SynthFloatForm* flt = &SynthFloatPortable;
    const MmxForm* mmx = &MmxFormScalar;
    const SynthFloatForm* precise = &SynthPrecisePortable;  // conversions' form, when asked for
    bool filled = false;
};

// The builds for a processor with the given features (CpuFeature bits):
// AVX2, else SSE2, else the portable one.
SynthDispatch SynthDispatchFor(uint32_t features);
// The first stream entry point passes the processor's own features; a test
// passes a mask of them to force a build.
void SynthDispatchInit(SynthesisState& s, uint32_t features);

}  // namespace qvr
