// SPDX-License-Identifier: MIT
// The byte-wise search for the sync word and learning the 16-bit word.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bitstream/bit_reader.h"
#include "bitstream_fixtures.h"
#include "support/case_names.h"
#include "support/global_stages.h"

namespace {

using namespace qvr;
using bstest::Feeder;
using bstest::PlaceHeader;
using bstest::Reader;
using bstest::ReadingPoint;

constexpr uint32_t kLayer2Header = 0xFFFD9000u;  // MPEG-1 Layer II, no CRC, 160 kbit/s, 44.1 kHz
constexpr uint32_t kLayer3Header = 0xFFFB9000u;  // MPEG-1 Layer III, no CRC

struct PositionCase {
    size_t offset;   // stream byte of the header
    int32_t learnt;  // SyncWord after LearnSyncWord
};

class HeaderPositions : public ::testing::TestWithParam<PositionCase> {};

// The first search after a reset finds a header at any byte; the 16-bit word
// is learnt unless the header starts in the last byte of a word.
TEST_P(HeaderPositions, AreFoundAndLearntFromTheSyncBits) {
    const PositionCase& c = GetParam();
    std::vector<uint8_t> stream(64, 0);
    PlaceHeader(stream, c.offset, kLayer2Header);
    Feeder feed(stream);
    BitReaderReset();
    ASSERT_EQ(SyncSearch(0xFFF, 12), 1) << "header at byte " << c.offset;
    EXPECT_EQ(ReadingPoint(), int64_t(8 * c.offset + 12)) << "header at byte " << c.offset;
    EXPECT_EQ(PeekSyncWord16(), c.learnt == 0xFFF ? -1 : c.learnt) << "header at byte " << c.offset;
    LearnSyncWord();
    EXPECT_EQ(Reader().SyncWord, c.learnt) << "header at byte " << c.offset;
    EXPECT_EQ(Reader().SyncWidth, c.learnt == 0xFFF ? 12 : 16) << "header at byte " << c.offset;
    EXPECT_EQ(BitReaderRead(20), kLayer2Header & 0xFFFFFu) << "the header reader starts at the ID bit";
}

INSTANTIATE_TEST_SUITE_P(Offsets, HeaderPositions,
                         ::testing::Values(PositionCase{0, 0xFFFD}, PositionCase{1, 0xFFFD}, PositionCase{2, 0xFFFD},
                                           PositionCase{3, 0xFFF}, PositionCase{6, 0xFFFD}, PositionCase{7, 0xFFF},
                                           PositionCase{30, 0xFFFD}, PositionCase{39, 0xFFF}),
                         [](const ::testing::TestParamInfo<PositionCase>& info) {
                             return "header_at_byte_" + std::to_string(info.param.offset);
                         });

// A header at 4m+3 leaves the word unlearnt; the next frame, elsewhere, teaches it.
TEST(LearnSyncWord, WaitsForAFrameThatDoesNotStartInALastByte) {
    std::vector<uint8_t> stream(128, 0);
    PlaceHeader(stream, 7, kLayer3Header);
    PlaceHeader(stream, 51, kLayer3Header);  // 4m+3 again
    PlaceHeader(stream, 90, kLayer3Header);
    Feeder feed(stream);
    BitReaderReset();
    for (size_t offset : {7u, 51u}) {
        ASSERT_EQ(SyncSearch(Reader().SyncWord, Reader().SyncWidth), 1);
        EXPECT_EQ(ReadingPoint(), int64_t(8 * offset + 12));
        LearnSyncWord();
        EXPECT_EQ(Reader().SyncWord, 0xFFF) << "after the header at byte " << offset;
        BitReaderSkip(20);
    }
    ASSERT_EQ(SyncSearch(Reader().SyncWord, Reader().SyncWidth), 1);
    EXPECT_EQ(ReadingPoint(), int64_t(8 * 90 + 12));
    LearnSyncWord();
    EXPECT_EQ(Reader().SyncWord, 0xFFFB);
    EXPECT_EQ(Reader().SyncWidth, 16);
}

struct RoundingCase {
    int bit;       // bit position in word 1 where the search starts
    size_t found;  // stream byte where the header is found
};

class SearchStart : public ::testing::TestWithParam<RoundingCase> {};

// A header at byte 0, then words 1 and 2 all ones, so that a sync word
// starts at every byte from 4 to 10: the byte found is where the search starts.
TEST_P(SearchStart, RoundsToAByteAndStepsBackFromTheLastByte) {
    const RoundingCase& c = GetParam();
    std::vector<uint8_t> stream(32, 0);
    PlaceHeader(stream, 0, kLayer2Header);
    for (size_t i = 4; i < 12; ++i) stream[i] = 0xFF;
    Feeder feed(stream);
    BitReaderReset();
    ASSERT_EQ(SyncSearch(0xFFF, 12), 1);
    ASSERT_EQ(ReadingPoint(), 12);
    BitReaderSkip(20);                // to word 1, bit 0 ...
    if (c.bit) BitReaderSkip(c.bit);  // ... and bit c.bit
    ASSERT_EQ(SyncSearch(0xFFF, 12), 1) << "from bit " << c.bit;
    EXPECT_EQ(ReadingPoint(), int64_t(8 * c.found + 12)) << "from bit " << c.bit;
}

INSTANTIATE_TEST_SUITE_P(Bits, SearchStart,
                         ::testing::Values(RoundingCase{0, 4}, RoundingCase{1, 5}, RoundingCase{8, 5},
                                           RoundingCase{9, 6}, RoundingCase{17, 7}, RoundingCase{24, 7},
                                           RoundingCase{25, 7}, RoundingCase{27, 7}, RoundingCase{31, 7}),
                         [](const ::testing::TestParamInfo<RoundingCase>& info) {
                             return "from_bit_" + std::to_string(info.param.bit);
                         });

// After a frame ending at bit 27, the header that starts at bit 24 of the
// same word is still found.
TEST(SyncSearch, FromBit27FindsTheHeaderInTheLastByteOfThatWord) {
    std::vector<uint8_t> stream(64, 0);
    PlaceHeader(stream, 0, kLayer3Header);
    PlaceHeader(stream, 11, kLayer3Header);  // word 2, bit 24
    PlaceHeader(stream, 40, kLayer3Header);
    Feeder feed(stream);
    BitReaderReset();
    ASSERT_EQ(SyncSearch(0xFFF, 12), 1);
    BitReaderSkip(20);
    BitReaderSkip(32);
    BitReaderSkip(27);  // frame end: word 2, bit 27
    ASSERT_EQ(Reader().word_position, 2);
    ASSERT_EQ(Reader().bit_position, 27);
    ASSERT_EQ(SyncSearch(0xFFF, 12), 1);
    EXPECT_EQ(ReadingPoint(), int64_t(8 * 11 + 12)) << "the search did not start at bit 24 of word 2";
}

struct FalseSyncCase {
    const char* name;
    int32_t sync_word, sync_width;
    size_t found;
};

class FalseSync : public ::testing::TestWithParam<FalseSyncCase> {};

// Frame data holding 0xFFF followed by another ID or layer: the learnt word
// passes it by, the 12-bit word takes it. The protection bit may change from
// frame to frame, so a learnt word takes a header that differs only there.
TEST_P(FalseSync, IsRejectedOnlyByTheLearntWord) {
    const FalseSyncCase& c = GetParam();
    std::vector<uint8_t> stream(96, 0);
    PlaceHeader(stream, 20, 0xFFF39000u);  // ID 0, Layer III
    PlaceHeader(stream, 33, 0xFFFC9000u);  // Layer II with CRC
    PlaceHeader(stream, 60, kLayer2Header);
    Feeder feed(stream);
    BitReaderReset();
    Reader().SyncWord = c.sync_word;
    Reader().SyncWidth = c.sync_width;
    ASSERT_EQ(SyncSearch(c.sync_word, c.sync_width), 1) << c.name;
    EXPECT_EQ(ReadingPoint(), int64_t(8 * c.found + 12)) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Words, FalseSync,
                         ::testing::Values(FalseSyncCase{"12-bit", 0xFFF, 12, 20},
                                           FalseSyncCase{"learnt 0xFFFD", 0xFFFD, 16, 33},
                                           FalseSyncCase{"learnt 0xFFFC", 0xFFFC, 16, 33},
                                           FalseSyncCase{"learnt 0xFFF3", 0xFFF3, 16, 20}),
                         qvrtest::NameField());

// The learnt word also matches when the first bits of the false one do.
TEST(SyncSearch, LearntWordMatchesAllSixteenBits) {
    std::vector<uint8_t> stream(64, 0);
    PlaceHeader(stream, 0, kLayer2Header);
    PlaceHeader(stream, 16, 0xFFFD0000u);  // same 16 bits: taken for a header
    Feeder feed(stream);
    BitReaderReset();
    ASSERT_EQ(SyncSearch(0xFFF, 12), 1);
    LearnSyncWord();
    ASSERT_EQ(Reader().SyncWord, 0xFFFD);
    BitReaderSkip(20);
    ASSERT_EQ(SyncSearch(Reader().SyncWord, Reader().SyncWidth), 1);
    EXPECT_EQ(ReadingPoint(), int64_t(8 * 16 + 12));
    EXPECT_EQ(SyncSearch(Reader().SyncWord, Reader().SyncWidth), 0) << "no third header";
    EXPECT_EQ(Reader().EndOfStream, 1);
}

constexpr uint32_t kFrame417 = 0xFFFD8000u;  // MPEG-1 Layer II, 128 kbit/s, 44.1 kHz: 417 bytes

struct ConfirmCase {
    const char* name;
    std::vector<std::pair<size_t, uint32_t>> headers;  // stream byte, header; the first at byte 0
    size_t stream_size;
    int32_t max_read;  // >0: the stream library delivers at most this per read
    long found;        // where the second search finds a header, -1 none
};

class SyncConfirm : public ::testing::TestWithParam<ConfirmCase> {};

// After the first frame (417 bytes) is partly read, the next search takes a
// header where the frame's length says, or one whose follower a frame length
// on belongs to the same stream, or one the data ends behind. Whatever the
// look ahead read, the bits then come in stream order.
TEST_P(SyncConfirm, TakesOnlyHeadersThatFitTheStream) {
    const ConfirmCase& c = GetParam();
    std::vector<uint8_t> stream(c.stream_size, 0x11);
    for (const auto& [at, header] : c.headers) PlaceHeader(stream, at, header);
    Feeder feed(stream, c.max_read);
    BitReaderReset();
    ASSERT_EQ(SyncSearch(0xFFF, 12), 1) << c.name;
    LearnSyncWord();
    BitReaderSkip(20);
    for (int i = 0; i < 4; ++i) BitReaderSkip(25);  // the part of the frame decoding reads
    const int found = SyncSearch(Reader().SyncWord, Reader().SyncWidth);
    if (c.found < 0) {
        EXPECT_EQ(found, 0) << c.name << ": a header was taken";
        return;
    }
    ASSERT_EQ(found, 1) << c.name;
    for (uint64_t pos = 8 * uint64_t(c.found) + 12; pos + 32 <= 8 * stream.size(); pos += 32)
        ASSERT_EQ(BitReaderRead(32), bstest::ReferenceBits(stream, pos, 32)) << c.name << ": at stream bit " << pos;
    EXPECT_EQ(Reader().EndOfStream, 0) << c.name;
}

constexpr uint32_t k48kHz = 0xFFFD9400u;       // kFrame417 at 48 kHz
constexpr uint32_t kForbidden = 0xFFFDF000u;   // bit-rate index 15
constexpr uint32_t kFreeFormat = 0xFFFD0000u;  // bit-rate index 0

INSTANTIATE_TEST_SUITE_P(
    Cases, SyncConfirm,
    ::testing::Values(
        ConfirmCase{"a false sync inside the frame is passed by",
                    {{0, kFrame417}, {200, kFrame417}, {417, kFrame417}, {834, kFrame417}},
                    1300,
                    0,
                    417},
        ConfirmCase{"the next frame where the length says is taken", {{0, kFrame417}, {417, kFrame417}}, 3000, 0, 417},
        ConfirmCase{"after a gap, a header whose follower fits",
                    {{0, kFrame417}, {500, kFrame417}, {917, kFrame417}},
                    3000,
                    0,
                    500},
        ConfirmCase{"after a gap, a frame the data ends with", {{0, kFrame417}, {500, kFrame417}}, 917, 0, 500},
        ConfirmCase{"after a gap, a frame the data ends inside", {{0, kFrame417}, {500, kFrame417}}, 800, 0, -1},
        ConfirmCase{
            "inside the frame before, a frame the data ends inside", {{0, kFrame417}, {300, kFrame417}}, 600, 0, 300},
        ConfirmCase{"after a gap, a lone header with data going on", {{0, kFrame417}, {500, kFrame417}}, 3000, 0, -1},
        ConfirmCase{
            "a follower at another sampling frequency", {{0, kFrame417}, {500, kFrame417}, {917, k48kHz}}, 3000, 0, -1},
        ConfirmCase{"a forbidden bit rate", {{0, kFrame417}, {500, kForbidden}}, 917, 0, -1},
        // A free-format pattern in other data neither passes nor forgets
        // that the chain is lost, so a later frame the data ends inside is
        // passed by too.
        ConfirmCase{"after a gap, free format, then a frame the data ends inside",
                    {{0, kFrame417}, {500, kFreeFormat}, {700, kFrame417}},
                    1000,
                    0,
                    -1},
        ConfirmCase{
            "the follower in the next block", {{0, kFrame417}, {1900, kFrame417}, {2317, kFrame417}}, 6000, 0, 1900},
        ConfirmCase{"the follower in the next block, odd deliveries",
                    {{0, kFrame417}, {1900, kFrame417}, {2317, kFrame417}},
                    6001,
                    1001,
                    1900},
        ConfirmCase{"the follower in the next block, three bytes a read",
                    {{0, kFrame417}, {2030, kFrame417}, {2447, kFrame417}},
                    5003,
                    3,
                    2030},
        ConfirmCase{"a false sync whose follower lies in the next block",
                    {{0, kFrame417}, {1900, kFrame417}, {2600, kFrame417}, {3017, kFrame417}},
                    6000,
                    1001,
                    2600}),
    qvrtest::NameField());

constexpr uint32_t kMpeg25 = 0xFFE32800u;       // MPEG-2.5 Layer III, 16 kbit/s, 8 kHz: 144 bytes
constexpr uint32_t kMpeg25At12k = 0xFFE32400u;  // the same at 12 kHz
constexpr uint32_t kLsf = 0xFFF32800u;          // the low sampling frequencies' Layer III, 16 kbit/s, 16 kHz

struct Mpeg25Case {
    const char* name;
    std::vector<std::pair<size_t, uint32_t>> headers;  // stream byte, header
    long found;                                        // where the first search finds a header, -1 none
    int32_t mpeg25;                                    // the header's extension flag when found
};

class Mpeg25Sync : public ::testing::TestWithParam<Mpeg25Case> {};

// The default 12-bit search takes the 11-bit sync of MPEG-2.5 only with
// version bits 00 and a whole valid Layer III header; one found after
// skipped bytes also wants an MPEG-2.5 header of the same stream after it.
TEST_P(Mpeg25Sync, TakesOnlyWholeValidHeaders) {
    const Mpeg25Case& c = GetParam();
    std::vector<uint8_t> stream(1000, 0x11);
    for (const auto& [at, header] : c.headers) PlaceHeader(stream, at, header);
    Feeder feed(stream);
    BitReaderReset();
    const int found = FrameStart();
    if (c.found < 0) {
        EXPECT_EQ(found, 0) << c.name << ": a header was taken at bit " << ReadingPoint() - 32;
        return;
    }
    ASSERT_EQ(found, 1) << c.name;
    EXPECT_EQ(ReadingPoint(), int64_t(8 * c.found + 32)) << c.name;
    const FrameHeader& h = Decoder.bits.header;
    EXPECT_EQ(h.mpeg25, c.mpeg25) << c.name;
    EXPECT_EQ(h.ID, 0) << c.name;
    EXPECT_EQ(h.layer, 3) << c.name;
    EXPECT_EQ(HeaderSampleRateHz(HeaderTableRow(h), h.sampling_frequency), c.mpeg25 ? 8000 : 16000) << c.name;
    EXPECT_EQ(HeaderBitRateKbps(HeaderTableRow(h), h.layer, h.bitrate_index), 16) << c.name;
    EXPECT_EQ(Reader().SyncWord, c.mpeg25 ? 0xFFE3 : 0xFFF3) << c.name << ": the learnt word";
}

INSTANTIATE_TEST_SUITE_P(
    Headers, Mpeg25Sync,
    ::testing::Values(
        Mpeg25Case{"at the start", {{0, kMpeg25}}, 0, 1},
        Mpeg25Case{"after junk, with a follower", {{100, kMpeg25}, {244, kMpeg25}}, 100, 1},
        Mpeg25Case{"after junk, without a follower", {{100, kMpeg25}}, -1, 0},
        Mpeg25Case{"after junk, an LSF follower", {{100, kMpeg25}, {244, kLsf}}, -1, 0},
        Mpeg25Case{"after junk, a follower at another rate", {{100, kMpeg25}, {244, kMpeg25At12k}}, -1, 0},
        Mpeg25Case{"after junk, a follower of a reserved bit rate", {{100, kMpeg25}, {244, kMpeg25 | 0xF000u}}, -1, 0},
        Mpeg25Case{"after junk, a free-format follower", {{100, kMpeg25}, {244, kMpeg25 & ~0xF000u}}, -1, 0},
        Mpeg25Case{"after junk, a follower of a reserved emphasis", {{100, kMpeg25}, {244, kMpeg25 | 2u}}, -1, 0},
        Mpeg25Case{"Layer II", {{0, 0xFFE52800u}}, -1, 0}, Mpeg25Case{"Layer I", {{0, 0xFFE72800u}}, -1, 0},
        Mpeg25Case{"the reserved layer", {{0, 0xFFE12800u}}, -1, 0},
        Mpeg25Case{"the reserved version", {{0, 0xFFEB2800u}}, -1, 0},
        Mpeg25Case{"free format", {{0, 0xFFE30800u}}, -1, 0},
        Mpeg25Case{"a forbidden bit rate", {{0, 0xFFE3F800u}}, -1, 0},
        Mpeg25Case{"a reserved sampling frequency", {{0, 0xFFE32C00u}}, -1, 0},
        Mpeg25Case{"a reserved emphasis", {{0, 0xFFE32802u}}, -1, 0},
        Mpeg25Case{"an LSF header after a refused one", {{0, 0xFFE52800u}, {40, kLsf}, {112, kLsf}}, 40, 0},
        Mpeg25Case{"an LSF header at the start", {{0, kLsf}}, 0, 0}),
    qvrtest::NameField());

// Once a word of another version is learnt, MPEG-2.5 frames are not taken,
// as frames of another ID or layer are not: the search keeps to its stream.
TEST(SyncSearch, LearntWordPassesMpeg25Frames) {
    std::vector<uint8_t> stream(2000, 0x11);
    PlaceHeader(stream, 0, kFrame417);
    for (size_t at = 600; at + 144 < stream.size(); at += 144) PlaceHeader(stream, at, kMpeg25);
    Feeder feed(stream);
    BitReaderReset();
    ASSERT_EQ(FrameStart(), 1);
    EXPECT_EQ(Reader().SyncWord, 0xFFFD);
    EXPECT_EQ(FrameStart(), 0) << "taken at bit " << ReadingPoint() - 32;
}

TEST(SyncSearch, ReturnsZeroWithoutASyncWord) {
    std::vector<uint8_t> stream(3000, 0x7F);
    Feeder feed(stream);
    BitReaderReset();
    EXPECT_EQ(SyncSearch(0xFFF, 12), 0);
    EXPECT_EQ(Reader().EndOfStream, 1);
}

}  // namespace
