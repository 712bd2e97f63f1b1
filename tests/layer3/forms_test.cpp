// SPDX-License-Identifier: MIT
// Every processor form of the Layer III stages against the portable ones:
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

class Layer3Forms : public ::testing::TestWithParam<qvrtest::ConformanceStream> {};

TEST_P(Layer3Forms, EveryFormGivesThePortablePcm) {
    QVR_REQUIRE_SHARED();
    qvrtest::ExpectEveryFormGivesThePortablePcm(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Vectors, Layer3Forms, ::testing::ValuesIn(qvrtest::ConformanceStreamsOfLayers(3, 3, false)),
                         qvrtest::NameField());

}  // namespace
