// SPDX-License-Identifier: MIT
// The hybrid filter bank: reordering, alias butterflies, IMDCT windows and
// overlap, frequency inversion, and the overlap cleared after a restart.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "layer3/hybrid.h"
#include "layer3/layer3_tables.h"
#include "layer3_test_util.h"
#include "platform/cpu_features.h"
#include "support/global_stages.h"

namespace {

using namespace qvr;

constexpr double kPi = 3.14159265358979;

// Window factor for output i, 0 to 35, worked out independently of the decoder's tables. Type 1
// rises over 18 outputs, stays at 1 for 18 to 23, falls over 24 to 29 and is zero from 30. Type 3
// is its mirror image, at(35 - i). The default branch takes every other type, so callers must not
// pass 2, the short blocks.
double LongWindow(int bt, int i) {
    switch (bt) {
        case 0: return std::sin(kPi / 36 * (i + 0.5));
        case 1:
            return i < 18   ? std::sin(kPi / 36 * (i + 0.5))
                   : i < 24 ? 1.0
                   : i < 30 ? std::sin(kPi / 12 * (i - 17.5))
                            : 0.0;
        default:
            return i < 6    ? 0.0
                   : i < 12 ? std::sin(kPi / 12 * (i - 5.5))
                   : i < 18 ? 1.0
                            : std::sin(kPi / 36 * (i + 0.5));
    }
}

// The 36 IMDCT outputs of one value x at position m of a long block.
double LongImdct(int bt, int m, double x, int p) {
    // The phase is (2p + 1 + 18)(2m + 1) * pi / 72 for a transform of 36 outputs, which is where
    // the 19 comes from.
    return LongWindow(bt, p) * x * std::cos(kPi / 72 * (2 * p + 19) * (2 * m + 1));
}

class Layer3Hybrid : public ::testing::Test {
protected:
    void SetUp() override {
        l3test::SetHeader(1, 0);
        // Some tests call SetUp again inside a loop, so that one block type's overlap does not
        // leak into the next one's output.
        L3StateReset();
        ReservoirReset();
        g() = {};
    }
    L3GranuleInfo& g() { return Decoder.l3.side_info.granule[0][0]; }
    float* lines() { return Decoder.l3.StereoLines[0]; }
    float out(int sb, int t) { return Decoder.l3.HybridOutput[0][sb][t]; }
};

TEST_F(Layer3Hybrid, SilenceAfterSilenceIsSilent) {
    L3HybridStage(0, 0);
    L3HybridStage(0, 0);
    for (int sb = 0; sb < 32; ++sb)
        for (int t = 0; t < 18; ++t) ASSERT_EQ(out(sb, t), 0.0f) << "subband " << sb << " time " << t;
}

TEST_F(Layer3Hybrid, OneLineSpreadsAWindowedCosineOverTwoGranules) {
    for (int bt : {0, 1, 3}) {
        SetUp();
        g().window_switching_flag = bt != 0;
        g().block_type = uint32_t(bt);
        // Subband 3 (odd: inverted at odd times), position 8: no butterfly touches it.
        lines()[18 * 3 + 8] = 0.5f;
        L3HybridStage(0, 0);
        for (int t = 0; t < 18; ++t) {
            const double sign = t % 2 ? -1.0 : 1.0;
            ASSERT_NEAR(out(3, t), sign * LongImdct(bt, 8, 0.5, t), 1e-6) << "block type " << bt << " time " << t;
        }
        // With no new input, the second granule's output is just the stored overlap, that is IMDCT
        // outputs 18 to 35 of the first granule.
        std::memset(lines(), 0, sizeof(float) * 576);
        L3HybridStage(0, 0);
        for (int t = 0; t < 18; ++t) {
            const double sign = t % 2 ? -1.0 : 1.0;
            ASSERT_NEAR(out(3, t), sign * LongImdct(bt, 8, 0.5, 18 + t), 1e-6) << "block type " << bt << " tail " << t;
        }
        for (int sb = 0; sb < 32; ++sb) {
            if (sb == 3) continue;
            for (int t = 0; t < 18; ++t) ASSERT_EQ(out(sb, t), 0.0f) << "subband " << sb;
        }
    }
}

TEST_F(Layer3Hybrid, LongImdctIsTheWindowedCosineProduct) {
    float in[18];
    for (int m = 0; m < 18; ++m) in[m] = float((m * 7919) % 23 - 11) / 8.0f;
    in[5] = 0.0f;
    for (int bt : {0, 1, 3}) {
        float r[36];
        L3Imdct(in, r, bt);
        const L3HybridTables& t = Decoder.l3.hybrid_tables;
        for (int p = 0; p < 36; ++p) {
            double sum = 0;
            for (int m = 0; m < 18; ++m) sum += double(in[m]) * std::cos(kPi / 72 * (2 * p + 19) * (2 * m + 1));
            // The first check uses the decoder's own window and so tests the cosine sum. The
            // second uses the formula, so a failure there alone points at the window table.
            ASSERT_NEAR(r[p], t.ImdctWindows[bt][p] * sum, 2e-5) << "block type " << bt << " output " << p;
            ASSERT_NEAR(r[p], LongWindow(bt, p) * sum, 2e-5) << "window of block type " << bt << " at " << p;
        }
    }
}

// The AVX2 IMDCT against the portable loop, bit for bit, on every count of
// inputs, every long window and values of every size: the PCM checksums
// rest on them.
TEST_F(Layer3Hybrid, LongImdctGivesTheSameFloatsInEveryForm) {
    if (!(CpuFeatures() & kCpuAvx2)) GTEST_SKIP() << "this processor has no AVX2";
    const L3Forms avx2 = L3FormsFor(kCpuAvx2);
    // Each row holds 18 cosines padded with zeros to 24, three full vectors of eight floats.
    // Eighteen columns can serve 36 outputs because, before windowing, output 17 - p is minus
    // output p in the first half and output 53 - p equals output p in the second.
    alignas(32) float cos_long[18][24] = {};
    L3BuildImdctTables();
    for (int m = 0; m < 18; ++m)
        for (int j = 0; j < 18; ++j) cos_long[m][j] = Decoder.l3.hybrid_tables.imdct_cos_long_half[m][j];
    uint32_t seed = 12345;
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    for (int round = 0; round < 20000; ++round) {
        float in[18];
        // A signed 24-bit integer fits a float exactly, and the scale of 2^0 down to 2^-39 spreads
        // the sizes widely, so a different order of additions would show up in the rounding.
        for (float& v : in) v = std::ldexp(float(int32_t(next() >> 8) - (1 << 23)), -int(next() % 40));
        const int count = 1 + round % 18;
        // The window changes every 18 rounds, after all counts from 1 to 18 have run on it. Index
        // 2 would be the short blocks, so window 0 stands in for it.
        const float* w = Decoder.l3.hybrid_tables.ImdctWindows[(round / 18) % 4 == 2 ? 0 : (round / 18) % 4];
        float a[36], b[36];
        kL3PortableForms.imdct_long(in, cos_long, count, w, a);
        avx2.imdct_long(in, cos_long, count, w, b);
        for (int p = 0; p < 36; ++p)
            ASSERT_EQ(std::memcmp(&a[p], &b[p], 4), 0)
                << "round " << round << " output " << p << ": " << a[p] << " " << b[p];
    }
}

// The run of long subbands with AVX2 (two at a time) against the portable
// one, bit for bit: outputs and overlap, every window, odd and even runs and
// starts, lines with zeros among them and an overlap carried over.
TEST_F(Layer3Hybrid, LongRunGivesTheSameFloatsInEveryForm) {
    if (!(CpuFeatures() & kCpuAvx2)) GTEST_SKIP() << "this processor has no AVX2";
    const L3Forms avx2 = L3FormsFor(kCpuAvx2);
    alignas(32) float cos_long[18][24] = {};
    L3BuildImdctTables();
    for (int m = 0; m < 18; ++m)
        for (int j = 0; j < 18; ++j) cos_long[m][j] = Decoder.l3.hybrid_tables.imdct_cos_long_half[m][j];
    uint32_t seed = 777;
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    // Both forms start from the same overlap, and each then updates its own copy through all
    // rounds without a reset, so a difference is carried forward as well.
    float overlap_a[32][18], overlap_b[32][18];
    for (int sb = 0; sb < 32; ++sb)
        for (int k = 0; k < 18; ++k) overlap_a[sb][k] = overlap_b[sb][k] = float(int32_t(next() >> 20) - 2048) / 512;
    for (int round = 0; round < 600; ++round) {
        float in[576];
        for (float& v : in)
            v = next() % 3 == 0 ? 0.0f : std::ldexp(float(int32_t(next() >> 8) - (1 << 23)), -int(next() % 40));
        const int first = round % 3;
        // The end lies between first and 32, so empty runs occur too. With first = 2 the random
        // part is 0 to 30.
        const int end = first + int(next() % uint32_t(33 - first));
        const float* w = Decoder.l3.hybrid_tables.ImdctWindows[round % 4 == 2 ? 0 : round % 4];
        // Zeroed each round so that the subbands outside the run compare equal unless one form
        // writes there.
        float out_a[32][18] = {}, out_b[32][18] = {};
        kL3PortableForms.hybrid_long(in, cos_long, w, out_a, overlap_a, first, end);
        avx2.hybrid_long(in, cos_long, w, out_b, overlap_b, first, end);
        ASSERT_EQ(std::memcmp(out_a, out_b, sizeof out_a), 0)
            << "round " << round << ", subbands " << first << ".." << end;
        ASSERT_EQ(std::memcmp(overlap_a, overlap_b, sizeof overlap_a), 0) << "round " << round << ": overlap";
    }
}

// The run gives what the subband step and the inversion give, zeros' signs aside.
TEST_F(Layer3Hybrid, LongRunMatchesTheSubbandSteps) {
    uint32_t seed = 99;
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    for (int bt : {0, 1, 3}) {
        SetUp();
        g().window_switching_flag = bt != 0;
        g().block_type = uint32_t(bt);
        // Without this call the clear would still be pending when the overlap is copied below, and
        // the expected values would include an overlap that the stage then drops.
        L3HybridStage(0, 0);  // takes the pending clear of the overlap
        for (int granule = 0; granule < 3; ++granule) {
            // Silent from subband 27 on, and a silent subband inside.
            for (int i = 0; i < 576; ++i)
                lines()[i] = i < 18 * 27 && i / 18 != 9 ? float(int32_t(next() >> 16) - 32768) / 4096 : 0.0f;
            float overlap[32][18], expected[32][18];
            // Copied before the stage runs, since the stage replaces the stored overlap with the
            // second half of this granule's outputs.
            std::memcpy(overlap, Decoder.l3.OverlapStore[0], sizeof overlap);
            float aliased[576];
            float reordered[576];
            L3Reorder(lines(), reordered, g());
            L3Antialias(reordered, aliased, g());
            for (int sb = 0; sb < 32; ++sb) {
                float r[36];
                L3Imdct(aliased + 18 * sb, r, bt);
                for (int t = 0; t < 18; ++t) {
                    const float v = r[t] + overlap[sb][t];
                    // Negated only where subband and time are both odd: 3 & 5 & 1 is 1, while 3 &
                    // 4 & 1 is 0.
                    expected[sb][t] = (sb & t & 1) ? -v : v;
                }
            }
            L3HybridStage(0, 0);
            for (int sb = 0; sb < 32; ++sb)
                for (int t = 0; t < 18; ++t)
                    ASSERT_EQ(out(sb, t), expected[sb][t])
                        << "block type " << bt << " granule " << granule << " subband " << sb << " time " << t;
        }
    }
}

TEST_F(Layer3Hybrid, ShortBlockWindowsLandAtOutputs6To29) {
    g().window_switching_flag = 1;
    g().block_type = 2;
    // Reordered line w + 3m of subband 2 is window w, value m. Put window 1, m = 2
    // before reordering: short band layout of subband 2 is handled by L3Reorder,
    // so run the IMDCT directly.
    float in[18] = {};
    // Window w covers the 12 outputs from 6w + 6, so window 1 reaches 12 to 23 and the rest must
    // stay zero.
    in[1 + 3 * 2] = 1.0f;
    float r[36];
    L3Imdct(in, r, 2);
    for (int p = 0; p < 36; ++p) {
        double expect = 0;
        if (p >= 12 && p < 24) {
            const int q = p - 12;  // window 1 lands at 6*1 + 6
            expect = std::sin(kPi / 12 * (q + 0.5)) * std::cos(kPi / 24 * (2 * q + 7) * (2 * 2 + 1));
        }
        ASSERT_NEAR(r[p], expect, 1e-6) << "output " << p;
    }
}

TEST_F(Layer3Hybrid, ReorderInterleavesShortBandsByWindow) {
    const ScaleFactorBandRow& row = ScaleFactorBandTable[3];
    float in[576], outl[576];
    // Each line holds its own index, so an output value names the line it came from.
    for (int i = 0; i < 576; ++i) in[i] = float(i);
    L3GranuleInfo gi = {};
    gi.window_switching_flag = 1;
    gi.block_type = 2;
    L3Reorder(in, outl, gi);
    for (int b = 0; b < 13; ++b) {
        const int width = row.s[b + 1] - row.s[b];
        for (int w = 0; w < 3; ++w)
            for (int f = 0; f < width; ++f)
                ASSERT_EQ(outl[3 * row.s[b] + 3 * f + w], in[3 * row.s[b] + w * width + f]) << "band " << b;
    }
    gi.mixed_block_flag = 1;
    L3Reorder(in, outl, gi);
    for (int i = 0; i < 36; ++i) ASSERT_EQ(outl[i], in[i]) << "mixed long line " << i;
    EXPECT_EQ(outl[36 + 1], in[36 + row.s[4] - row.s[3]]);  // band 3, window 1, f 0
}

TEST_F(Layer3Hybrid, ButterfliesByBlockKind) {
    float in[576], outl[576];
    for (int i = 0; i < 576; ++i) in[i] = float(i % 11) - 5.0f;
    L3GranuleInfo gi = {};
    gi.window_switching_flag = 1;
    gi.block_type = 2;
    L3Antialias(in, outl, gi);
    for (int i = 0; i < 576; ++i) ASSERT_EQ(outl[i], in[i]) << "pure short, line " << i;
    gi.mixed_block_flag = 1;
    L3Antialias(in, outl, gi);
    for (int i = 10; i < 26; ++i) ASSERT_NE(outl[i], in[i]) << "mixed: boundary 0/1, line " << i;
    for (int i = 26; i < 576; ++i) ASSERT_EQ(outl[i], in[i]) << "mixed: no other boundary, line " << i;
    gi = {};
    L3Antialias(in, outl, gi);
    const float cs = Decoder.l3.hybrid_tables.alias_cs[0], ca = Decoder.l3.hybrid_tables.alias_ca[0];
    EXPECT_FLOAT_EQ(cs, float(1 / std::sqrt(1 + 0.36)));
    EXPECT_FLOAT_EQ(ca, float(-0.6 / std::sqrt(1 + 0.36)));
    for (int sb = 0; sb < 31; ++sb) {
        // Checks the innermost pair at each boundary. At boundary 0 the inputs are 1 and 2; with
        // cs about 0.857 and ca about -0.514 they become about 1.886 and 1.200.
        ASSERT_EQ(outl[18 * sb + 17], in[18 * sb + 17] * cs - in[18 * sb + 18] * ca) << "boundary " << sb;
        ASSERT_EQ(outl[18 * sb + 18], in[18 * sb + 18] * cs + in[18 * sb + 17] * ca) << "boundary " << sb;
    }
}

TEST_F(Layer3Hybrid, MixedGranuleLongLinesUseTheNormalWindow) {
    g().window_switching_flag = 1;
    g().block_type = 2;
    g().mixed_block_flag = 1;
    // The block type says short, yet the two lowest subbands must follow window 0. Position 8
    // again avoids the butterflies, which do run between these two subbands.
    lines()[8] = 1.0f;       // subband 0, position 8
    lines()[18 + 8] = 2.0f;  // subband 1, position 8
    L3HybridStage(0, 0);
    for (int t = 0; t < 18; ++t) {
        ASSERT_NEAR(out(0, t), LongImdct(0, 8, 1.0, t), 1e-6) << "subband 0 time " << t;
        const double sign = t % 2 ? -1.0 : 1.0;
        ASSERT_NEAR(out(1, t), sign * LongImdct(0, 8, 2.0, t), 1e-6) << "subband 1 time " << t;
    }
}

TEST_F(Layer3Hybrid, RestartClearsTheOverlap) {
    for (int i = 0; i < 576; ++i) lines()[i] = 0.25f;
    L3HybridStage(0, 0);
    // The test does not zero the 0.25 lines itself, so the silence expected below needs the resets
    // to drop the input lines as well as the overlap.
    ReservoirReset();
    L3StateReset();
    L3HybridStage(0, 0);
    for (int sb = 0; sb < 32; ++sb)
        for (int t = 0; t < 18; ++t) ASSERT_EQ(out(sb, t), 0.0f) << "tail of the old stream at subband " << sb;
}

}  // namespace
