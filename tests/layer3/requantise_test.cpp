// Requantisation: the power tables, gains, scale factors with
// scalefac_scale and preflag, short windows and the mixed switch at line 36.
#include <gtest/gtest.h>

#include <cmath>

#include "layer3/layer3_tables.h"
#include "layer3/requantise.h"
#include "layer3_test_util.h"

namespace {

using namespace qvr;

class Layer3Requantise : public ::testing::Test {
protected:
    void SetUp() override {
        l3test::SetHeader(1, 0);
        L3StateReset();
        Decoder.l3.power_tables_pending = 1;
        L3BuildPowerTables();
        g = {};
        g.global_gain = 210;
    }
    // Requantises with line i holding q; returns the output line.
    float One(int i, int32_t q) {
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
    EXPECT_EQ(L3Pow43(-8206), float(-std::pow(8206.0, 4.0 / 3.0)));
    EXPECT_EQ(L3Pow2(0), 1.0f);
    EXPECT_EQ(L3Pow2(-2500), float(std::pow(2.0, -25.0)));
    EXPECT_EQ(L3Pow2(-2525), float(std::pow(2.0, double(-2525.0f * 0.01f))));
}

TEST_F(Layer3Requantise, GlobalGain210GivesUnitScale) {
    EXPECT_EQ(One(5, 1), 1.0f);
    EXPECT_EQ(One(5, 8), 16.0f);
    EXPECT_EQ(One(5, -8), -16.0f);
    EXPECT_EQ(One(5, 0), 0.0f);
    g.global_gain = 109;  // below the table: pow
    EXPECT_EQ(One(0, 1), float(std::pow(2.0, double(-2525.0f * 0.01f))));
    g.global_gain = 110;
    EXPECT_EQ(One(0, 1), float(std::pow(2.0, -25.0)));
}

TEST_F(Layer3Requantise, ScaleFactorsScalefacScaleAndPreflag) {
    sf.l[3] = 1;
    EXPECT_FLOAT_EQ(One(12, 1), float(std::pow(2.0, -0.5)));  // band 3: lines 12..15 at 44.1 kHz
    g.scalefac_scale = 1;
    EXPECT_EQ(One(12, 1), 0.5f);
    g.scalefac_scale = 0;
    g.preflag = 1;
    EXPECT_FLOAT_EQ(One(ScaleFactorBandTable[3].l[17], 1), float(std::pow(2.0, -1.5)));  // pretab 3
    EXPECT_EQ(One(ScaleFactorBandTable[3].l[10], 1), 1.0f);  // pretab 0
}

TEST_F(Layer3Requantise, ShortGranuleLinesTakeTheirWindow) {
    g.window_switching_flag = 1;
    g.block_type = 2;
    g.subblock_gain[0] = 0;
    g.subblock_gain[1] = 1;
    g.subblock_gain[2] = 2;
    // Short band 1 at 44.1 kHz: lines 12..23, width 4: 12..15 window 0, 16..19 window 1, 20..23 window 2.
    EXPECT_EQ(One(13, 1), 1.0f);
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
        sf.l[last_long] = 2;  // band ending at line 36
        sf.l[last_long + 1] = 6;  // never used: line 36 is short
        EXPECT_EQ(One(35, 1), 0.5f) << "row " << row;
        EXPECT_EQ(One(36, 1), 0.25f) << "row " << row << ": line 36 is short band 3, window 0";
    }
}

}  // namespace
