// SPDX-License-Identifier: MIT
// The Layer III branch of the decode routines, run after the header and CRC
// word: side information, main data, and per granule the hybrid stage with
// its hand-over to the output router at the decode routine's rate.
// Returns 0 when the stream ended after the side information, else 1.
#pragma once

#include "synthesis/output_router.h"

namespace qvr {

int Layer3DecodeFrame(OutputRate rate);

}  // namespace qvr
