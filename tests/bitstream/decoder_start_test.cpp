// SPDX-License-Identifier: MIT
// The decoder start: the first header of a stream, the rewind that lets the
// first decode routine find it again, and the first headers of the
// conformance streams.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bitstream/frame_header.h"
#include "bitstream_fixtures.h"
#include "interface/entry_points.h"
#include "support/test_support.h"
#include "support/case_names.h"
#include "support/conformance_streams.h"
#include "support/global_stages.h"

namespace {

using namespace qvr;
using bstest::Feeder;
using bstest::PlaceHeader;
using bstest::Reader;
using bstest::ReadingPoint;

constexpr uint32_t kFirst = 0xFFFD9000u;   // MPEG-1 Layer II, bitrate_index 9: 522 bytes at 44.1 kHz
constexpr uint32_t kSecond = 0xFFFDA000u;  // the same with bitrate_index 10: 626 bytes

// Frames of kSecond from `offset` on, each where the one before ends, as
// many as the stream holds.
void PlaceSecondFrames(std::vector<uint8_t>& stream, size_t offset) {
    for (size_t at = offset; at + 4 <= stream.size(); at += 626) PlaceHeader(stream, at, kSecond);
}

TEST(FrameHeaderMakeCurrent, IsDoneByTheStreamEntryPoints) {
    Feeder feed({});
    Decoder.bits.params.alloc_table_number = 2;
    AudioResetStream(0);
    EXPECT_EQ(Decoder.bits.params.header_current, 1);
    EXPECT_EQ(Decoder.bits.params.alloc_table, nullptr);
    EXPECT_EQ(Decoder.bits.params.alloc_table_number, -1);
}

TEST(DecoderStart, WithoutASyncWordKeepsTheHeader) {
    Feeder feed(std::vector<uint8_t>(5000, 0x11));
    AudioResetStream(0);
    Decoder.bits.header = FrameHeader{1, 2, 0, 9, 1, 0, 0, 3, 0, 0, 0, 0};
    DecoderStart();
    EXPECT_EQ(Decoder.bits.header.layer, 2);
    EXPECT_EQ(Decoder.bits.header.bitrate_index, 9);
    EXPECT_EQ(HeaderSampleRate(), 48000);
    EXPECT_EQ(Reader().EndOfStream, 1);
}

struct RewindCase {
    const char* name;
    size_t first;  // byte of the first header
    size_t stream_size;
    int32_t learnt;    // SyncWord after the start
    bool found_again;  // the first search after the start finds the first header (else the second)
};

class Rewind : public ::testing::TestWithParam<RewindCase> {};

// The first header is read; the next search finds it again, as long as it
// lies in the block the ring holds; a header whose reading already moved the
// ring on to the next block is lost and the search goes on to the next one.
TEST_P(Rewind, LetsTheFirstSearchFindTheFirstHeaderAgain) {
    const RewindCase& c = GetParam();
    std::vector<uint8_t> stream(c.stream_size, 0);
    PlaceHeader(stream, c.first, kFirst);
    stream[c.first + 4] = 0xA5;  // a marker after the header
    PlaceSecondFrames(stream, c.first + 522);
    Feeder feed(stream);
    AudioResetStream(0);
    DecoderStart();
    EXPECT_EQ(Decoder.bits.header.bitrate_index, 9) << c.name << ": the first header was not read";
    EXPECT_EQ(Decoder.bits.header.layer, 2) << c.name;
    EXPECT_EQ(Decoder.bits.params.sblimit, 27) << c.name;  // 80 kbit/s per channel at 44.1 kHz
    EXPECT_EQ(Reader().SyncWord, c.learnt) << c.name;
    EXPECT_EQ(ReadingPoint(), 0) << c.name << ": not rewound";
    EXPECT_EQ(Reader().window_reload, 1) << c.name;
    const int calls = feed.script.read_calls;

    ASSERT_EQ(SyncSearch(Reader().SyncWord, Reader().SyncWidth), 1) << c.name;
    EXPECT_EQ(feed.script.read_calls, calls) << c.name << ": the ring was read anew";
    FrameHeaderRead();
    if (c.found_again) {
        EXPECT_EQ(Decoder.bits.header.bitrate_index, 9) << c.name << ": the first header was not found again";
        EXPECT_EQ(BitReaderRead(8), 0xA5u) << c.name << ": the frame after the header";
    } else {
        EXPECT_EQ(Decoder.bits.header.bitrate_index, 10) << c.name << ": expected the second header";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Rewind,
    ::testing::Values(RewindCase{"at byte 0", 0, 4000, 0xFFFD, true},
                      RewindCase{"100 bytes in", 100, 4000, 0xFFFD, true},
                      RewindCase{"100 bytes in a short stream", 100, 110, 0xFFFD, true},
                      RewindCase{"in the last word of a short stream", 12, 17, 0xFFFD, true},
                      RewindCase{"in the last byte of a short stream's word", 11, 16, 0xFFF, true},
                      RewindCase{"whole in the second block", 3000, 6000, 0xFFFD, true},
                      RewindCase{"read onto the last word of the first block", 2040, 4000, 0xFFFD, false},
                      RewindCase{"in the last word of the first block", 2044, 4000, 0xFFFD, false},
                      RewindCase{"sync word in the first block, header in the second", 2046, 4000, 0xFFFD, false},
                      RewindCase{"in the last byte of the first block", 2047, 4000, 0xFFF, false}),
    qvrtest::NameField());

// The flush's restart: the learnt word stays, and the next search reads the
// library afresh from wherever the host has moved it.
TEST(BitReaderRestart, KeepsTheSyncWordAndReadsFromTheNewPosition) {
    std::vector<uint8_t> stream(8000, 0);
    PlaceHeader(stream, 0, kFirst);
    PlaceHeader(stream, 4000, 0xFFF39000u);  // a false header with another ID
    PlaceSecondFrames(stream, 5000);
    Feeder feed(stream);
    AudioResetStream(0);
    DecoderStart();
    ASSERT_EQ(Reader().SyncWord, 0xFFFD);
    const int calls = feed.script.read_calls;
    feed.script.read_pos = 3990;  // the host seeks
    BitReaderRestart();
    EXPECT_EQ(Reader().ring_filled, 0);
    EXPECT_EQ(Reader().SyncWord, 0xFFFD);
    EXPECT_EQ(Reader().SyncWidth, 16);
    ASSERT_EQ(SyncSearch(Reader().SyncWord, Reader().SyncWidth), 1);
    EXPECT_GT(feed.script.read_calls, calls);
    EXPECT_EQ(ReadingPoint(), int64_t(8 * (5000 - 3990) + 12));
    FrameHeaderRead();
    EXPECT_EQ(Decoder.bits.header.bitrate_index, 10);
}

class ConformanceStreams : public ::testing::TestWithParam<qvrtest::ConformanceStream> {};

// The expected values are the first header's fields.
TEST_P(ConformanceStreams, GiveLayerRateModeAndBitRate) {
    QVR_REQUIRE_SHARED();
    const qvrtest::ConformanceStream& c = GetParam();
    const std::vector<uint8_t> bytes = qvrtest::ReadFile(qvrtest::VectorPath(std::string(c.name) + ".bit"));
    if (bytes.empty()) GTEST_SKIP() << c.name << ".bit not found";
    Feeder feed(bytes);
    AudioResetStream(0);
    DecoderStart();
    const FrameHeader& h = Decoder.bits.header;
    EXPECT_EQ(h.ID, c.id) << c.name;
    EXPECT_EQ(h.layer, c.layer) << c.name;
    EXPECT_EQ(HeaderSampleRate(), c.rate_hz) << c.name;
    EXPECT_EQ(h.mode, c.mode) << c.name;
    EXPECT_EQ(HeaderBitRate(), c.kbps) << c.name;
    EXPECT_EQ(AudioGetBitRate(), c.kbps << 10) << c.name;
    EXPECT_EQ(Decoder.bits.params.sblimit, c.sblimit) << c.name;
    EXPECT_EQ(Reader().SyncWord, c.sync_word) << c.name;
    // The first decode routine's search finds the same header again.
    ASSERT_EQ(SyncSearch(Reader().SyncWord, Reader().SyncWidth), 1) << c.name;
    EXPECT_EQ(ReadingPoint(), int64_t(8 * c.offset + 12)) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Vectors, ConformanceStreams, ::testing::ValuesIn(qvrtest::ConformanceStreams()),
                         qvrtest::NameField());

}  // namespace
