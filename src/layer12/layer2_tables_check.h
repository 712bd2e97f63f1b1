// SPDX-License-Identifier: MIT
// Compile-time check of the Layer II allocation tables: the decoder indexes
// a row by an allocation index of nbal bits and the requantisation tables by
// the entry's class, so every such index must name a valid entry.
#pragma once

#include "layer12/layer2_tables.h"

namespace qvr {

// Steps, bits and grouping of the quantisation classes 0..16 (Table 3-B.4).
inline constexpr int32_t kLayer2ClassSteps[17] = {3,   5,    7,    9,    15,   31,    63,    127,  255,
                                                  511, 1023, 2047, 4095, 8191, 16383, 32767, 65535};
inline constexpr uint8_t kLayer2ClassBits[17] = {5, 7, 3, 10, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
inline constexpr uint8_t kLayer2ClassGroup[17] = {1, 1, 3, 1, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3};

constexpr bool Layer2EntryIsZero(const AllocEntry& e) {
    return e.steps == 0 && e.bits == 0 && e.group == 0 && e.quant == 0;
}

constexpr bool Layer2AllocTableValid(const Layer2AllocTable& t) {
    if (t.sblimit < 1 || t.sblimit > 32) return false;
    for (int sb = 0; sb < 32; ++sb) {
        const auto& row = t.rows[sb];
        if (sb >= t.sblimit) {
            for (const AllocEntry& e : row)
                if (!Layer2EntryIsZero(e)) return false;
            continue;
        }
        const int nbal = row[0].bits;
        if (nbal < 1 || nbal > 4 || row[0].steps != 0 || row[0].group != 0 || row[0].quant != 0) return false;
        for (int i = 1; i < 16; ++i) {
            const AllocEntry& e = row[i];
            if (i >= (1 << nbal)) {
                if (!Layer2EntryIsZero(e)) return false;
                continue;
            }
            if (e.quant > 16 || e.steps != kLayer2ClassSteps[e.quant] || e.bits != kLayer2ClassBits[e.quant] ||
                e.group != kLayer2ClassGroup[e.quant])
                return false;
        }
    }
    return true;
}

constexpr bool Layer2AllocTablesValid(const Layer2AllocTable (&tables)[5]) {
    for (const Layer2AllocTable& t : tables)
        if (!Layer2AllocTableValid(t)) return false;
    return true;
}

}  // namespace qvr
