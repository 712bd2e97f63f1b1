// SPDX-License-Identifier: MIT
// The Layer III subsystem's record in DecoderState: reservoir, side
// information, scale factors, the line buffers of every stage, the overlap
// memory and the tables built on first use.
#pragma once

#include <cstdint>

#include "layer3/hybrid.h"
#include "layer3/layer3_forms.h"
#include "layer3/requantise.h"
#include "layer3/reservoir.h"
#include "layer3/scale_factors.h"
#include "layer3/side_info.h"
#include "layer3/stereo.h"

namespace qvr {

struct Layer3State {
    uint8_t power_tables_pending = 1;  // Pow43/Pow2 tables are (re)built before the next use
    L3PowerTables power = {};
    L3HybridTables hybrid_tables = {};
    uint8_t overlap_clear_pending = 1;  // raised by ReservoirReset: the next hybrid step starts from silence

    MainDataReservoir reservoir = {};
    L3SideInfo side_info = {};
    L3ScaleFactors scalefac[2] = {};
    int32_t lsf_scalefac_buffer[45] = {};

    int32_t HuffmanLines[576] = {};
    float DequantisedLines[2][576] = {};
    float StereoLines[2][576] = {};
    L3StereoWork stereo_work = {};

    float ReorderedLines[2][576] = {};
    float AliasedLines[2][576] = {};
    float HybridOutput[2][32][18] = {};
    float SynthesisInput[2][32] = {};
    float OverlapStore[2][32][18] = {};

    L3Forms forms = kL3PortableForms;
};

void L3StateReset(Layer3State& l3);
// The Pow43/Pow2 tables are built again before their next use (a new stream).
void L3PowerTablesRequest(Layer3State& l3);
// Empties the reservoir; the next hybrid step starts from silence.
void ReservoirReset(Layer3State& l3);
// The forms of the processor's features within cpu (kCpu* flags), once at
// the first stream entry point; tests pass a mask of them.
void L3FormsChoose(Layer3State& l3, uint32_t cpu);

}  // namespace qvr
