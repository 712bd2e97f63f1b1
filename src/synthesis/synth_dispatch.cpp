// SPDX-License-Identifier: MIT
// The choice of each synthesis form's build from the processor's features.
#include "synthesis/synth_dispatch.h"

#include "platform/cpu_features.h"
#include "synthesis/synthesis_state.h"

namespace qvr {

SynthDispatch SynthDispatchFor(uint32_t features) {
    SynthDispatch d;
    d.filled = true;
    if (features & kCpuSse2) {
        d.flt = &SynthFloatSse2;
        d.mmx = &MmxFormSse2;
    }
    if (features & kCpuAvx2) {
        d.flt = &SynthFloatAvx2;
        d.mmx = &MmxFormAvx2;
        d.precise = &SynthPreciseAvx2;
    }
    return d;
}

void SynthDispatchInit(SynthesisState& s, uint32_t features) { s.forms = SynthDispatchFor(features); }

}  // namespace qvr
