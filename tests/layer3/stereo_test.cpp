// SPDX-License-Identifier: MIT
// Stereo processing: mono, middle/side, and the intensity positions in long,
// short and mixed granules, both forms.
#include <gtest/gtest.h>

#include <cmath>

#include "layer3/layer3_tables.h"
#include "layer3/stereo.h"
#include "layer3_test_util.h"
#include "support/global_stages.h"

namespace {

using namespace qvr;

// Runs L3StereoProcess on two channels of 576 lines and checks each output line. The left channel
// starts non-zero throughout and the right one silent, because the highest non-zero right line
// decides where intensity coding begins; a test moves that border by setting one right line.
// SetHeader picks the mode, g0 the block layout, and right holds the intensity positions. Run then
// fills out, which ExpectPlain and ExpectIntensity compare with in.
class Layer3Stereo : public ::testing::Test {
protected:
    void SetUp() override {
        L3StateReset();
        g0 = {};
        for (int i = 0; i < 576; ++i) {
            in[0][i] = float(i % 7) + 1.0f;
            in[1][i] = 0.0f;
        }
    }
    void Run() { L3StereoProcess(in, out, right, g0); }
    float in[2][576];
    float out[2][576];
    L3ScaleFactors right = {};
    L3GranuleInfo g0;
};

TEST_F(Layer3Stereo, MonoCopiesLeftAndZerosRight) {
    l3test::SetHeader(1, 0, 3);
    // Stale values, so that the zeros expected below prove the channel was written.
    for (float& v : out[1]) v = 5.0f;
    Run();
    for (int i = 0; i < 576; ++i) {
        ASSERT_EQ(out[0][i], in[0][i]) << "line " << i;
        ASSERT_EQ(out[1][i], 0.0f) << "line " << i;
    }
}

TEST_F(Layer3Stereo, MiddleSideOnlyDecodesEveryLine) {
    l3test::SetHeader(1, 0, 1, 2);
    for (int i = 0; i < 576; ++i) in[1][i] = float(i % 3);
    Run();
    for (int i = 0; i < 576; ++i) {
        // Equality is exact, so the sum has to be formed before the one product with the rounded
        // factor.
        ASSERT_EQ(out[0][i], (in[0][i] + in[1][i]) * 0.70710677f) << "line " << i;
        ASSERT_EQ(out[1][i], (in[0][i] - in[1][i]) * 0.70710677f) << "line " << i;
    }
}

// MPEG-1 ratio of position p: left x*r/(1+r), right x/(1+r).
void ExpectIntensity(const float (*in)[576], const float (*out)[576], int i, int p, const char* what) {
    // Position 3 gives r = 1, half to each side; position 0 gives r = 0, all to the right. Callers
    // pass 0..5.
    const float r = float(std::tan(double(p) * 0.2617993877991492));
    ASSERT_EQ(out[0][i], in[0][i] * (r / (1.0f + r))) << what << " line " << i;
    ASSERT_EQ(out[1][i], in[0][i] * (1.0f / (1.0f + r))) << what << " line " << i;
}

// Holds only while middle/side is off, since that would scale the lines. A failed ASSERT leaves
// just this helper, and the caller's loop goes on.
void ExpectPlain(const float (*in)[576], const float (*out)[576], int i, const char* what) {
    ASSERT_EQ(out[0][i], in[0][i]) << what << " line " << i;
    ASSERT_EQ(out[1][i], in[1][i]) << what << " line " << i;
}

TEST_F(Layer3Stereo, LongGranuleIntensityAboveLine100) {
    l3test::SetHeader(1, 0, 1, 1);  // 44.1 kHz, intensity only
    in[1][100] = 3.0f;              // band 13: lines 90..109
    for (int b = 0; b < 21; ++b) right.l[b] = b % 6;
    Run();
    const ScaleFactorBandRow& row = ScaleFactorBandTable[3];
    for (int i = 0; i < row.l[14]; ++i) ExpectPlain(in, out, i, "below band 14");
    for (int b = 14; b <= 20; ++b)
        for (int i = row.l[b]; i < row.l[b + 1]; ++i) ExpectIntensity(in, out, i, b % 6, "band 14..20");
    // Band 21 has no position of its own and takes band 20's, 20 % 6 = 2.
    for (int i = row.l[21]; i < 576; ++i) ExpectIntensity(in, out, i, 20 % 6, "band 21 as band 20");
}

TEST_F(Layer3Stereo, AllZeroRightChannelStartsIntensityAtBand1) {
    l3test::SetHeader(1, 0, 1, 3);  // middle/side and intensity
    for (int b = 0; b < 21; ++b) right.l[b] = 1;
    Run();
    for (int i = 0; i < 4; ++i) ASSERT_EQ(out[0][i], in[0][i] * 0.70710677f) << "band 0 is middle/side, line " << i;
    for (int i = 4; i < 576; ++i) ExpectIntensity(in, out, i, 1, "bands 1..21");
}

TEST_F(Layer3Stereo, NonZeroInBand21LeavesNoIntensity) {
    l3test::SetHeader(1, 0, 1, 1);
    in[1][500] = 1.0f;
    Run();
    for (int i = 0; i < 576; ++i) ExpectPlain(in, out, i, "no intensity");
}

TEST_F(Layer3Stereo, PositionZeroSendsEverythingRightAndSevenIsNotIntensity) {
    l3test::SetHeader(1, 0, 1, 1);
    in[1][0] = 1.0f;  // band 0 highest: intensity from band 1
    right.l[1] = 0;
    right.l[2] = 7;
    Run();
    for (int i = 4; i < 8; ++i) {
        ASSERT_EQ(out[0][i], 0.0f) << "line " << i;
        ASSERT_EQ(out[1][i], in[0][i]) << "line " << i;
    }
    for (int i = 8; i < 12; ++i) ExpectPlain(in, out, i, "position 7");
}

TEST_F(Layer3Stereo, LsfPositionsScaleOneSide) {
    l3test::SetHeader(0, 0, 1, 1);  // 22.05 kHz
    // An odd position p scales the left side by io^((p + 1) / 2), an even one the right side by
    // io^(p / 2). Positions 3 and 4 thus both give io^2, on opposite sides, and position 0 scales
    // neither.
    g0.scalefac_compress = 1;       // odd: io = 2^-1/2
    right.l[1] = 3;
    right.l[2] = 4;
    right.l[3] = 0;
    in[1][0] = 1.0f;
    Run();
    const float io2 = float(std::pow(double(0.70710677f), 2.0));
    for (int i = 6; i < 12; ++i) {
        ASSERT_EQ(out[0][i], in[0][i] * io2) << "position 3, line " << i;
        ASSERT_EQ(out[1][i], in[0][i]) << "position 3, line " << i;
    }
    for (int i = 12; i < 18; ++i) {
        ASSERT_EQ(out[0][i], in[0][i]) << "position 4, line " << i;
        ASSERT_EQ(out[1][i], in[0][i] * io2) << "position 4, line " << i;
    }
    for (int i = 18; i < 24; ++i) {
        ASSERT_EQ(out[0][i], in[0][i]) << "position 0, line " << i;
        ASSERT_EQ(out[1][i], in[0][i]) << "position 0, line " << i;
    }
}

TEST_F(Layer3Stereo, ShortBand12FollowsBand11OfItsWindow) {
    l3test::SetHeader(1, 0, 1, 1);
    g0.window_switching_flag = 1;
    g0.block_type = 2;
    const ScaleFactorBandRow& row = ScaleFactorBandTable[3];
    // Window 1 has a non-zero right value in band 5; windows 0 and 2 are silent.
    const int w5 = row.s[6] - row.s[5];
    in[1][3 * row.s[5] + 1 * w5 + 2] = 1.0f;
    for (int w = 0; w < 3; ++w)
        for (int b = 0; b < 12; ++b) right.s[w][b] = (b + w) % 6;
    Run();
    for (int w = 0; w < 3; ++w) {
        // Each window has its own border: window 1 is plain through band 5, while the silent
        // windows are intensity coded from band 0.
        const int first = w == 1 ? 6 : 0;
        for (int b = 0; b < 13; ++b) {
            const int width = row.s[b + 1] - row.s[b];
            for (int f = 0; f < width; ++f) {
                const int i = 3 * row.s[b] + w * width + f;
                if (b < first)
                    ExpectPlain(in, out, i, "below the window's last band");
                else
                    ExpectIntensity(in, out, i, (std::min(b, 11) + w) % 6, "short band");
            }
        }
    }
}

TEST_F(Layer3Stereo, MixedGranuleWithSilentShortPartCodesTheLongPart) {
    l3test::SetHeader(1, 0, 1, 1);
    g0.window_switching_flag = 1;
    g0.block_type = 2;
    g0.mixed_block_flag = 1;
    in[1][10] = 1.0f;  // long band 2 (8..11)
    for (int b = 0; b < 8; ++b) right.l[b] = 2;
    for (int w = 0; w < 3; ++w)
        for (int b = 0; b < 12; ++b) right.s[w][b] = 5;
    Run();
    for (int i = 0; i < 12; ++i) ExpectPlain(in, out, i, "up to the highest line's band");
    for (int i = 12; i < 36; ++i) ExpectIntensity(in, out, i, 2, "long bands 3..7");
    for (int i = 36; i < 576; ++i) ExpectIntensity(in, out, i, 5, "short bands");
}

}  // namespace
