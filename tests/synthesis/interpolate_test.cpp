// SPDX-License-Identifier: MIT
// Interpolation of the interpolated rate mode: averages between the real
// samples, the carry from one block to the next, and the stereo form's
// dropped low bits.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "interface/decoder_state.h"
#include "synthesis/interpolate.h"

namespace {

using qvr::Decoder;

class Interpolate : public ::testing::Test {
protected:
    void SetUp() override { Decoder.synth.interp.InterpolationCarry = 0; }
    void TearDown() override { Decoder.synth.interp.InterpolationCarry = 0; }
};

constexpr int16_t kHole = 0x7777;  // what an even position holds before the call

// A mono area with the 16 real samples at the odd positions.
std::vector<int16_t> MonoArea(const std::vector<int16_t>& real) {
    std::vector<int16_t> area(32, kHole);
    for (int i = 0; i < 16; ++i) area[2 * i + 1] = real[i];
    return area;
}

// A stereo area with the 16 real frames at the odd frames.
std::vector<int16_t> StereoArea(const std::vector<int16_t>& left, const std::vector<int16_t>& right) {
    std::vector<int16_t> area(64, kHole);
    for (int i = 0; i < 16; ++i) {
        area[4 * i + 2] = left[i];
        area[4 * i + 3] = right[i];
    }
    return area;
}

std::vector<int16_t> Filled(int16_t v) { return std::vector<int16_t>(16, v); }

struct PairCase {
    int16_t a, b;    // consecutive real samples
    int16_t mono;    // floor((a + b) / 2)
    int16_t stereo;  // (a >> 1) + (b >> 1)
};

const PairCase kPairs[] = {
    {100, 200, 150, 150},
    {32767, 32767, 32767, 32766},
    {-32768, -32768, -32768, -32768},
    {-1, 0, -1, -1},
    {-1, -1, -1, -2},
    {1, 1, 1, 0},
    {3, 5, 4, 3},
    {32767, -32768, -1, -1},
    {-20000, 301, -9850, -9850},
};

// Each pair inside a block (real samples 4 and 5) and across blocks (the
// last real sample of one block, the first of the next).
TEST_F(Interpolate, AveragesNeighboursInsideAndAcrossBlocks) {
    for (const PairCase& c : kPairs) {
        std::vector<int16_t> real = Filled(0);
        real[4] = c.a;
        real[5] = c.b;
        std::vector<int16_t> mono = MonoArea(real);
        qvr::InterpolateMono(qvr::Decoder.synth.interp, mono.data());
        EXPECT_EQ(mono[10], c.mono) << "mono inside, " << c.a << " and " << c.b;
        std::vector<int16_t> stereo = StereoArea(real, real);
        qvr::InterpolateStereo(qvr::Decoder.synth.interp, stereo.data());
        EXPECT_EQ(stereo[20], c.stereo) << "stereo left inside, " << c.a << " and " << c.b;
        EXPECT_EQ(stereo[21], c.stereo) << "stereo right inside, " << c.a << " and " << c.b;

        std::vector<int16_t> first = MonoArea(Filled(c.a)), second = MonoArea(Filled(c.b));
        qvr::InterpolateMono(qvr::Decoder.synth.interp, first.data());
        qvr::InterpolateMono(qvr::Decoder.synth.interp, second.data());
        EXPECT_EQ(second[0], c.mono) << "mono across, " << c.a << " and " << c.b;
        std::vector<int16_t> s1 = StereoArea(Filled(c.a), Filled(c.b)), s2 = StereoArea(Filled(c.b), Filled(c.a));
        qvr::InterpolateStereo(qvr::Decoder.synth.interp, s1.data());
        qvr::InterpolateStereo(qvr::Decoder.synth.interp, s2.data());
        EXPECT_EQ(s2[0], c.stereo) << "stereo left across, " << c.a << " then " << c.b;
        EXPECT_EQ(s2[1], c.stereo) << "stereo right across, " << c.b << " then " << c.a;
    }
}

TEST_F(Interpolate, MonoFillsEveryEvenPositionAndKeepsTheRealOnes) {
    std::vector<int16_t> real(16);
    for (int i = 0; i < 16; ++i) real[i] = int16_t(100 * (i + 1));
    std::vector<int16_t> area = MonoArea(real);
    qvr::InterpolateMono(qvr::Decoder.synth.interp, area.data());
    EXPECT_EQ(area[0], 50);
    EXPECT_EQ(area[2], 150);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(area[2 * i + 1], real[i]) << "real sample " << i;
        EXPECT_EQ(area[2 * i], i ? (real[i - 1] + real[i]) / 2 : 50) << "position " << 2 * i;
    }
}

