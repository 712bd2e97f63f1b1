// SPDX-License-Identifier: MIT
// Conversions at the loudness asked for: --volume, --gain and --replaygain
// scale the samples by what they say, the recorded peak keeps a raised
// stream from clipping, and with none of them the bytes are untouched.
#include <gtest/gtest.h>

#include <cmath>

#include "support/qvrplay_runner.h"
#include "support/test_support.h"

namespace {

using qvrtest::PlayerFixture;
using qvrtest::Q;
using qvrtest::RunPlayer;

double Rms(const std::string& pcm) {
    double sum = 0;
    const size_t n = pcm.size() / 2;
    for (size_t i = 0; i < n; ++i) {
        const int16_t s = int16_t(uint8_t(pcm[2 * i]) | uint8_t(pcm[2 * i + 1]) << 8);
        sum += double(s) * s;
    }
    return n ? std::sqrt(sum / double(n)) : 0;
}

struct GainCase {
    const char* name;
    const char* args;
    double ratio;  // of the RMS to that of the plain conversion
};

class Loudness : public ::testing::TestWithParam<GainCase> {
protected:
    void SetUp() override {
        if (qvrtest::PlayerFixtures().empty()) GTEST_SKIP() << "sox, lame or twolame is missing";
        if (!qvrtest::HaveTool("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
        // The tune tagged as a tagger would: 7.5 dB too loud, its peak at half scale.
        tagged_ = qvrtest::TempDir() + "/loud.mp3";
        ASSERT_EQ(qvrtest::Run("ffmpeg -v error -y -i " + Q(PlayerFixture("l3.mp3")) +
                               " -c copy -id3v2_version 4 -metadata REPLAYGAIN_TRACK_GAIN='-7.50 dB' -metadata " +
                               "REPLAYGAIN_TRACK_PEAK=0.5 -metadata REPLAYGAIN_ALBUM_GAIN='+20 dB' " + Q(tagged_)),
                  0);
    }
    std::string tagged_;
};

TEST_P(Loudness, ScalesTheSamplesAsAsked) {
    const auto plain = RunPlayer("-s " + Q(tagged_));
    const auto scaled = RunPlayer("-s " + std::string(GetParam().args) + " " + Q(tagged_));
    ASSERT_EQ(scaled.status, 0) << scaled.err;
    ASSERT_EQ(scaled.out.size(), plain.out.size());
    EXPECT_NEAR(Rms(scaled.out) / Rms(plain.out), GetParam().ratio, 0.002) << GetParam().args;
}

// album: +20 dB asked, but the peak (0.5) lets it rise by 6 dB only.
INSTANTIATE_TEST_SUITE_P(Options, Loudness,
                         ::testing::Values(GainCase{"volume", "--volume 50", 0.5},
                                           GainCase{"gain", "--gain -6.0206", 0.5},
                                           GainCase{"track", "--replaygain track", 0.421697},
                                           GainCase{"album_held_by_peak", "--replaygain album", 2.0},
                                           GainCase{"track_and_gain", "--replaygain track --gain 7.5", 1.0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LoudnessOff, LeavesTheBytesAsTheyAre) {
    if (qvrtest::PlayerFixtures().empty()) GTEST_SKIP() << "sox, lame or twolame is missing";
    const std::string file = Q(PlayerFixture("l3.mp3"));
    EXPECT_EQ(RunPlayer("-s --replaygain off --gain 0 " + file).out, RunPlayer("-s " + file).out);
    const auto bad = RunPlayer("-s --replaygain loud " + file);
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.err.find("--replaygain takes track, album or off"), std::string::npos) << bad.err;
}

}  // namespace
