// SPDX-License-Identifier: MIT
// 32-band subband equalizer applied to every synthesis input block.
#pragma once

#include <atomic>
#include <cstdint>

namespace qvr {

// The host's thread sets while the decode thread applies, without a lock:
// every field is atomic, and every list entry ever stored is a subband 0..31.
struct EqualizerState {
    static constexpr uint32_t kUnity = 0x3F800000u;  // the bit pattern of 1.0f
    // Gains as bit patterns, so that what was set is what is read back.
    std::atomic<uint32_t> EqualizerGains[32] = {
        kUnity, kUnity, kUnity, kUnity, kUnity, kUnity, kUnity, kUnity, kUnity, kUnity, kUnity,
        kUnity, kUnity, kUnity, kUnity, kUnity, kUnity, kUnity, kUnity, kUnity, kUnity, kUnity,
        kUnity, kUnity, kUnity, kUnity, kUnity, kUnity, kUnity, kUnity, kUnity, kUnity,
    };
    // The subbands whose gain is not exactly 1.0, ascending, and their count.
    std::atomic<int32_t> EqualizerActive[32] = {};
    std::atomic<int32_t> EqualizerActiveCount{0};
};

// Null pointers are refused (nothing happens).
void EqualizerGet(const EqualizerState& eq, float* dest);
void EqualizerSet(EqualizerState& eq, const float* src);
void EqualizerApply(const EqualizerState& eq, float* block);

}  // namespace qvr
