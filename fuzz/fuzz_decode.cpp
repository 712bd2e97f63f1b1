// SPDX-License-Identifier: MIT
// libFuzzer target: hostile bytes through every decode routine, synthesis
// form, output channel mode and delivery size (see fuzz_drive.h).
#include <cstdlib>

#include "fuzz_drive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const qvrfuzz::DecodeOutcome out = qvrfuzz::DecodeInput(data, size);
    // A routine that keeps taking frames without consuming input hangs a player.
    if (out.capped || out.overflow) std::abort();
    if (out.tables_damaged || out.playback_touched) std::abort();
    return 0;
}
