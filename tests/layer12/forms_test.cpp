// SPDX-License-Identifier: MIT
// Every processor form of the Layer I and II stages against the portable ones:
// the conformance streams decoded under each mask of the processor's
// features give the same PCM, bit for bit.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/case_names.h"
#include "support/conformance_streams.h"
#include "support/decode_harness.h"
#include "support/forms_mask.h"
#include "support/test_support.h"

namespace {

class Layer12Forms : public ::testing::TestWithParam<qvrtest::ConformanceStream> {};

TEST_P(Layer12Forms, EveryFormGivesThePortablePcm) {
    QVR_REQUIRE_SHARED();
    const std::string bit = qvrtest::VectorPath(std::string(GetParam().name) + ".bit");
    if (!std::filesystem::exists(bit)) GTEST_SKIP() << bit << " is missing";
    const std::vector<uint8_t> stream = qvrtest::ReadFile(bit);
    std::vector<int16_t> portable;
    for (const qvrtest::FormsMask& m : qvrtest::FormMasks()) {
        qvrtest::FormsMaskScope forms(m.mask);
        const qvrtest::DecodeResult r = qvrtest::DecodeBytes(stream, {});
        if (m.mask == 0) {
            portable = r.pcm;
            ASSERT_FALSE(portable.empty()) << GetParam().name;
            continue;
        }
        EXPECT_TRUE(r.pcm == portable) << GetParam().name << ": forms " << m.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Vectors, Layer12Forms, ::testing::ValuesIn(qvrtest::ConformanceStreamsOfLayers(1, 2, false)),
                         qvrtest::NameField());

}  // namespace