TEST_F(Interpolate, StereoKeepsTheChannelsApart) {
    std::vector<int16_t> left(16), right(16);
    for (int i = 0; i < 16; ++i) {
        left[i] = int16_t(i % 2 ? 32767 : -32768);
        right[i] = int16_t(-1000 * i - 1);
    }
    std::vector<int16_t> area = StereoArea(left, right);
    qvr::InterpolateStereo(qvr::Decoder.synth.interp, area.data());
    for (int i = 0; i < 16; ++i) {
        const int pl = i ? left[i - 1] : 0, pr = i ? right[i - 1] : 0;
        EXPECT_EQ(area[4 * i], (pl >> 1) + (left[i] >> 1)) << "left of frame " << 2 * i;
        EXPECT_EQ(area[4 * i + 1], (pr >> 1) + (right[i] >> 1)) << "right of frame " << 2 * i;
        EXPECT_EQ(area[4 * i + 2], left[i]) << "real frame " << 2 * i + 1;
        EXPECT_EQ(area[4 * i + 3], right[i]) << "real frame " << 2 * i + 1;
    }
    // Full-scale frames: the left averages one below, the right stays.
    std::vector<int16_t> edge = StereoArea(Filled(32767), Filled(-32768));
    qvr::InterpolateStereo(qvr::Decoder.synth.interp, edge.data());
    EXPECT_EQ(edge[4], 32766);
    EXPECT_EQ(edge[5], -32768);
}

TEST_F(Interpolate, FirstBlockAfterResetStartsFromSilence) {
    std::vector<int16_t> mono = MonoArea(Filled(-20000));
    qvr::InterpolateMono(qvr::Decoder.synth.interp, mono.data());
    EXPECT_EQ(mono[0], -10000);

    Decoder.synth.interp.InterpolationCarry = 0;
    std::vector<int16_t> stereo = StereoArea(Filled(-20000), Filled(301));
    qvr::InterpolateStereo(qvr::Decoder.synth.interp, stereo.data());
    EXPECT_EQ(stereo[0], -10000);
    EXPECT_EQ(stereo[1], 150);
}

// Between forms without a reset: a mono carry serves both channels, a stereo
// carry continues the mono form from its left channel.
TEST_F(Interpolate, CarryBetweenTheForms) {
    std::vector<int16_t> mono = MonoArea(Filled(1000));
    qvr::InterpolateMono(qvr::Decoder.synth.interp, mono.data());
    std::vector<int16_t> stereo = StereoArea(Filled(0), Filled(0));
    qvr::InterpolateStereo(qvr::Decoder.synth.interp, stereo.data());
    EXPECT_EQ(stereo[0], 500);
    EXPECT_EQ(stereo[1], 500);

    stereo = StereoArea(Filled(-1000), Filled(3000));
    qvr::InterpolateStereo(qvr::Decoder.synth.interp, stereo.data());
    mono = MonoArea(Filled(0));
    qvr::InterpolateMono(qvr::Decoder.synth.interp, mono.data());
    EXPECT_EQ(mono[0], -500);
}

}  // namespace
