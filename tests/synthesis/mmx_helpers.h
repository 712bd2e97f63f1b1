// SPDX-License-Identifier: MIT
// Helpers of the 16-bit synthesis and equalizer tests: a fixture that puts the
// synthesis and the gains back as a stream restart leaves them, a small
// random generator and the forms to compare.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "interface/decoder_state.h"
#include "synthesis/equalizer.h"
#include "synthesis/synth_mmx.h"
#include "synth_forms.h"

namespace mmxtest {

inline void UnityGains() {
    float one[32];
    for (float& g : one) g = 1.0f;
    qvr::EqualizerSet(qvr::Decoder.synth.eq, one);
}

// Zero rings and the restart pending, as after a stream reset.
inline void Restart() {
    qvr::MmxClearHistory(qvr::Decoder.synth.mmx);
    qvr::Decoder.synth.SynthResetPending = 1;
}

// One SynthMmx call with the given form and mode on a copy of the block.
inline void Call(const qvr::MmxForm& form, int mode, const float* block, int ch, void* out) {
    float copy[32];
    std::memcpy(copy, block, sizeof copy);
    qvr::Decoder.synth.forms.mmx = &form;
    qvr::SynthMmx(qvr::Decoder.synth, copy, ch, qvr::MmxMode(mode), out);
}

// Every build this processor runs, as its feature masks choose them, the scalar one first.
inline std::vector<const qvr::MmxForm*> Forms() {
    std::vector<const qvr::MmxForm*> forms;
    for (uint32_t mask : synthtest::BuildMasks()) forms.push_back(synthtest::BuildsOf(mask).mmx);
    return forms;
}

struct Rng {
    uint64_t state;
    explicit Rng(uint64_t seed) : state(seed * 0x9E3779B97F4A7C15ull + 1) {}
    uint32_t Next() {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return uint32_t(state >> 33);
    }
    float Uniform(float lo, float hi) { return lo + (hi - lo) * float(Next() & 0xFFFFFF) / 16777216.0f; }
    int16_t Sample() { return int16_t(Next()); }
};

class MmxFixture : public ::testing::Test {
protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
    static void Reset() {
        UnityGains();
        Restart();
        qvr::Decoder.synth.forms = synthtest::BestBuilds();
    }
};

}  // namespace mmxtest
