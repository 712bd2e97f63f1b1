// SPDX-License-Identifier: MIT
// The subband gains: set from the host's thread, applied on the decode thread.
#include "synthesis/equalizer.h"

#include <bit>
#include <cstring>

namespace qvr {

void EqualizerGet(const EqualizerState& eq, float* dest) {
    if (!dest) return;
    for (int i = 0; i < 32; ++i) {
        const uint32_t bits = eq.EqualizerGains[i].load(std::memory_order_relaxed);
        std::memcpy(dest + i, &bits, 4);
    }
}

void EqualizerSet(EqualizerState& eq, const float* src) {
    if (!src) return;
    uint32_t bits[32];
    std::memcpy(bits, src, sizeof bits);
    // Gains first, then the list emptied and refilled entry by entry, each
    // entry stored before the count covers it.
    for (int i = 0; i < 32; ++i) eq.EqualizerGains[i].store(bits[i], std::memory_order_relaxed);
    eq.EqualizerActiveCount.store(0, std::memory_order_release);
    int32_t count = 0;
    for (int32_t i = 0; i < 32; ++i) {
        if (bits[i] == EqualizerState::kUnity) continue;
        eq.EqualizerActive[count].store(i, std::memory_order_relaxed);
        ++count;
        eq.EqualizerActiveCount.store(count, std::memory_order_release);
    }
}

void EqualizerApply(const EqualizerState& eq, float* block) {
    int32_t count = eq.EqualizerActiveCount.load(std::memory_order_acquire);
    if (count > 32) count = 32;
    // A list read while a set rewrites it may mix old and new entries; taking
    // only ascending ones keeps any subband from being multiplied twice.
    int32_t last = -1;
    for (int32_t k = 0; k < count; ++k) {
        const int32_t i = eq.EqualizerActive[k].load(std::memory_order_relaxed) & 31;
        if (i <= last) continue;
        last = i;
        block[i] *= std::bit_cast<float>(eq.EqualizerGains[i].load(std::memory_order_relaxed));
    }
}

}  // namespace qvr
