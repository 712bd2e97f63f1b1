// SPDX-License-Identifier: MIT
// Requantisation: the power tables, gains, scale factors with
// scalefac_scale and preflag, short windows and the mixed switch at line 36.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "layer3/layer3_tables.h"
#include "layer3/requantise.h"
#include "layer3_test_util.h"
#include "platform/cpu_features.h"
#include "support/global_stages.h"

namespace {

using namespace qvr;

// Checks how a decoded integer line becomes a float: its sign-keeping 4/3 power times powers of
// two from the global gain, subblock gain and scale factors. The fixture builds the power tables
// and leaves a long granule whose gain scales by one. Tests change g and sf, then send one
// non-zero line through One, or fill all 576 lines and compare with ReferenceLine. Input travels
// through the shared Decoder.l3.HuffmanLines and the band row follows the header, so SetHeader has
// to run before L3Requantise.
class Layer3Requantise : public ::testing::Test {
protected:
    void SetUp() override {
        l3test::SetHeader(1, 0);
        L3StateReset();
        Decoder.l3.power_tables_pending = 1;
        L3BuildPowerTables();
        g = {};
        // The exponent is counted in hundredths: 25 * 210 - 5250 = 0, a factor of 1, so results
        // show the other terms alone.
        g.global_gain = 210;
    }
    // Requantises with line i holding q; returns the output line.
    float One(int i, int32_t q) {
        // The line buffer outlives a call, so a value set by an earlier call has to be cleared
        // first.
        for (int32_t& v : Decoder.l3.HuffmanLines) v = 0;
        Decoder.l3.HuffmanLines[i] = q;
        L3Requantise(out, sf, g, 0);
        return out[i];
    }
    L3GranuleInfo g;
    L3ScaleFactors sf = {};
    float out[576];
};

TEST_F(Layer3Requantise, PowerTablesAreBuiltOnceAndHoldTheirEntries) {
    EXPECT_EQ(Decoder.l3.power_tables_pending, 0);
    EXPECT_EQ(L3Pow43(0), 0.0f);
    EXPECT_EQ(L3Pow43(8), 16.0f);
    EXPECT_EQ(L3Pow43(-8), -16.0f);
    EXPECT_EQ(L3Pow43(200), float(std::pow(200.0, 4.0 / 3.0)));
    EXPECT_EQ(L3Pow43(201), float(std::pow(201.0, 4.0 / 3.0)));
    // 8206 is the largest magnitude a pair can carry: 15 plus an escape of 13 one bits, 8191.
    EXPECT_EQ(L3Pow43(-8206), float(-std::pow(8206.0, 4.0 / 3.0)));
    EXPECT_EQ(L3Pow2(0), 1.0f);
    EXPECT_EQ(L3Pow2(-2500), float(std::pow(2.0, -25.0)));
    // The expected exponent is formed in float and only then widened, so the rounding of 0.01f is
    // part of the result.
    EXPECT_EQ(L3Pow2(-2525), float(std::pow(2.0, double(-2525.0f * 0.01f))));
}

TEST_F(Layer3Requantise, Pow2GivesEveryHundredthInRangeAsPowDoes) {
    // The table keeps only multiples of 25; the others come from pow, the same floats.
    int wrong = 0;
    for (int32_t e = -2500; e <= 2500; ++e)
        if (L3Pow2(e) != float(std::pow(2.0, e * 0.01))) ++wrong;
    EXPECT_EQ(wrong, 0);
}

TEST_F(Layer3Requantise, GlobalGain210GivesUnitScale) {
    EXPECT_EQ(One(5, 1), 1.0f);
    EXPECT_EQ(One(5, 8), 16.0f);
    EXPECT_EQ(One(5, -8), -16.0f);
    EXPECT_EQ(One(5, 0), 0.0f);
    // 25 * 109 - 5250 = -2525, one step under the lowest exponent in the table; gain 110 gives
    // -2500, its first entry.
    g.global_gain = 109;  // below the table: pow
    EXPECT_EQ(One(0, 1), float(std::pow(2.0, double(-2525.0f * 0.01f))));
    g.global_gain = 110;
    EXPECT_EQ(One(0, 1), float(std::pow(2.0, -25.0)));
}

TEST_F(Layer3Requantise, ScaleFactorsScalefacScaleAndPreflag) {
    // One unit takes 50 hundredths off the exponent, or 100 with scalefac_scale set: 2^-0.5, then
    // 2^-1.
    sf.l[3] = 1;
    EXPECT_FLOAT_EQ(One(12, 1), float(std::pow(2.0, -0.5)));  // band 3: lines 12..15 at 44.1 kHz
    g.scalefac_scale = 1;
    EXPECT_EQ(One(12, 1), 0.5f);
    g.scalefac_scale = 0;
    g.preflag = 1;
    EXPECT_FLOAT_EQ(One(ScaleFactorBandTable[3].l[17], 1), float(std::pow(2.0, -1.5)));  // pretab 3
    EXPECT_EQ(One(ScaleFactorBandTable[3].l[10], 1), 1.0f);                              // pretab 0
}

TEST_F(Layer3Requantise, ShortGranuleLinesTakeTheirWindow) {
    g.window_switching_flag = 1;
    g.block_type = 2;
    g.subblock_gain[0] = 0;
    g.subblock_gain[1] = 1;
    g.subblock_gain[2] = 2;
    // Short band 1 at 44.1 kHz: lines 12..23, width 4: 12..15 window 0, 16..19 window 1, 20..23 window 2.
    EXPECT_EQ(One(13, 1), 1.0f);
    // A unit of subblock gain is 200 hundredths: gain 1 divides by 4, gain 2 by 16.
    EXPECT_EQ(One(16, 1), 0.25f);
    EXPECT_EQ(One(20, 1), 1.0f / 16);
    sf.s[2][1] = 2;
    g.scalefac_scale = 1;
    EXPECT_EQ(One(23, 1), 1.0f / 64);
}

TEST_F(Layer3Requantise, MixedGranuleSwitchesToShortBand3AtLine36) {
    for (int row : {0, 1, 2, 3, 4, 5}) {
        l3test::SetHeader(row >= 3 ? 1 : 0, row % 3);
        g.window_switching_flag = 1;
        g.block_type = 2;
        g.mixed_block_flag = 1;
        g.subblock_gain[0] = 1;
        const int last_long = row >= 3 ? 7 : 5;
        sf = {};
        sf.l[last_long] = 2;      // band ending at line 36
        sf.l[last_long + 1] = 6;  // never used: line 36 is short
        EXPECT_EQ(One(35, 1), 0.5f) << "row " << row;
        EXPECT_EQ(One(36, 1), 0.25f) << "row " << row << ": line 36 is short band 3, window 0";
    }
}

// The line-by-line walk over the bands, each factor rounded to float in turn.
float ReferenceLine(int i, int32_t q, const L3ScaleFactors& sf, const L3GranuleInfo& g, const ScaleFactorBandRow& row) {
    const int32_t sf_step = -50 * (1 + int32_t(g.scalefac_scale));
    float v = L3Pow2(25 * int32_t(g.global_gain) - 5250);
    const bool is_short = L3IsShortGranule(g) && (!g.mixed_block_flag || i >= 36);
    if (is_short) {
        int band = 0;
        while (3 * row.s[band + 1] <= i) ++band;
        const int width = row.s[band + 1] - row.s[band];
        const int w = (i - 3 * row.s[band]) / width;
        // The order of the products matters because each one rounds, and the granule test asks for
        // equal floats, not near ones.
        v = v * L3Pow2(-200 * int32_t(g.subblock_gain[w]));
        v = v * L3Pow2(sf_step * sf.s[w][band]);
    } else {
        int band = 0;
        while (row.l[band + 1] <= i) ++band;
        v = v * L3Pow2(sf_step * (sf.l[band] + (g.preflag ? int32_t(L3Pretab[band]) : 0)));
    }
    return v * L3Pow43(q);
}

// Whole granules of random lines (small, past 15, past the table), zeros at
// the top, every block kind and band row, against the walk line by line.
TEST_F(Layer3Requantise, GranulesMatchTheLineByLineWalk) {
    uint32_t seed = 5;
    auto next = [&seed](uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        // The low bits of such a generator repeat after few steps, so the lowest 8 are dropped.
        return (seed >> 8) % n;
    };
    for (int round = 0; round < 400; ++round) {
        const int row = round % 6;
        l3test::SetHeader(row >= 3 ? 1 : 0, row % 3);
        const ScaleFactorBandRow& bands = ScaleFactorBandTable[row];
        g = {};
        g.global_gain = 120 + next(100);
        g.scalefac_scale = next(2);
        g.preflag = next(2);
        // Row and kind together repeat every 18 rounds, so 400 rounds meet each pair at least 22
        // times.
        const int kind = (round / 6) % 3;  // long, short, mixed
        g.window_switching_flag = kind != 0;
        g.block_type = kind != 0 ? 2 : 0;
        g.mixed_block_flag = kind == 2;
        for (uint32_t& b : g.subblock_gain) b = next(8);
        for (int32_t& v : sf.l) v = int32_t(next(16));
        for (auto& w : sf.s)
            for (int32_t& v : w) v = int32_t(next(16));
        const int32_t end = int32_t(next(577));
        for (int i = 0; i < 576; ++i) {
            const uint32_t r = next(20);
            int32_t v = r < 6    ? 0
                        : r < 16 ? int32_t(next(31)) - 15
                        : r < 19 ? int32_t(next(401)) - 200
                                 : int32_t(next(16413)) - 8206;
            Decoder.l3.HuffmanLines[i] = i < end ? v : 0;
        }
        L3Requantise(out, sf, g, 0);
        for (int i = 0; i < 576; ++i)
            ASSERT_EQ(out[i], ReferenceLine(i, Decoder.l3.HuffmanLines[i], sf, g, bands))
                << "round " << round << " kind " << kind << " row " << row << " line " << i;
    }
}

// The AVX2 lines against the portable ones, bit for bit.
TEST_F(Layer3Requantise, LinesGiveTheSameFloatsInEveryForm) {
    if (!(CpuFeatures() & kCpuAvx2)) GTEST_SKIP() << "this processor has no AVX2";
    const L3Forms avx2 = L3FormsFor(kCpuAvx2);
    uint32_t seed = 9;
    auto next = [&seed](uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    int32_t q[576];
    float factor[576], a[576], b[576];
    for (int round = 0; round < 2000; ++round) {
        for (int i = 0; i < 576; ++i) {
            const uint32_t r = next(40);
            q[i] = r < 30   ? int32_t(next(31)) - 15
                   : r < 36 ? int32_t(next(33)) - 16
                   : r < 38 ? int32_t(next(401)) - 200
                            : int32_t(next(20001)) - 10000;
            factor[i] = std::ldexp(float(1 + next(1000)) / 1000.0f, int(next(60)) - 40);
        }
        const int32_t from = int32_t(next(20));
        // to lies in from..576, so empty ranges can occur, and lengths that are no multiple of the
        // eight floats in an AVX2 register.
        const int32_t to = from + int32_t(next(uint32_t(577 - from)));
        kL3PortableForms.scale_lines(Decoder.l3.power, a, q, factor, from, to);
        avx2.scale_lines(Decoder.l3.power, b, q, factor, from, to);
        // Only from..to is compared, since the buffers start uninitialised. memcmp also tells -0
        // from 0.
        for (int32_t i = from; i < to; ++i)
            ASSERT_EQ(std::memcmp(&a[i], &b[i], 4), 0) << "round " << round << " line " << i << ": q " << q[i];
    }
}

}  // namespace
