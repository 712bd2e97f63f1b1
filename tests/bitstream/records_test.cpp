// SPDX-License-Identifier: MIT
// The reader and the frame header on records built in the test: each reads
// its own source and writes only the records it is given.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bitstream/bit_reader.h"
#include "bitstream/bitstream_state.h"
#include "bitstream/frame_header.h"
#include "bitstream_fixtures.h"
#include "frame/frame_start.h"
#include "interface/decoder_state.h"

namespace {

using namespace qvr;

// Bytes handed to a reader as its source, at most max_read per read.
struct VectorSource {
    std::vector<uint8_t> bytes;
    size_t at = 0;
    int32_t max_read = 0;

    static int32_t Read(void* context, void* buffer, int32_t n) {
        auto& s = *static_cast<VectorSource*>(context);
        if (s.max_read > 0 && n > s.max_read) n = s.max_read;
        const size_t left = s.bytes.size() - s.at;
        const size_t take = size_t(n) < left ? size_t(n) : left;
        std::memcpy(buffer, s.bytes.data() + s.at, take);
        s.at += take;
        return int32_t(take);
    }
    ByteSource Source() { return {Read, this}; }
};

// What the global record holds, to see that a stage on other records
// leaves it alone.
std::vector<uint8_t> GlobalBits() {
    std::vector<uint8_t> v(sizeof Decoder.bits);
    std::memcpy(v.data(), static_cast<const void*>(&Decoder.bits), v.size());
    return v;
}

struct HeaderCase {
    const char* name;
    uint32_t header;  // the 32 header bits, sync word first
    int32_t id, layer, crc_present, bitrate_index, sampling_frequency, padding_bit, mode, mode_extension, emphasis;
    int32_t nch, sblimit, bound;
};

// Layer I joint stereo, Layer II stereo (Table 3-B.2b) and mono, Layer III
// at a low sampling frequency with CRC and padding.
const HeaderCase kHeaders[] = {
    {"layer1_joint", 0xFFFF9061u, 1, 1, 0, 9, 0, 0, 1, 2, 1, 2, 32, 12},
    {"layer2_stereo", 0xFFFDA000u, 1, 2, 0, 10, 0, 0, 0, 0, 0, 2, 30, 30},
    {"layer2_mono48", 0xFFFD84C0u, 1, 2, 0, 8, 1, 0, 3, 0, 0, 1, 27, 27},
    {"layer3_lsf_crc", 0xFFF25243u, 0, 3, 1, 5, 0, 1, 1, 0, 3, 2, 32, 0},
};

TEST(FrameHeaderRecords, ParsesIntoTheRecordsItIsGiven) {
    for (const HeaderCase& c : kHeaders) {
        VectorSource src;
        for (int i = 3; i >= 0; --i) src.bytes.push_back(uint8_t(c.header >> (8 * i)));
        for (int i = 0; i < 64; ++i) src.bytes.push_back(uint8_t(0x5A + i));
        const std::vector<uint8_t> before = GlobalBits();
        auto bits = std::make_unique<BitstreamState>();
        BitReaderReset(bits->reader, src.Source());
        ASSERT_TRUE(FrameStart(bits->reader, bits->header, bits->params)) << c.name;
        const FrameHeader& h = bits->header;
        EXPECT_EQ(h.ID, c.id) << c.name;
        EXPECT_EQ(h.layer, c.layer) << c.name;
        EXPECT_EQ(h.crc_present, c.crc_present) << c.name;
        EXPECT_EQ(h.bitrate_index, c.bitrate_index) << c.name;
        EXPECT_EQ(h.sampling_frequency, c.sampling_frequency) << c.name;
        EXPECT_EQ(h.padding_bit, c.padding_bit) << c.name;
        EXPECT_EQ(h.mode, c.mode) << c.name;
        EXPECT_EQ(h.mode_extension, c.mode_extension) << c.name;
        EXPECT_EQ(h.emphasis, c.emphasis) << c.name;
        EXPECT_EQ(bits->params.nch, c.nch) << c.name;
        EXPECT_EQ(bits->params.sblimit, c.sblimit) << c.name;
        EXPECT_EQ(bits->params.bound, c.bound) << c.name;
        EXPECT_EQ(bits->reader.SyncWidth, 16) << c.name << ": the word learnt from this header";
        EXPECT_EQ(BitReaderRead(bits->reader, 8), 0x5Au) << c.name << ": the byte after the header";
        EXPECT_TRUE(GlobalBits() == before) << c.name << ": the global record was written";
    }
}

// Two readers on two sources, read in turns across refills of their rings
// and sync searches that look ahead: each gives its own stream's bits.
TEST(BitReaderRecords, TwoReadersKeepTheirOwnPlaces) {
    VectorSource a, b;
    uint32_t seed = 99;
    for (int i = 0; i < 9000; ++i) {
        seed = seed * 1664525u + 1013904223u;
        a.bytes.push_back(uint8_t(seed >> 24));
        b.bytes.push_back(uint8_t(seed >> 16));
    }
    a.max_read = 700;  // refills that take several reads
    auto ra = std::make_unique<BitReader>();
    auto rb = std::make_unique<BitReader>();
    BitReaderReset(*ra, a.Source());
    BitReaderReset(*rb, b.Source());
    for (BitReader* r : {ra.get(), rb.get()}) {
        BitReaderRefill(*r);
        r->ring_filled = 1;
        BitReaderReloadWindow(*r);
    }
    uint64_t pos = 0;
    for (int step = 0; pos + 32 <= 8 * 9000; ++step) {
        const int n = 1 + step % 32;
        ASSERT_EQ(BitReaderRead(*ra, n), bstest::ReferenceBits(a.bytes, pos, n)) << "reader a at bit " << pos;
        ASSERT_EQ(BitReaderRead(*rb, n), bstest::ReferenceBits(b.bytes, pos, n)) << "reader b at bit " << pos;
        pos += uint64_t(n);
    }
}

}  // namespace
