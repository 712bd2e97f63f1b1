// SPDX-License-Identifier: MIT
// Header fields, derived parameters, the Layer II table choice and the
// header tables (checked against the standard's tables when present).
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bitstream/frame_header.h"
#include "bitstream_fixtures.h"
#include "layer12/layer2_tables.h"
#include "support/test_support.h"
#include "support/case_names.h"
#include "support/global_stages.h"

namespace {

using namespace qvr;
using bstest::Feeder;
using bstest::Reader;

// Checks how the 32 bits of a frame header become fields, how the fields become channel count,
// subband limit, bound and allocation table, and what the header lookups answer. The field test
// feeds bytes to the global reader, resets it, searches for the sync word and then parses, in that
// order. The table and parameter tests fill Decoder.bits.header by hand and call
// FrameParamsDerive, which sets Decoder.bits.params from it. The remaining tests pass plain values
// to the lookups and need no stream.
struct FieldCase {
    const char* name;
    uint32_t header;  // 32 bits with the sync word
    FrameHeader expected;
};

class HeaderFields : public ::testing::TestWithParam<FieldCase> {};

// Each field from its own bits; the 16 bits after a header with CRC are the CRC word.
TEST_P(HeaderFields, AreReadFromTheTwentyBitsAfterTheSyncWord) {
    const FieldCase& c = GetParam();
    std::vector<uint8_t> stream = bstest::HeaderBytes(c.header);
    // The first two bytes added here are read back at the end as 0xBEEF, which comes out right
    // only if the parser took exactly 20 bits after the 12 of the sync word.
    stream.insert(stream.end(), {0xBE, 0xEF, 0x12, 0x34});
    Feeder feed(stream);
    BitReaderReset();
    // The search has to leave the reader just behind the 12 sync bits, because FrameHeaderRead
    // takes the next bit as the ID.
    ASSERT_EQ(SyncSearch(0xFFF, 12), 1) << c.name;
    FrameHeaderRead();
    const FrameHeader& h = Decoder.bits.header;
    const FrameHeader& e = c.expected;
    EXPECT_EQ(h.ID, e.ID) << c.name;
    // The layer is 4 minus the two layer bits, so 11 gives 1 and the reserved 00 gives 4. In
    // 0xFFFEC804 the digit E is 1110: ID 1, layer bits 11 and protection bit 0, which crc_present
    // holds inverted, as 1.
    EXPECT_EQ(h.layer, e.layer) << c.name;
    EXPECT_EQ(h.crc_present, e.crc_present) << c.name;
    EXPECT_EQ(h.bitrate_index, e.bitrate_index) << c.name;
    EXPECT_EQ(h.sampling_frequency, e.sampling_frequency) << c.name;
    EXPECT_EQ(h.padding_bit, e.padding_bit) << c.name;
    EXPECT_EQ(h.private_bit, e.private_bit) << c.name;
    EXPECT_EQ(h.mode, e.mode) << c.name;
    EXPECT_EQ(h.mode_extension, e.mode_extension) << c.name;
    EXPECT_EQ(h.rights_bit, e.rights_bit) << c.name;
    EXPECT_EQ(h.origin_bit, e.origin_bit) << c.name;
    EXPECT_EQ(h.emphasis, e.emphasis) << c.name;
    EXPECT_EQ(BitReaderRead(16), 0xBEEFu) << c.name << ": the bits after the header";
}

// Field order: ID, layer, crc_present, bitrate_index, sampling_frequency,
// padding, private, mode, mode_extension, rights, origin, emphasis.
INSTANTIATE_TEST_SUITE_P(
    Headers, HeaderFields,
    ::testing::Values(FieldCase{"MPEG-1 Layer I with CRC", 0xFFFEC804u, {1, 1, 1, 12, 2, 0, 0, 0, 0, 0, 1, 0}},
                      FieldCase{"MPEG-1 Layer II joint", 0xFFFDA274u, {1, 2, 0, 10, 0, 1, 0, 1, 3, 0, 1, 0}},
                      FieldCase{"MPEG-1 Layer III mono", 0xFFFB50C0u, {1, 3, 0, 5, 0, 0, 0, 3, 0, 0, 0, 0}},
                      FieldCase{"MPEG-2 Layer III", 0xFFF3C4C4u, {0, 3, 0, 12, 1, 0, 0, 3, 0, 0, 1, 0}},
                      FieldCase{"layer bits 00", 0xFFF9FFFFu, {1, 4, 0, 15, 3, 1, 1, 3, 3, 1, 1, 3}},
                      FieldCase{"every bit clear", 0xFFF00000u, {0, 4, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
                      FieldCase{"single bits", 0xFFFF0329u, {1, 1, 0, 0, 0, 1, 1, 0, 2, 1, 0, 1}}),
    qvrtest::NameField());

struct TableCase {
    const char* name;
    int32_t id, bitrate_index, sampling_frequency, mode;
    int32_t table, sblimit;
};

class Layer2Tables : public ::testing::TestWithParam<TableCase> {};

// At 44.1 kHz, 192 kbit/s in stereo is 96 per channel and picks table 1 with 30 subbands, just as
// 96 in mono does; 64 in stereo is 32 per channel and picks table 2 with 8. At 48 kHz, 192 in
// stereo stays with table 0 and its 27 subbands.
TEST_P(Layer2Tables, AreChosenByRatePerChannelAndSamplingRate) {
    const TableCase& c = GetParam();
    FrameHeader& h = Decoder.bits.header;
    // Decoder is global, so the header is cleared first; a field left by an earlier test, such as
    // mpeg25, would otherwise still be set when the parameters are derived.
    h = FrameHeader{};
    h.ID = c.id;
    h.layer = 2;
    h.bitrate_index = c.bitrate_index;
    h.sampling_frequency = c.sampling_frequency;
    h.mode = c.mode;
    FrameParamsDerive();
    const FrameParams& p = Decoder.bits.params;
    EXPECT_EQ(p.alloc_table_number, c.table) << c.name;
    // Addresses are compared, so alloc_table has to point into kLayer2AllocTables itself; a copy
    // with equal contents would fail.
    EXPECT_EQ(p.alloc_table, &kLayer2AllocTables[c.table]) << c.name;
    EXPECT_EQ(p.sblimit, c.sblimit) << c.name;
    EXPECT_EQ(Layer2TableChoose(Decoder.bits.header).sblimit, c.sblimit) << c.name;
}

// Table numbers: 0..3 Tables 3-B.2a..d, 4 the low-sampling-frequency table.
// bitrate_index of Layer II: 4 = 64, 5 = 80, 6 = 96, 3 = 56, 2 = 48, 8 = 128, 10 = 192, 12 = 256.
INSTANTIATE_TEST_SUITE_P(
    Cases, Layer2Tables,
    ::testing::Values(
        TableCase{"44.1 kHz stereo 128", 1, 8, 0, 0, 0, 27}, TableCase{"44.1 kHz stereo 192", 1, 10, 0, 0, 1, 30},
        TableCase{"48 kHz stereo 192", 1, 10, 1, 0, 0, 27}, TableCase{"32 kHz stereo 64", 1, 4, 2, 0, 3, 12},
        TableCase{"44.1 kHz stereo 64", 1, 4, 0, 0, 2, 8}, TableCase{"48 kHz mono 64", 1, 4, 1, 3, 0, 27},
        TableCase{"48 kHz stereo 96", 1, 6, 1, 0, 2, 8}, TableCase{"32 kHz stereo 192", 1, 10, 2, 2, 1, 30},
        TableCase{"44.1 kHz mono 56", 1, 3, 0, 3, 0, 27}, TableCase{"44.1 kHz mono 80", 1, 5, 0, 3, 0, 27},
        TableCase{"44.1 kHz mono 96", 1, 6, 0, 3, 1, 30}, TableCase{"44.1 kHz mono 48", 1, 2, 0, 3, 2, 8},
        TableCase{"32 kHz mono 48", 1, 2, 2, 3, 3, 12}, TableCase{"48 kHz joint 256", 1, 12, 1, 1, 0, 27},
        TableCase{"44.1 kHz free format", 1, 0, 0, 0, 2, 8}, TableCase{"32 kHz free format", 1, 0, 2, 3, 3, 12},
        TableCase{"48 kHz index 15", 1, 15, 1, 0, 2, 8}, TableCase{"reserved rate, 64 mono", 1, 4, 3, 3, 0, 27},
        TableCase{"LSF 8 kbit/s", 0, 1, 0, 3, 4, 30}, TableCase{"LSF 160 kbit/s", 0, 14, 1, 0, 4, 30},
        TableCase{"LSF free format", 0, 0, 2, 0, 4, 30}),
    qvrtest::NameField());

struct DeriveCase {
    const char* name;
    int32_t id, layer, bitrate_index, sampling_frequency, mode, mode_extension;
    int32_t nch, sblimit, bound;
};

class DerivedParams : public ::testing::TestWithParam<DeriveCase> {};

TEST_P(DerivedParams, GiveChannelsSubbandsAndBound) {
    const DeriveCase& c = GetParam();
    FrameHeader& h = Decoder.bits.header;
    h = FrameHeader{};
    h.ID = c.id;
    h.layer = c.layer;
    h.bitrate_index = c.bitrate_index;
    h.sampling_frequency = c.sampling_frequency;
    h.mode = c.mode;
    h.mode_extension = c.mode_extension;
    FrameParamsDerive();
    const FrameParams& p = Decoder.bits.params;
    EXPECT_EQ(p.nch, c.nch) << c.name;
    EXPECT_EQ(p.sblimit, c.sblimit) << c.name;
    EXPECT_EQ(p.bound, c.bound) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, DerivedParams,
                         ::testing::Values(DeriveCase{"Layer II 3-B.2c joint ext 3", 1, 2, 4, 0, 1, 3, 2, 8, 8},
                                           DeriveCase{"Layer II 3-B.2c joint ext 2", 1, 2, 4, 0, 1, 2, 2, 8, 8},
                                           DeriveCase{"Layer II 3-B.2c joint ext 1", 1, 2, 4, 0, 1, 1, 2, 8, 8},
                                           DeriveCase{"Layer II 3-B.2c joint ext 0", 1, 2, 4, 0, 1, 0, 2, 8, 4},
                                           DeriveCase{"Layer II 3-B.2d joint ext 2", 1, 2, 4, 2, 1, 2, 2, 12, 12},
                                           DeriveCase{"Layer II 3-B.2d joint ext 3", 1, 2, 4, 2, 1, 3, 2, 12, 12},
                                           DeriveCase{"Layer II 3-B.2d joint ext 1", 1, 2, 4, 2, 1, 1, 2, 12, 8},
                                           DeriveCase{"Layer II 3-B.2a joint ext 3", 1, 2, 8, 0, 1, 3, 2, 27, 16},
                                           DeriveCase{"Layer II stereo", 1, 2, 8, 0, 0, 3, 2, 27, 27},
                                           DeriveCase{"Layer II mono", 1, 2, 8, 0, 3, 0, 1, 30, 30},
                                           DeriveCase{"Layer I joint ext 0", 1, 1, 12, 0, 1, 0, 2, 32, 4},
                                           DeriveCase{"Layer I joint ext 3", 1, 1, 12, 0, 1, 3, 2, 32, 16},
                                           DeriveCase{"Layer I dual channel", 1, 1, 12, 0, 2, 1, 2, 32, 32},
                                           DeriveCase{"Layer III joint ext 0", 1, 3, 9, 0, 1, 0, 2, 32, 0},
                                           DeriveCase{"Layer III joint ext 2", 1, 3, 9, 0, 1, 2, 2, 32, 8},
                                           DeriveCase{"Layer III mono", 1, 3, 9, 0, 3, 0, 1, 32, 32},
                                           DeriveCase{"reserved layer joint", 1, 4, 9, 0, 1, 3, 2, 32, 16}),
                         qvrtest::NameField());

TEST(HeaderTables, AnswerZeroOutsideTheirRange) {
    struct Rate {
        int32_t id, layer, index;
    };
    // Bit-rate indexes 0 (free format) and 15 (forbidden) fit the four-bit field yet have no fixed
    // rate. Indexes 16 and -1 lie outside the field, and layers such as -7 and 1 << 30 would reach
    // far outside a table if used as a subscript unchecked.
    for (Rate c : {Rate{1, 4, 5}, Rate{1, 0, 5}, Rate{0, 4, 5}, Rate{1, 2, 0}, Rate{1, 2, 15}, Rate{0, 3, 15},
                   Rate{1, 2, 16}, Rate{1, 2, -1}, Rate{3, 2, 5}, Rate{-1, 2, 5}, Rate{2, 3, 15}, Rate{2, 4, 5},
                   Rate{1, -7, 5}, Rate{1, 1 << 30, 5}}) {
        EXPECT_EQ(HeaderBitRateKbps(c.id, c.layer, c.index), 0)
            << "ID " << c.id << ", layer " << c.layer << ", bitrate_index " << c.index;
    }
    struct Sample {
        int32_t id, sf;
    };
    for (Sample c :
         {Sample{1, 3}, Sample{0, 3}, Sample{1, 4}, Sample{1, -1}, Sample{3, 0}, Sample{2, 3}, Sample{-1, 1}}) {
        EXPECT_EQ(HeaderSampleRateHz(c.id, c.sf), 0) << "ID " << c.id << ", sampling_frequency " << c.sf;
        EXPECT_EQ(HeaderSampleRateKhz(c.id, c.sf), 0) << "ID " << c.id << ", sampling_frequency " << c.sf;
    }
    // The arguments are the layer and then mode_extension: layer 0 does not exist and extension 4
    // is one past the last. Layer III with extension 0 has the bound 0 as well, so a 0 does not by
    // itself mark a bad argument.
    EXPECT_EQ(HeaderJointStereoBound(0, 1), 0);
    EXPECT_EQ(HeaderJointStereoBound(2, 4), 0);
    // The kHz value is a whole number with the fraction dropped: 44100 Hz gives 44 and 22050 Hz
    // gives 22.
    EXPECT_EQ(HeaderSampleRateKhz(1, 0), 44);
    EXPECT_EQ(HeaderSampleRateKhz(0, 0), 22);
}

// Every entry against the standard's tables.
TEST(HeaderTables, MatchTheStandardTables) {
    QVR_REQUIRE_SHARED();
    std::ifstream in(qvrtest::IsoTablePath("header.txt"));
    if (!in) GTEST_SKIP() << "iso-tables/header.txt not found";
    int rows = 0;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string kind, id_word;
        // Takes only lines whose second word is "ID" and one more character; rfind from position 0
        // can match at the start alone. Blank lines and other text are passed over without an
        // error.
        if (!(words >> kind >> id_word) || id_word.size() != 3 || id_word.rfind("ID", 0) != 0) continue;
        const int32_t id = id_word[2] - '0';
        if (kind == "bitrate") {
            std::string layer_word;
            words >> layer_word;
            const int32_t layer = layer_word.back() - '0';
            for (int32_t index = 0; index < 16; ++index) {
                int32_t kbps = -1;
                ASSERT_TRUE(words >> kbps) << line;
                EXPECT_EQ(HeaderBitRateKbps(id, layer, index), kbps)
                    << "ID " << id << ", layer " << layer << ", bitrate_index " << index;
            }
            ++rows;
        } else if (kind == "samplerate") {
            for (int32_t sf = 0; sf < 4; ++sf) {
                int32_t hz = -1;
                ASSERT_TRUE(words >> hz) << line;
                EXPECT_EQ(HeaderSampleRateHz(id, sf), hz) << "ID " << id << ", sampling_frequency " << sf;
                EXPECT_EQ(HeaderSampleRateKhz(id, sf), hz / 1000) << "ID " << id << ", sampling_frequency " << sf;
            }
            ++rows;
        }
    }
    // As unmatched lines are passed over, a file in another layout would run no comparison at all;
    // the count makes that case fail.
    EXPECT_EQ(rows, 8) << "six bit-rate rows and two sampling-rate rows";
}

// Frame lengths from the whole header, as the sync search checks them.
TEST(FrameLengthBytes, FollowsLayerRateAndPadding) {
    struct Case {
        uint32_t header;
        int32_t bytes;
    };
    for (Case c : {Case{0xFFFD8000u, 417},   // Layer II, 128 kbit/s, 44.1 kHz
                   Case{0xFFFD8200u, 418},   // the same, padded
                   Case{0xFFFBA000u, 522},   // Layer III, 160 kbit/s, 44.1 kHz
                   Case{0xFFF38000u, 208},   // Layer III, 64 kbit/s, 22.05 kHz: 576 samples a frame
                   Case{0xFFF58000u, 417},   // Layer II, 64 kbit/s, 22.05 kHz: 1152 samples a frame
                   Case{0xFFFF8000u, 276},   // Layer I, 256 kbit/s, 44.1 kHz: 4-byte slots
                   Case{0xFFFF8200u, 280},   // the same, padded by one slot
                   Case{0xFFFD0000u, 0},     // free format
                   Case{0xFFFDF000u, 0},     // forbidden bit rate
                   Case{0xFFFD8C00u, 0},     // reserved sampling frequency
                   Case{0xFFF98000u, 0},     // reserved layer
                   Case{0xFFE32800u, 144},   // MPEG-2.5 Layer III, 16 kbit/s, 8 kHz
                   Case{0xFFE35200u, 262},   // MPEG-2.5, 40 kbit/s, 11.025 kHz, padded
                   Case{0xFFE3E400u, 960},   // MPEG-2.5, 160 kbit/s, 12 kHz
                   Case{0xFFEB2800u, 0}}) {  // the reserved version
        // A length of 0 means that the header alone fixes none, whether for free format or for a
        // reserved value.
        EXPECT_EQ(FrameLengthBytes(c.header), c.bytes) << std::hex << c.header;
    }
}

// MPEG-2.5 takes the bit rates of the low sampling frequencies at half their
// sampling rates; the table row of a header says which.
TEST(HeaderTables, Mpeg25RowHalvesTheLowSamplingFrequencies) {
    for (int32_t sf = 0; sf < 4; ++sf) {
        // The reserved index 3 is compared too and holds, as its rate is 0 in both rows. Index 0
        // halves 22050 to 11025.
        EXPECT_EQ(HeaderSampleRateHz(kHeaderRowMpeg25, sf), HeaderSampleRateHz(0, sf) / 2)
            << "sampling_frequency " << sf;
        EXPECT_EQ(HeaderSampleRateKhz(kHeaderRowMpeg25, sf), HeaderSampleRateHz(0, sf) / 2000)
            << "sampling_frequency " << sf;
    }
    for (int32_t layer = 1; layer <= 3; ++layer)
        for (int32_t index = 0; index < 16; ++index)
            EXPECT_EQ(HeaderBitRateKbps(kHeaderRowMpeg25, layer, index), HeaderBitRateKbps(0, layer, index))
                << "layer " << layer << ", bitrate_index " << index;
    FrameHeader h{};
    EXPECT_EQ(HeaderTableRow(h), 0);
    h.ID = 1;
    EXPECT_EQ(HeaderTableRow(h), 1);
    h.mpeg25 = 1;
    // The lookups answer 0 for row -1, so a header of the reserved version gets no rate from them.
    EXPECT_EQ(HeaderTableRow(h), -1) << "the reserved version";
    h.ID = 0;
    EXPECT_EQ(HeaderTableRow(h), kHeaderRowMpeg25);
}

// What the search takes as an MPEG-2.5 header.
TEST(HeaderIsMpeg25, WantsLayer3AFixedBitRateAndNoReservedValue) {
    struct Case {
        uint32_t header;
        bool taken;
    };
    // The first three headers pass: the second differs from the first only in its protection bit,
    // and the third has other allowed values for bit rate, sampling frequency, mode and emphasis.
    // Each refused header differs from the first in one field: 0xFFE30800 has bit-rate index 0,
    // 0xFFE32802 has emphasis 2, 0xFFE52800 is Layer II and 0xFFF32800 has version bits 10 instead
    // of 00. The last two lack a sync bit.
    for (Case c :
         {Case{0xFFE32800u, true}, Case{0xFFE22800u, true}, Case{0xFFE3E4FDu, true}, Case{0xFFE30800u, false},
          Case{0xFFE3F800u, false}, Case{0xFFE32C00u, false}, Case{0xFFE32802u, false}, Case{0xFFE52800u, false},
          Case{0xFFE72800u, false}, Case{0xFFE12800u, false}, Case{0xFFEB2800u, false}, Case{0xFFF32800u, false},
          Case{0xFFFB2800u, false}, Case{0xFFC32800u, false}, Case{0x7FE32800u, false}}) {
        EXPECT_EQ(HeaderIsMpeg25(c.header), c.taken) << std::hex << c.header;
    }
}

}  // namespace
