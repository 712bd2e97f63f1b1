// SPDX-License-Identifier: MIT
// The synthesis subsystem's record in DecoderState: the synthesis forms,
// the equalizer, the interpolation carry and the builds that run.
#pragma once

#include "synthesis/equalizer.h"
#include "synthesis/interpolate.h"
#include "synthesis/synth_dispatch.h"
#include "synthesis/synth_float.h"
#include "synthesis/synth_mmx.h"
#include "synthesis/synth_precise.h"

namespace qvr {

struct SynthesisState {
    FloatSynthState flt;
    MmxSynthState mmx;
    PreciseSynthState prec;  // the precise form of conversions
    EqualizerState eq;
    InterpolationState interp;
    SynthDispatch forms;            // filled at the first stream entry point
    uint8_t SynthResetPending = 1;  // synthesis/synth_restart.h
};

}  // namespace qvr
