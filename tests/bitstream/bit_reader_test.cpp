// SPDX-License-Identifier: MIT
// The reader over the input ring: reads of every width against a reference,
// refills with short and odd-sized deliveries, and the end of the stream.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bitstream/bit_reader.h"
#include "bitstream_fixtures.h"
#include "support/case_names.h"
#include "support/global_stages.h"

namespace {

using namespace qvr;
using bstest::Feeder;
using bstest::Reader;
using bstest::ReferenceBits;
using bstest::StartReading;

std::vector<uint8_t> NoiseBytes(size_t n, uint32_t seed) {
    std::vector<uint8_t> v(n);
    for (auto& b : v) {
        seed = seed * 1664525u + 1013904223u;
        b = uint8_t(seed >> 24);
    }
    return v;
}

uint32_t ReadWidth(int n) {
    switch (n) {
        case 1: return BitReaderReadBit();
        case 2: return BitReaderRead2();
        case 4: return BitReaderRead4();
        case 6: return BitReaderRead6();
        default: return BitReaderRead(n);
    }
}

void ExpectReaderInBounds(const std::string& what) {
    const BitReader& r = Reader();
    EXPECT_GE(r.word_position, 0) << what;
    EXPECT_LT(r.word_position, BitReader::kRingWords) << what;
    EXPECT_GE(r.bit_position, 0) << what;
    EXPECT_LT(r.bit_position, 32) << what;
    EXPECT_LE(r.ring_size, BitReader::kRingWords) << what;
}

struct DeliveryCase {
    size_t length;     // stream bytes
    int32_t max_read;  // 0: every request filled
};

std::string Name(const DeliveryCase& c) {
    return std::to_string(c.length) + " bytes, max_read " + std::to_string(c.max_read);
}

class Deliveries : public ::testing::TestWithParam<DeliveryCase> {};

// Every bit of the stream, in every width and through the fixed forms,
// whatever sizes the library delivers; the bytes of a partial last word are
// read, and what follows the stream is zeros and EndOfStream.
TEST_P(Deliveries, GiveTheStreamBitsAndThenTheEnd) {
    const DeliveryCase& c = GetParam();
    const std::vector<uint8_t> bytes = NoiseBytes(c.length, uint32_t(c.length * 31 + c.max_read));
    Feeder feed(bytes, c.max_read);
    StartReading();

    const uint64_t total = 8 * uint64_t(c.length);
    uint64_t pos = 0;
    for (int i = 0; total - pos >= 32; ++i) {
        const int n = 1 + (i * 7) % 32;
        const uint32_t expected = ReferenceBits(bytes, pos, n);
        ASSERT_EQ(BitReaderPeek(n), expected) << Name(c) << ": peek of " << n << " at bit " << pos;
        ASSERT_EQ(ReadWidth(n), expected) << Name(c) << ": read of " << n << " at bit " << pos;
        pos += uint64_t(n);
        ASSERT_EQ(Reader().EndOfStream, 0) << Name(c) << ": end of stream at bit " << pos;
    }
    const int rest = int(total - pos);
    if (rest > 0) {
        ASSERT_EQ(BitReaderRead(rest), ReferenceBits(bytes, pos, rest)) << Name(c) << ": last " << rest << " bits";
    }
    EXPECT_EQ(Reader().EndOfStream, 0) << Name(c) << ": the stream's own bits raised EndOfStream";

    EXPECT_EQ(BitReaderRead(32), 0u) << Name(c) << ": bits after the stream";
    EXPECT_EQ(Reader().EndOfStream, 1) << Name(c) << ": 32 bits past the end";
    for (int i = 0; i < 1500; ++i) ASSERT_EQ(BitReaderRead(32), 0u) << Name(c) << ": word " << i << " past the end";
    ExpectReaderInBounds(Name(c));
    EXPECT_EQ(SyncSearch(0xFFF, 12), 0) << Name(c);
}

// Block copies mixed with reads give the stream's bytes in order, leave the
// reader where reads of 8 bits would (the reads after them agree), refuse a
// reading point inside a byte, and end with the same end of the stream.
TEST_P(Deliveries, CopiesGiveTheBytesOfReadsOf8) {
    const DeliveryCase& c = GetParam();
    const std::vector<uint8_t> bytes = NoiseBytes(c.length, uint32_t(c.length * 17 + c.max_read));
    Feeder feed(bytes, c.max_read);
    StartReading();

    size_t at = 0;
    for (int i = 0; at < c.length; ++i) {
        if (i % 3 == 2) {
            // A read of 4 + 4 bits between copies, with a refused copy inside the byte.
            ASSERT_EQ(BitReaderRead(4), uint32_t(bytes[at] >> 4)) << Name(c) << ": high half of byte " << at;
            uint8_t unused = 0;
            ASSERT_EQ(BitReaderCopyBytes(&unused, 1), 0) << Name(c) << ": copy inside byte " << at;
            ASSERT_EQ(BitReaderRead(4), uint32_t(bytes[at] & 15)) << Name(c) << ": low half of byte " << at;
            ++at;
            continue;
        }
        const int32_t want = int32_t(std::min<size_t>(c.length - at, size_t(1 + (i * 37) % 700)));
        std::vector<uint8_t> got(size_t(want), 0);
        int32_t done = 0;
        while (done < want) {
            const int32_t n = BitReaderCopyBytes(got.data() + done, want - done);
            ASSERT_GE(n, 0);
            ASSERT_LE(n, want - done);
            if (n == 0) got[size_t(done++)] = uint8_t(BitReaderRead(8));
            done += n;
        }
        for (int32_t k = 0; k < want; ++k)
            ASSERT_EQ(got[size_t(k)], bytes[at + size_t(k)]) << Name(c) << ": byte " << at + size_t(k);
        at += size_t(want);
        ASSERT_EQ(Reader().EndOfStream, 0) << Name(c) << ": end of stream at byte " << at;
        ExpectReaderInBounds(Name(c));
    }
    EXPECT_EQ(BitReaderRead(32), 0u) << Name(c) << ": bits after the stream";
    EXPECT_EQ(Reader().EndOfStream, 1) << Name(c) << ": 32 bits past the end";
    uint8_t after[64];
    EXPECT_EQ(BitReaderCopyBytes(after, 64), 0) << Name(c) << ": a copy past the end";
}

std::vector<DeliveryCase> DeliveryCases() {
    std::vector<DeliveryCase> cases;
    for (size_t length : {1u, 3u, 4u, 2047u, 2048u, 2049u, 5000u, 3u * 2048u + 2u})
        for (int32_t max_read : {0, 1, 3, 1000, 1001, 2047, 4096}) cases.push_back({length, max_read});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Lengths, Deliveries, ::testing::ValuesIn(DeliveryCases()),
                         [](const ::testing::TestParamInfo<DeliveryCase>& info) {
                             return std::to_string(info.param.length) + "_bytes_reads_of_" +
                                    (info.param.max_read ? std::to_string(info.param.max_read) : std::string("any"));
                         });

struct WindowCase {
    int skip;           // bits consumed before the read
    int n;              // width read
    uint32_t expected;  // from 01 23 45 67 89 AB CD EF 10 32 ...
    int32_t word_after, bit_after;
};

class WindowReads : public ::testing::TestWithParam<WindowCase> {};

TEST_P(WindowReads, TakeBitsAcrossTheWordBoundary) {
    const WindowCase& c = GetParam();
    Feeder feed({0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF, 0x10, 0x32, 0x54, 0x76});
    StartReading();
    if (c.skip) BitReaderSkip(c.skip);
    EXPECT_EQ(BitReaderRead(c.n), c.expected) << "skip " << c.skip << ", read " << c.n;
    EXPECT_EQ(Reader().word_position, c.word_after) << "skip " << c.skip << ", read " << c.n;
    EXPECT_EQ(Reader().bit_position, c.bit_after) << "skip " << c.skip << ", read " << c.n;
}

INSTANTIATE_TEST_SUITE_P(Cases, WindowReads,
                         ::testing::Values(WindowCase{0, 32, 0x01234567u, 1, 0},  // the whole window, next word
                                           WindowCase{4, 32, 0x12345678u, 1, 4}, WindowCase{31, 32, 0xC4D5E6F7u, 1, 31},
                                           WindowCase{28, 8, 0x78u, 1, 4}, WindowCase{32, 32, 0x89ABCDEFu, 2, 0},
                                           WindowCase{0, 12, 0x012u, 0, 12}, WindowCase{20, 12, 0x567u, 1, 0}),
                         [](const ::testing::TestParamInfo<WindowCase>& info) {
                             return "skip_" + std::to_string(info.param.skip) + "_read_" + std::to_string(info.param.n);
                         });

// Bytes of a short last block are followed by zeros, not by the words the
// ring still holds from the block before: no header is found in them.
TEST(EndOfStream, StaleWordsOfTheBlockBeforeAreNotRead) {
    std::vector<uint8_t> bytes;
    while (bytes.size() < 2048) bytes.insert(bytes.end(), {0xFF, 0xFB, 0x90, 0x00});
    bytes.resize(2048 + 40, 0x00);
    Feeder feed(bytes);
    StartReading();
    for (int i = 0; i < (2048 + 40) / 4; ++i) BitReaderSkip(32);
    EXPECT_EQ(Reader().EndOfStream, 0);
    EXPECT_EQ(SyncSearch(0xFFF, 12), 0) << "a header was found after the end of the stream";
    EXPECT_EQ(Reader().EndOfStream, 1);
}

// A stream of exactly one ring: stepping onto word 511 asks for more and
// finds nothing, but the last word is still read whole before EndOfStream.
TEST(EndOfStream, ExactRingLengthReadsTheLastWordBeforeTheEnd) {
    std::vector<uint8_t> bytes = NoiseBytes(2048, 7);
    Feeder feed(bytes);
    StartReading();
    EXPECT_EQ(feed.script.read_calls, 1);
    for (int i = 0; i < 511; ++i) BitReaderSkip(32);
    EXPECT_EQ(feed.script.read_calls, 2) << "the refill runs on stepping onto the last word";
    EXPECT_EQ(Reader().EndOfStream, 0) << "the last word has not been read yet";
    EXPECT_EQ(BitReaderRead(32), ReferenceBits(bytes, 511 * 32, 32));
    EXPECT_EQ(Reader().EndOfStream, 0) << "no bit past the stream was taken";
    BitReaderSkip(32);
    EXPECT_EQ(Reader().EndOfStream, 1);
    EXPECT_EQ(SyncSearch(0xFFF, 12), 0);
    EXPECT_EQ(feed.script.read_calls, 2) << "the library is not asked again after the end";
}

TEST(EndOfStream, AnEmptyStreamEndsTheFirstSearch) {
    Feeder feed({});
    BitReaderReset();
    EXPECT_EQ(SyncSearch(0xFFF, 12), 0);
    EXPECT_EQ(Reader().EndOfStream, 1);
    EXPECT_EQ(Reader().ring_size, 0);
    for (int i = 0; i < 600; ++i) ASSERT_EQ(BitReaderRead(32), 0u);
    ExpectReaderInBounds("empty stream");
}

TEST(Reset, ClearsTheReaderAndKeepsNothingOfTheStreamBefore) {
    {
        Feeder feed(NoiseBytes(3000, 3), 1001);
        StartReading();
        BitReaderSkip(13);
        for (int i = 0; i < 600; ++i) BitReaderSkip(32);
    }
    BitReaderReset();
    const BitReader& r = Reader();
    EXPECT_EQ(r.word_position, 0);
    EXPECT_EQ(r.bit_position, 0);
    EXPECT_EQ(r.current_word, 0u);
    EXPECT_EQ(r.next_word, 0u);
    EXPECT_EQ(r.ring_filled, 0);
    EXPECT_EQ(r.window_reload, 1);
    EXPECT_EQ(r.ring_size, 512);
    EXPECT_EQ(r.EndOfStream, 0);
    EXPECT_EQ(r.SyncWord, 0xFFF);
    EXPECT_EQ(r.SyncWidth, 12);
    EXPECT_EQ(r.carry_count, 0);
    EXPECT_EQ(r.stream_ended, 0);
}

}  // namespace
