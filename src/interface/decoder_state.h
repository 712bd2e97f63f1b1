// SPDX-License-Identifier: MIT
// The one global DecoderState: a record per subsystem, each owned (written
// and reset) by its folder.
#pragma once

#include "bitstream/bitstream_state.h"
#include "interface/shared_state.h"
#include "layer12/layer12_state.h"
#include "layer3/layer3_state.h"
#include "playback/playback_state.h"
#include "synthesis/synthesis_state.h"

namespace qvr {

struct DecoderState {
    SharedState shared;
    BitstreamState bits;
    Layer12State l12;
    Layer3State l3;
    SynthesisState synth;
    PlaybackState play;
};

extern DecoderState Decoder;

}  // namespace qvr
