// The decoder start: the first header of a stream, the rewind that lets the
// first decode routine find it again, and the first headers of the
// conformance streams.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bitstream/frame_header.h"
#include "frame/frame_start.h"
#include "bitstream_fixtures.h"
#include "interface/entry_points.h"
#include "support/test_support.h"

namespace {

using namespace qvr;
using bstest::Feeder;
using bstest::PlaceHeader;
using bstest::Reader;
using bstest::ReadingPoint;

constexpr uint32_t kFirst = 0xFFFD9000u;   // MPEG-1 Layer II, bitrate_index 9
constexpr uint32_t kSecond = 0xFFFDA000u;  // the same with bitrate_index 10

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
    size_t first;        // byte of the first header
    size_t stream_size;
    int32_t learnt;      // SyncWord after the start
    bool found_again;    // the first search after the start finds the first header (else the second)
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
    const size_t second = c.first + 700;
    if (second + 4 <= stream.size()) PlaceHeader(stream, second, kSecond);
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
                      RewindCase{"in the last byte of the first block", 2047, 4000, 0xFFF, false}));

// The flush's restart: the learnt word stays, and the next search reads the
// library afresh from wherever the host has moved it.
TEST(BitReaderRestart, KeepsTheSyncWordAndReadsFromTheNewPosition) {
    std::vector<uint8_t> stream(8000, 0);
    PlaceHeader(stream, 0, kFirst);
    PlaceHeader(stream, 4000, 0xFFF39000u);  // a false header with another ID
    PlaceHeader(stream, 5000, kSecond);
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

struct VectorCase {
    const char* name;
    size_t offset;  // byte of the first header
    int32_t id, layer, rate_hz, mode, kbps, sblimit;
    int32_t sync_word;  // learnt from the first header (0xFFF when it starts at 4m+3)
};

class ConformanceStreams : public ::testing::TestWithParam<VectorCase> {};

// The expected values are the first header's fields (they agree with ffprobe
// and with the streams' README).
TEST_P(ConformanceStreams, GiveLayerRateModeAndBitRate) {
    QVR_REQUIRE_SHARED();
    const VectorCase& c = GetParam();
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

INSTANTIATE_TEST_SUITE_P(
    Vectors, ConformanceStreams,
    ::testing::Values(VectorCase{"M2L3_bitrate_16_all", 0, 0, 3, 16000, 3, 8, 32, 0xFFF3},
                      VectorCase{"M2L3_bitrate_22_all", 0, 0, 3, 22050, 3, 8, 32, 0xFFF3},
                      VectorCase{"M2L3_compl24", 0, 0, 3, 24000, 3, 128, 32, 0xFFF3},
                      VectorCase{"l1-fl1", 0, 1, 1, 32000, 0, 384, 32, 0xFFFE},
                      VectorCase{"l1-fl2", 0, 1, 1, 44100, 1, 384, 32, 0xFFFE},
                      VectorCase{"l1-fl3", 0, 1, 1, 48000, 1, 384, 32, 0xFFFE},
                      VectorCase{"l1-fl4", 0, 1, 1, 32000, 3, 32, 32, 0xFFFF},
                      VectorCase{"l1-fl5", 0, 1, 1, 48000, 2, 448, 32, 0xFFFE},
                      VectorCase{"l1-fl6", 0, 1, 1, 44100, 0, 384, 32, 0xFFFE},
                      VectorCase{"l1-fl7", 0, 1, 1, 44100, 0, 384, 32, 0xFFFE},
                      VectorCase{"l2-fl10", 0, 1, 2, 32000, 0, 192, 30, 0xFFFC},
                      VectorCase{"l2-fl11", 0, 1, 2, 44100, 0, 192, 30, 0xFFFC},
                      VectorCase{"l2-fl12", 0, 1, 2, 48000, 0, 192, 27, 0xFFFC},
                      VectorCase{"l2-fl13", 0, 1, 2, 32000, 3, 32, 12, 0xFFFD},
                      VectorCase{"l2-fl14", 0, 1, 2, 48000, 2, 384, 27, 0xFFFC},
                      VectorCase{"l2-fl15", 0, 1, 2, 48000, 0, 384, 27, 0xFFFC},
                      VectorCase{"l2-test32", 0, 0, 2, 24000, 0, 128, 30, 0xFFF5},
                      VectorCase{"l3-compl", 0, 1, 3, 48000, 3, 64, 32, 0xFFFB},
                      VectorCase{"l3-he_32khz", 0, 1, 3, 32000, 3, 32, 32, 0xFFFB},
                      VectorCase{"l3-he_free", 0, 1, 3, 44100, 0, 0, 32, 0xFFFB},
                      VectorCase{"l3-he_mode", 0, 1, 3, 44100, 3, 128, 32, 0xFFFB},
                      VectorCase{"l3-hecommon", 0, 1, 3, 44100, 0, 128, 32, 0xFFFB},
                      VectorCase{"l3-si", 0, 1, 3, 44100, 3, 64, 32, 0xFFFB},
                      VectorCase{"l3-si_block", 0, 1, 3, 44100, 3, 64, 32, 0xFFFB},
                      VectorCase{"l3-si_huff", 0, 1, 3, 44100, 3, 64, 32, 0xFFFB},
                      VectorCase{"l3-sin1k0db", 215, 1, 3, 44100, 1, 128, 32, 0xFFF}));

}  // namespace
