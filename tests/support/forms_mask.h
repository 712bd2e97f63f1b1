// SPDX-License-Identifier: MIT
// The stages' processor forms forced through a mask of the processor's
// features, in the manner of checkasm: a test runs each mask and compares.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "support/conformance_streams.h"
#include "support/decode_harness.h"
#include "support/test_support.h"

#include "interface/decoder_state.h"
#include "interface/entry_points.h"
#include "platform/cpu_features.h"

namespace qvrtest {

struct FormsMask {
    const char* name;
    uint32_t mask;
};

// The portable forms, each extension this processor has on its own, and all
// of them (the production choice).
inline std::vector<FormsMask> FormMasks() {
    const uint32_t cpu = qvr::CpuFeatures();
    std::vector<FormsMask> masks = {{"portable", 0}};
    if (cpu & qvr::kCpuSse2) masks.push_back({"sse2", qvr::kCpuSse2});
    if (cpu & qvr::kCpuBmi2) masks.push_back({"bmi2", qvr::kCpuBmi2});
    if (cpu & qvr::kCpuAvx2) masks.push_back({"avx2", qvr::kCpuAvx2});
    masks.push_back({"all", ~0u});
    return masks;
}

// The Layer I/II and Layer III tables of Decoder filled from the processor's
// features within mask for the scope; all of them again after it. The first
// stream entry point, which makes the production choice, is behind it.
class FormsMaskScope {
public:
    explicit FormsMaskScope(uint32_t mask) {
        if (!qvr::Decoder.shared.settings.SynthesisChosen) qvr::AudioResetStream(0);
        Choose(qvr::CpuFeatures() & mask);
    }
    ~FormsMaskScope() { Choose(qvr::CpuFeatures()); }
    FormsMaskScope(const FormsMaskScope&) = delete;
    FormsMaskScope& operator=(const FormsMaskScope&) = delete;

private:
    static void Choose(uint32_t cpu) {
        qvr::L12FormsChoose(qvr::Decoder.l12, cpu);
        qvr::L3FormsChoose(qvr::Decoder.l3, cpu);
    }
};

// Decodes the conformance stream under every mask and expects the portable
// forms' PCM from each, bit for bit.
inline void ExpectEveryFormGivesThePortablePcm(const ConformanceStream& s) {
    const std::string bit = VectorPath(std::string(s.name) + ".bit");
    if (!std::filesystem::exists(bit)) GTEST_SKIP() << bit << " is missing";
    const std::vector<uint8_t> stream = ReadFile(bit);
    std::vector<int16_t> portable;
    for (const FormsMask& m : FormMasks()) {
        FormsMaskScope forms(m.mask);
        const DecodeResult r = DecodeBytes(stream, {});
        if (m.mask == 0) {
            portable = r.pcm;
            ASSERT_FALSE(portable.empty()) << s.name;
            continue;
        }
        EXPECT_TRUE(r.pcm == portable) << s.name << ": forms " << m.name;
    }
}

}  // namespace qvrtest
