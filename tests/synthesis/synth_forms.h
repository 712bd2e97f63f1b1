// SPDX-License-Identifier: MIT
// The synthesis builds a test compares, each forced through a mask of the
// processor's features, the way the first stream entry point would choose it.
#pragma once

#include <cstdint>
#include <vector>

#include "interface/decoder_state.h"
#include "platform/cpu_features.h"
#include "synthesis/synth_dispatch.h"

namespace synthtest {

// The feature masks that give each build this processor runs, the portable one first.
inline std::vector<uint32_t> BuildMasks() {
    const uint32_t have = qvr::CpuFeatures();
    std::vector<uint32_t> masks{0};
    if (have & qvr::kCpuSse2) masks.push_back(qvr::kCpuSse2);
    if (have & qvr::kCpuAvx2) masks.push_back(qvr::kCpuSse2 | qvr::kCpuAvx2);
    return masks;
}

inline qvr::SynthDispatch BuildsOf(uint32_t mask) { return qvr::SynthDispatchFor(qvr::CpuFeatures() & mask); }

// The builds the processor's own features choose.
inline qvr::SynthDispatch BestBuilds() { return qvr::SynthDispatchFor(qvr::CpuFeatures()); }

// Fills the global table from the masked features for the guard's life.
class ForcedBuilds {
public:
    explicit ForcedBuilds(uint32_t mask) : saved_(qvr::Decoder.synth.forms) {
        qvr::SynthDispatchInit(qvr::Decoder.synth, qvr::CpuFeatures() & mask);
    }
    ~ForcedBuilds() { qvr::Decoder.synth.forms = saved_; }
    ForcedBuilds(const ForcedBuilds&) = delete;
    ForcedBuilds& operator=(const ForcedBuilds&) = delete;

private:
    qvr::SynthDispatch saved_;
};

}  // namespace synthtest
