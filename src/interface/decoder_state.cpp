// SPDX-License-Identifier: MIT
// The one global DecoderState.
#include "interface/decoder_state.h"

namespace qvr {

// Constant-initialised, so it is ready before any load-time code runs.
constinit DecoderState Decoder{};

}  // namespace qvr
