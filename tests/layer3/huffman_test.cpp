// SPDX-License-Identifier: MIT
// Huffman decoding of a granule: regions, escapes, count1, stuffing, the end
// of part 3, and the bounds on values taken from the stream.
#include <gtest/gtest.h>

#include "layer3/huffman.h"
#include "layer3/reservoir.h"
#include "layer3_test_util.h"
#include "support/global_stages.h"

namespace {

using namespace qvr;

// This is the decoder's own side info for granule (0, 0), not a copy, so a test fills it in before
// calling the decoder.
L3GranuleInfo& Granule() { return Decoder.l3.side_info.granule[0][0]; }

// Decodes the writer's bits as granule (0, 0) with part 3 starting at bit 0.
void DecodeGranule(const qvrtest::BitWriter& w) {
    l3test::LoadReservoir(l3test::Padded(w, 2048));
    L3HuffmanDecode(0, 0, 0);
}

class Layer3Huffman : public ::testing::Test {
protected:
    void SetUp() override {
        l3test::SetHeader(1, 0);  // 44.1 kHz
        // Decoder is a global that outlives each test. Clearing the side info means a field that a
        // test does not set is zero: a long granule, no big values, table 0 in every region.
        Decoder.l3.side_info = {};
    }
};

TEST_F(Layer3Huffman, Table16EscapeAddsLinbitsBeforeTheSign) {
    qvrtest::BitWriter w;
    // Magnitudes from 15 up are coded as 15 plus the linbits field, then the sign. So 16 is sent
    // as 15 with a field of 1, and the 15s below still carry a field, of 0. Reading a sign ahead
    // of its field would spoil these values.
    l3test::PutPair(w, 16, 16, -1);   // x escapes to 15 + 1
    l3test::PutPair(w, 16, -15, 15);  // escapes of 0
    Granule().big_values = 2;
    Granule().table_select[0] = 16;
    Granule().part2_3_length = uint32_t(w.BitCount());
    DecodeGranule(w);
    const int32_t* q = Decoder.l3.HuffmanLines;
    EXPECT_EQ(q[0], 16);
    EXPECT_EQ(q[1], -1);
    EXPECT_EQ(q[2], -15);
    EXPECT_EQ(q[3], 15);
    EXPECT_EQ(ReservoirBitCount(), int32_t(w.BitCount()));
}

TEST_F(Layer3Huffman, Table33QuadrupleTakesFourCodeBitsAndOneSignPerValue) {
    for (uint32_t value = 0; value < 16; ++value)
        EXPECT_EQ(l3test::CodeOf(kHuffmanTables[33], value).size(), 4u) << "value " << value;
    qvrtest::BitWriter w;
    l3test::PutQuad(w, 33, 1, 0, -1, 1);
    // Four code bits plus three signs: the zero in second place has no sign bit.
    EXPECT_EQ(w.BitCount(), 7u);
    Granule().count1table_select = 1;
    Granule().part2_3_length = 7;
    DecodeGranule(w);
    const int32_t* q = Decoder.l3.HuffmanLines;
    EXPECT_EQ(q[0], 1);
    EXPECT_EQ(q[1], 0);
    EXPECT_EQ(q[2], -1);
    EXPECT_EQ(q[3], 1);
    EXPECT_EQ(ReservoirBitCount(), 7);
}

TEST_F(Layer3Huffman, StuffingIsSkippedToTheEndOfPart3) {
    qvrtest::BitWriter w;
    l3test::PutPair(w, 5, 3, -2);
    l3test::PutPair(w, 5, 0, 1);
    l3test::PutQuad(w, 32, 0, 1, 0, -1);
    // Stuffing that would read as more quadruples if it were decoded.
    w.Put(0, 32);
    w.Put(0, 5);
    Granule().big_values = 2;
    Granule().table_select[0] = 5;
    // Region 0 then runs to l[16] = 162, so both pairs use table_select[0].
    Granule().region0_count = 15;
    // The length counts the 37 stuffing bits too, so the reader has to finish behind them, where
    // the next granule's data would begin.
    Granule().part2_3_length = uint32_t(w.BitCount());
    DecodeGranule(w);
    const int32_t* q = Decoder.l3.HuffmanLines;
    const int32_t expect[8] = {3, -2, 0, 1, 0, 1, 0, -1};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(q[i], expect[i]) << "line " << i;
    EXPECT_EQ(ReservoirBitCount(), int32_t(w.BitCount()));
}

TEST_F(Layer3Huffman, CodesPastTheEndOfPart3DropTheLastFourLines) {
    qvrtest::BitWriter w;
    l3test::PutPair(w, 1, 1, 1);
    l3test::PutQuad(w, 32, 1, 1, 1, 1);
    const size_t end = w.BitCount();
    l3test::PutQuad(w, 32, 1, -1, 1, 1);  // starts inside part 3, ends past it
    Granule().big_values = 1;
    Granule().table_select[0] = 1;
    Granule().part2_3_length = uint32_t(end + 2);
    DecodeGranule(w);
    const int32_t* q = Decoder.l3.HuffmanLines;
    for (int i = 2; i < 6; ++i) EXPECT_EQ(q[i], 1) << "line " << i;
    for (int i = 6; i < 10; ++i) EXPECT_EQ(q[i], 0) << "dropped line " << i;
    EXPECT_EQ(ReservoirBitCount(), int32_t(end + 2));
}

TEST_F(Layer3Huffman, ScaleFactorsPastPart3PutTheReaderBack) {
    qvrtest::BitWriter w;
    w.Put(0, 20);  // scale factors
    l3test::PutPair(w, 1, 1, 0);
    l3test::LoadReservoir(l3test::Padded(w));
    ReservoirSkipBits(20);
    Granule().big_values = 1;
    Granule().table_select[0] = 1;
    Granule().part2_3_length = 10;  // ends inside the scale factors
    L3HuffmanDecode(0, 0, 0);
    EXPECT_EQ(Decoder.l3.HuffmanLines[0], 0);
    EXPECT_EQ(ReservoirBitCount(), 10);
}

TEST_F(Layer3Huffman, NoBigValuesAndNoPart3ReadsNothing) {
    qvrtest::BitWriter w;
    w.Put(0xFFFFF, 20);
    l3test::LoadReservoir(l3test::Padded(w));
    // Stale values show that the decoder writes zeros to all 576 lines itself, even when it has no
    // code to read.
    for (int32_t& v : Decoder.l3.HuffmanLines) v = 99;
    ReservoirSkipBits(20);
    Granule().part2_3_length = 20;
    L3HuffmanDecode(0, 0, 0);
    for (int i = 0; i < 576; ++i) ASSERT_EQ(Decoder.l3.HuffmanLines[i], 0) << "line " << i;
    EXPECT_EQ(ReservoirBitCount(), 20);
}

TEST_F(Layer3Huffman, ShortGranulesSplitTheBigValuesAtLine36) {
    qvrtest::BitWriter w;
    for (int i = 0; i < 18; ++i) l3test::PutPair(w, 1, 1, 0);
    for (int i = 0; i < 4; ++i) l3test::PutPair(w, 2, 2, 1);
    L3GranuleInfo& g = Granule();
    g.window_switching_flag = 1;
    g.block_type = 2;
    // If it were used, region 0 would end at l[4] = 16 and table 2 would take over 20 lines too
    // early.
    g.region0_count = 3;  // ignored for short granules
    g.big_values = 22;
    g.table_select[0] = 1;
    g.table_select[1] = 2;
    g.part2_3_length = uint32_t(w.BitCount());
    DecodeGranule(w);
    const int32_t* q = Decoder.l3.HuffmanLines;
    for (int i = 0; i < 36; i += 2) ASSERT_EQ(q[i], 1) << "line " << i;
    for (int i = 36; i < 44; i += 2) ASSERT_EQ(q[i], 2) << "line " << i;
    EXPECT_EQ(ReservoirBitCount(), int32_t(w.BitCount()));
}

// Values the standard does not produce stay inside the 576 lines.
TEST_F(Layer3Huffman, BigValuesAbove288StopAtLine575) {
    qvrtest::BitWriter w;
    for (int i = 0; i < 300; ++i) l3test::PutPair(w, 1, 1, 1);
    L3GranuleInfo& g = Granule();
    // 511 pairs would be 1022 lines. Decoding has to stop after 288 pairs, and the reader must
    // still move on to the end of part 3 at bit 4095.
    g.big_values = 511;
    g.table_select[0] = g.table_select[1] = g.table_select[2] = 1;
    g.part2_3_length = 4095;
    Decoder.l3.DequantisedLines[0][0] = 12345.0f;  // the array after HuffmanLines
    DecodeGranule(w);
    EXPECT_EQ(Decoder.l3.DequantisedLines[0][0], 12345.0f);
    EXPECT_EQ(Decoder.l3.HuffmanLines[575], 1);
    EXPECT_EQ(ReservoirBitCount(), 4095);
}

TEST_F(Layer3Huffman, Count1QuadrupleAtLine574StoresTwoValues) {
    qvrtest::BitWriter w;
    for (int i = 0; i < 287; ++i) l3test::PutPair(w, 1, 0, 0);
    l3test::PutQuad(w, 32, 1, -1, 1, 1);
    L3GranuleInfo& g = Granule();
    g.big_values = 287;
    g.table_select[0] = g.table_select[1] = g.table_select[2] = 1;
    g.part2_3_length = uint32_t(w.BitCount());
    Decoder.l3.DequantisedLines[0][0] = 12345.0f;
    Decoder.l3.DequantisedLines[0][1] = 12345.0f;
    DecodeGranule(w);
    EXPECT_EQ(Decoder.l3.HuffmanLines[574], 1);
    EXPECT_EQ(Decoder.l3.HuffmanLines[575], -1);
    EXPECT_EQ(Decoder.l3.DequantisedLines[0][0], 12345.0f);
    EXPECT_EQ(Decoder.l3.DequantisedLines[0][1], 12345.0f);
    EXPECT_EQ(ReservoirBitCount(), int32_t(w.BitCount()));
}

TEST_F(Layer3Huffman, RegionIndexesPastTheBoundariesLeaveRegion2Empty) {
    // region0_count 15, region1_count 7: region 1 from l[16] = 162, region 2 from index 24.
    qvrtest::BitWriter w;
    for (int i = 0; i < 81; ++i) l3test::PutPair(w, 1, 1, 0);
    for (int i = 81; i < 288; ++i) l3test::PutPair(w, 2, 0, 2);
    L3GranuleInfo& g = Granule();
    g.region0_count = 15;
    g.region1_count = 7;
    g.big_values = 288;
    g.table_select[0] = 1;
    g.table_select[1] = 2;
    g.table_select[2] = 24;
    g.part2_3_length = uint32_t(w.BitCount());
    DecodeGranule(w);
    const int32_t* q = Decoder.l3.HuffmanLines;
    for (int i = 0; i < 162; i += 2) ASSERT_EQ(q[i], 1) << "line " << i;
    for (int i = 162; i < 576; i += 2) ASSERT_EQ(q[i + 1], 2) << "line " << i + 1;
    EXPECT_EQ(ReservoirBitCount(), int32_t(w.BitCount()));
}

// Table 0 is checked along with them. Such a table yields a pair of zeros at no cost in bits,
// whatever the stream holds next.
TEST_F(Layer3Huffman, Tables4And14ReadNoBits) {
    for (int table : {0, 4, 14}) {
        qvrtest::BitWriter w;
        w.Put(0xFFFF, 16);
        l3test::LoadReservoir(l3test::Padded(w));
        const HuffmanSymbol s = HuffmanDecodeSymbol(kHuffmanTables[table]);
        EXPECT_EQ(s.x, 0) << "table " << table;
        EXPECT_EQ(s.y, 0) << "table " << table;
        EXPECT_EQ(ReservoirBitCount(), 0) << "table " << table;
    }
}

}  // namespace
