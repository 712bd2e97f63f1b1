// SPDX-License-Identifier: MIT
// How loud a stream comes out: ReplayGain, --gain and, in conversions,
// --volume, applied in the decoder as one gain on every subband (through
// the equalizer, so before the samples are rounded).
#pragma once

#include "options.h"
#include "status.h"

namespace qvrplay {

// The factor the run applies to this stream's samples (1 for none). The
// ReplayGain peak keeps a raised stream from clipping.
double StreamGain(const Options& options, const StreamFacts& facts, bool conversion);

// Sets the equalizer to the person's gains times the stream's gain; leaves
// it alone when both are flat, so the decoder's output is untouched.
void ApplyLoudness(const Options& options, const StreamFacts& facts, bool conversion);

}  // namespace qvrplay
