// SPDX-License-Identifier: MIT
// The Layer III conformance streams against their reference PCM on the
// floating-point path with DecodeFrameFull, and the free-format stream,
// which is not supported and must only decode without fault.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "support/decode_harness.h"
#include "support/test_support.h"
#include "support/conformance_streams.h"
#include "support/case_names.h"

namespace {

class Layer3Conformance : public ::testing::TestWithParam<qvrtest::ConformanceStream> {};

TEST_P(Layer3Conformance, MatchesTheReferenceWithin2LsbRms) {
    QVR_REQUIRE_SHARED();
    const std::string name = GetParam().name;
    const std::string bit = qvrtest::VectorPath(name + ".bit");
    if (!std::filesystem::exists(bit)) GTEST_SKIP() << bit << " is missing";
    const qvrtest::DecodeResult ours = qvrtest::DecodeFile(bit);
    const std::vector<int16_t> ref = qvrtest::ReadPcm16(qvrtest::VectorPath(name + ".pcm"));
    ASSERT_FALSE(ours.pcm.empty()) << name << " decoded to nothing";
    const qvrtest::PcmDiff d = qvrtest::ComparePcm(ours.pcm, ref);
    std::printf("| %-20s | %4zu frames | %7zu samples | ref %7zu | RMS %5.3f LSB | max %2d LSB |\n", name.c_str(),
                ours.frames, ours.pcm.size(), ref.size(), d.rms, d.max);
    // The references leave out the last frame of the MPEG-1 streams; it is decoded here.
    const size_t last = ours.advances.empty() ? 0 : size_t(ours.advances.back());
    EXPECT_TRUE(ours.pcm.size() == ref.size() || ours.pcm.size() == ref.size() + last)
        << name << ": " << ours.pcm.size() << " samples against " << ref.size();
    EXPECT_LE(d.rms, 2.0) << name << ": first difference at sample " << d.first_index;
    EXPECT_LE(d.max, GetParam().max_lsb) << name << ": first difference at sample " << d.first_index;
}

// Free format is not decoded; its own test follows.
INSTANTIATE_TEST_SUITE_P(Vectors, Layer3Conformance,
                         ::testing::ValuesIn(qvrtest::ConformanceStreamsOfLayers(3, 3, false)), qvrtest::NameField());

// Free format reads as a bit rate of 0: negative main-data counts, no frame
// with main data. It must run to the end without fault.
TEST(Layer3Conformance, FreeFormatDecodesWithoutFault) {
    QVR_REQUIRE_SHARED();
    const std::string bit = qvrtest::VectorPath("l3-he_free.bit");
    if (!std::filesystem::exists(bit)) GTEST_SKIP() << bit << " is missing";
    const qvrtest::DecodeResult ours = qvrtest::DecodeFile(bit);
    const std::vector<int16_t> ref = qvrtest::ReadPcm16(qvrtest::VectorPath("l3-he_free.pcm"));
    std::printf("| l3-he_free (free format) | %6zu frames | %9zu samples (ref %9zu) |\n", ours.frames, ours.pcm.size(),
                ref.size());
    EXPECT_GT(ours.frames, 60u) << "every frame is taken";
    EXPECT_EQ(ours.pcm.size(), 0u) << "frames without main data of their own yield no PCM";
}

}  // namespace
