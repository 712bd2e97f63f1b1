// The Layer III subsystem's record in DecoderState.
#pragma once

#include <cstdint>

namespace qvr {

struct Layer3State {
    uint8_t power_tables_pending = 1;  // Pow43/Pow2 tables are (re)built before the next use
};

void L3StateReset();
void ReservoirReset();

}  // namespace qvr
