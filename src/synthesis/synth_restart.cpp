// SPDX-License-Identifier: MIT
// The restart of the synthesis ring positions: requested by a stream entry
// point or a flush, taken by the first synthesis call of either form.
#include "synthesis/synth_restart.h"

#include "interface/decoder_state.h"
#include "synthesis/synth_mmx.h"

namespace qvr {

void SynthRestartRequest() { Decoder.synth.SynthResetPending = 1; }

void SynthRestartIfPending() {
    SynthesisState& s = Decoder.synth;
    if (!s.SynthResetPending) return;
    s.SynthResetPending = 0;
    // The float positions advance before each block: parity 1, slot 15 make
    // the first block parity 0, slot 0.
    s.flt.parity[0] = s.flt.parity[1] = 1;
    s.flt.slot[0] = s.flt.slot[1] = 15;
    MmxRestartRings();
}

}  // namespace qvr
