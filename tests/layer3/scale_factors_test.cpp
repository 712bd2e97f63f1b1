// SPDX-License-Identifier: MIT
// Scale-factor readers: scfsi reuse, short and mixed layouts, the
// low-sampling-frequency lengths and preflag rule.
#include <gtest/gtest.h>

#include "layer3/reservoir.h"
#include "layer3/scale_factors.h"
#include "layer3_test_util.h"
#include "support/global_stages.h"

namespace {

using namespace qvr;

// Feeds known bits to L3ReadScaleFactors and L3ReadLsfScaleFactors and checks both the number of
// bits taken from the reservoir and where the values land in Decoder.l3.scalefac. SetHeader comes
// first in each test because it clears the side information and scale factors; the granule fields
// are filled after it, and then the reader runs. Reservoir data of all ones makes an n-bit field
// read as 2^n - 1, so a wrong length shows in the values as well as in the count.
TEST(Layer3ScaleFactors, Granule1KeepsGroupsThatScfsiMarks) {
    l3test::SetHeader(1, 0);
    // scalefac_compress 15: slen1 4, slen2 3. Granule 0 reads 6*4 + 5*4 + 5*3 + 5*3 bits.
    qvrtest::BitWriter w;
    // Values 1..7 fit the 3-bit bands too. 11 bands of 4 bits and 10 of 3 bits make the 74 bits
    // expected after granule 0.
    for (int b = 0; b < 21; ++b) w.Put(uint32_t(b % 7 + 1), b < 11 ? 4 : 3);
    for (int b = 6; b < 11; ++b) w.Put(15, 4);  // granule 1, group 1 only
    l3test::LoadReservoir(l3test::Padded(w));
    L3SideInfo& si = Decoder.l3.side_info;
    si.granule[0][0].scalefac_compress = 15;
    si.granule[0][1].scalefac_compress = 15;
    si.scfsi[0][0] = 1;  // ignored in granule 0
    si.scfsi[0][2] = 1;
    si.scfsi[0][3] = 1;
    L3ReadScaleFactors(0, 0);
    EXPECT_EQ(ReservoirBitCount(), 74);
    // A copy, since the read of granule 1 writes into the same record.
    const L3ScaleFactors before = Decoder.l3.scalefac[0];
    for (int b = 0; b < 21; ++b) EXPECT_EQ(before.l[b], b % 7 + 1) << "band " << b;
    si.scfsi[0][1] = 0;
    L3ReadScaleFactors(1, 0);  // groups 0, 2 and 3 kept
    EXPECT_EQ(ReservoirBitCount(), 74 + 20);
    for (int b = 0; b < 21; ++b) {
        // 15 does not occur among granule 0's values, so a band that was read anew cannot pass for
        // a kept one.
        const int expect = b >= 6 && b < 11 ? 15 : before.l[b];
        EXPECT_EQ(Decoder.l3.scalefac[0].l[b], expect) << "band " << b;
    }
    EXPECT_EQ(Decoder.l3.scalefac[0].l[22], 0);
}

TEST(Layer3ScaleFactors, CompressZeroReadsNothing) {
    l3test::SetHeader(1, 0);
    // Any bit read by mistake would be a one and show up as a non-zero factor.
    l3test::LoadReservoir(std::vector<uint8_t>(16, 0xFF));
    Decoder.l3.side_info.granule[0][0].scalefac_compress = 0;
    L3ReadScaleFactors(0, 0);
    EXPECT_EQ(ReservoirBitCount(), 0);
    for (int b = 0; b < 21; ++b) EXPECT_EQ(Decoder.l3.scalefac[0].l[b], 0);
}

TEST(Layer3ScaleFactors, MixedGranuleReadsEightLongThenShortFromBand3) {
    l3test::SetHeader(1, 0);
    l3test::LoadReservoir(std::vector<uint8_t>(64, 0xFF));
    L3GranuleInfo& g = Decoder.l3.side_info.granule[0][0];
    g.scalefac_compress = 9;  // slen1 2, slen2 2
    g.window_switching_flag = 1;
    g.block_type = 2;
    g.mixed_block_flag = 1;
    L3ReadScaleFactors(0, 0);
    // 8 long + 3*3 short of slen1, 6*3 short of slen2.
    EXPECT_EQ(ReservoirBitCount(), 8 * 2 + 9 * 2 + 18 * 2);
    // Short bands 0..2 cover the lines that the eight long bands already hold, so nothing is read
    // for them.
    EXPECT_EQ(Decoder.l3.scalefac[0].s[0][2], 0);
    EXPECT_EQ(Decoder.l3.scalefac[0].s[2][3], 3);
    // Band 12 has no factor in the stream and has to end as 0.
    for (int w = 0; w < 3; ++w) EXPECT_EQ(Decoder.l3.scalefac[0].s[w][12], 0);
}

struct LsfCase {
    const char* name;
    uint32_t sfc;
    // The intensity rows need channel 1 and an odd mode_extension. There the low bit of sfc is
    // split off and the rest picks the lengths: 505 gives 252.
    int ch;
    int mode_extension;
    int block_type, mixed;
    int bits;  // bits read with all-ones data
    int preflag;
};

class Layer3LsfScaleFactors : public ::testing::TestWithParam<LsfCase> {};

TEST_P(Layer3LsfScaleFactors, ReadsTheLengthsOfItsRow) {
    const LsfCase& c = GetParam();
    l3test::SetHeader(0, 0, 1, c.mode_extension);
    l3test::LoadReservoir(std::vector<uint8_t>(64, 0xFF));
    L3GranuleInfo& g = Decoder.l3.side_info.granule[c.ch][0];
    g.scalefac_compress = c.sfc;
    g.window_switching_flag = c.block_type == 2;
    g.block_type = uint32_t(c.block_type);
    g.mixed_block_flag = uint32_t(c.mixed);
    // No case expects 7, so a reader that left the field alone would fail in each row, also where
    // 0 is expected.
    g.preflag = 7;
    L3ReadLsfScaleFactors(0, c.ch);
    EXPECT_EQ(ReservoirBitCount(), c.bits) << c.name;
    EXPECT_EQ(g.preflag, uint32_t(c.preflag)) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Rows, Layer3LsfScaleFactors,
                         ::testing::Values(
                             // sfc 300: slen (3, 3, 3, 0) of row 0: 6*3 + 5*3 + 5*3 + 5*0.
                             LsfCase{"row0_long", 300, 0, 0, 0, 0, 6 * 3 + 5 * 3 + 5 * 3, 0},
                             // sfc 300 on the intensity channel: isc 150, slen (4, 1, 0, 0) of row 3.
                             LsfCase{"row3_intensity", 300, 1, 1, 0, 0, 7 * 4 + 7 * 1, 0},
                             LsfCase{"row1", 450, 0, 0, 0, 0, 6 * 2 + 5 * 2 + 7 * 2, 0},
                             // sfc 500: preflag, slen (0, 0) -> 11*0; 505: slen (1, 2).
                             LsfCase{"row2_preflag", 505, 0, 0, 0, 0, 11 * 1 + 10 * 2, 1},
                             LsfCase{"row5_on_intensity_channel_no_preflag", 505, 1, 3, 0, 0, 8 * 2 + 8 * 2, 0},
                             // Mixed: 33 values; sfc 0 has all lengths 0.
                             LsfCase{"mixed_row0", 0x111, 0, 0, 2, 1, 6 * 3 + 9 * 2 + 9 * 0 + 9 * 1, 0},
                             // isc 255 has no lengths: nothing read, a defined result.
                             LsfCase{"isc255_sfc510", 510, 1, 1, 0, 0, 0, 0},
                             LsfCase{"isc255_sfc511_short", 511, 1, 3, 2, 0, 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Layer3ScaleFactors, LsfMixedDistributesSixLongAnd27Short) {
    l3test::SetHeader(0, 0);
    qvrtest::BitWriter w;
    // sfc 0x111 = 273: slen (3, 2, 0, 1), row 0 mixed groups 6, 9, 9, 9.
    for (int i = 0; i < 6; ++i) w.Put(uint32_t(i + 1), 3);
    for (int i = 0; i < 9; ++i) w.Put(uint32_t(i % 4), 2);
    // The third group has length 0 and takes no bits, so the fourth group's nine values follow the
    // second group directly.
    for (int i = 0; i < 9; ++i) w.Put(1, 1);
    l3test::LoadReservoir(l3test::Padded(w));
    L3GranuleInfo& g = Decoder.l3.side_info.granule[0][0];
    g.scalefac_compress = 0x111;
    g.window_switching_flag = 1;
    g.block_type = 2;
    g.mixed_block_flag = 1;
    L3ReadLsfScaleFactors(0, 0);
    const L3ScaleFactors& sf = Decoder.l3.scalefac[0];
    for (int b = 0; b < 6; ++b) EXPECT_EQ(sf.l[b], b + 1) << "long band " << b;
    // Buffer values 6..32 go to short bands 3..11, windows in turn.
    EXPECT_EQ(sf.s[0][3], 0);
    // Value n goes to short band 3 + (n - 6) / 3, window (n - 6) % 3. Value 7 is the second of its
    // group, holds 1 and lands in band 3, window 1; value 32, the last, lands in band 11, window
    // 2.
    EXPECT_EQ(sf.s[1][3], 1);
    EXPECT_EQ(sf.s[2][3], 2);
    EXPECT_EQ(sf.s[0][6], 0);  // value 15: third group, length 0
    EXPECT_EQ(sf.s[0][9], 1);  // value 24: fourth group
    EXPECT_EQ(sf.s[2][11], 1);
    for (int win = 0; win < 3; ++win) EXPECT_EQ(sf.s[win][12], 0);
}

}  // namespace
