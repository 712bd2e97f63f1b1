// SPDX-License-Identifier: MIT
// The pending restart of both forms' ring positions, taken by the next synthesis call.
#include "synthesis/synth_restart.h"

#include "synthesis/synthesis_state.h"

namespace qvr {

void SynthRestartRequest(SynthesisState& s) { s.SynthResetPending = 1; }

void SynthRestartIfPending(SynthesisState& s) {
    if (!s.SynthResetPending) return;
    s.SynthResetPending = 0;
    // The float positions advance before each block: parity 1, slot 15 make
    // the first block parity 0, slot 0.
    s.flt.parity[0] = s.flt.parity[1] = 1;
    s.flt.slot[0] = s.flt.slot[1] = 15;
    s.prec.newest[0] = s.prec.newest[1] = 15;
    MmxRestartRings(s.mmx);
}

}  // namespace qvr
