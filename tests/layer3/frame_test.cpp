// SPDX-License-Identifier: MIT
// Whole Layer III frames through the bit reader: side information sizes and
// fields, main-data byte counts, the reservoir's NotEnoughMainData path and
// recovery, and its rebase past 4096 bytes.
#include <gtest/gtest.h>

#include "frame_builder.h"
#include "layer3/reservoir.h"
#include "layer3_test_util.h"
#include "support/global_stages.h"

namespace {

using namespace qvr;
using l3test::FrameSpec;

// Checks Layer III frame parsing from the header's byte count up to the main-data reservoir. The
// first two suites test the byte count and the side information alone; the reservoir tests decode
// streams from MakeScaleFactorStream, whose scale factors differ by frame and granule, so that
// ExpectGranule1Pattern can tell from them which bytes were read. Everything goes through the
// global Decoder, so each stream test starts by resetting it, mostly through FrameLoop, and must
// look at the state before the next frame overwrites it.
struct SlotCase {
    const char* name;
    FrameSpec f;
    // Signed, because a bit rate of 0 leaves fewer bytes than the header and side information
    // take.
    int expect;
};

class Layer3MainDataSlots : public ::testing::TestWithParam<SlotCase> {};

TEST_P(Layer3MainDataSlots, CountsTheFramesMainDataBytes) {
    const SlotCase& c = GetParam();
    // No stream is read here: the header fields are written straight into the global state that
    // L3MainDataSlots works from.
    l3test::SetHeader(c.f.id, c.f.sampling_frequency, c.f.mode);
    FrameHeader& h = Decoder.bits.header;
    h.bitrate_index = c.f.bitrate_index;
    h.padding_bit = c.f.padding;
    h.crc_present = c.f.crc;
    EXPECT_EQ(L3MainDataSlots(), c.expect) << c.name;
}

// The arguments are not in the order of FrameSpec's fields: mode comes before padding and crc.
FrameSpec Spec(int id, int bitrate_index, int sf, int mode, int padding, int crc) {
    FrameSpec f;
    f.id = id;
    f.bitrate_index = bitrate_index;
    f.sampling_frequency = sf;
    f.mode = mode;
    f.padding = padding;
    f.crc = crc;
    return f;
}

// At 128 kbit/s and 44100 Hz a frame is 144000 * 128 / 44100 = 417 bytes; less 32 of side
// information and 4 of header leaves 381. Padding adds 1 and the CRC word takes 2. The lower rates
// halve the frame: 64 kbit/s at 22050 Hz gives 417 / 2 = 208, less 17 and 4 is 187. Free format
// gives 0 - 32 - 4 = -36.
INSTANTIATE_TEST_SUITE_P(Frames, Layer3MainDataSlots,
                         ::testing::Values(SlotCase{"stereo128k44", Spec(1, 9, 0, 0, 0, 0), 381},
                                           SlotCase{"stereo128k44_padding", Spec(1, 9, 0, 0, 1, 0), 382},
                                           SlotCase{"stereo128k44_crc", Spec(1, 9, 0, 0, 0, 1), 379},
                                           SlotCase{"mono128k44", Spec(1, 9, 0, 3, 0, 0), 396},
                                           SlotCase{"reserved_rate_as_44k", Spec(1, 9, 3, 0, 0, 0), 381},
                                           SlotCase{"lsf_stereo64k22", Spec(0, 8, 0, 0, 0, 0), 187},
                                           SlotCase{"lsf_mono32k24", Spec(0, 4, 1, 3, 0, 0), 83},
                                           SlotCase{"free_format", Spec(1, 0, 0, 0, 0, 0), -36}),
                         [](const auto& info) { return std::string(info.param.name); });

// An id of 1 is MPEG-1 with two granules, 0 the lower rates with one; mode 3 is mono.
struct SideInfoCase {
    const char* name;
    int id, mode;
    int bytes;  // side information
};

class Layer3SideInfoSize : public ::testing::TestWithParam<SideInfoCase> {};

TEST_P(Layer3SideInfoSize, EndsWhereTheMainDataStarts) {
    const SideInfoCase& c = GetParam();
    FrameSpec f;
    f.id = c.id;
    f.mode = c.mode;
    f.bitrate_index = 8;
    L3SideInfo si = {};
    // The field has 9 bits in MPEG-1 and 8 otherwise, so 300 would not fit the second layout. 300
    // also needs the ninth bit, which proves that it is read.
    si.main_data_begin = c.id ? 300 : 200;
    si.private_bits = 1;
    L3GranuleInfo& a = si.granule[0][0];
    a.part2_3_length = 4000;
    a.big_values = 300;
    a.global_gain = 201;
    // 4 bits in MPEG-1 against 9 in the lower rates; 444 fits only the wider field.
    a.scalefac_compress = c.id ? 11 : 444;
    a.window_switching_flag = 1;
    a.block_type = 2;
    a.table_select[0] = 17;
    a.table_select[1] = 31;
    a.subblock_gain[2] = 5;
    a.scalefac_scale = 1;
    si.granule[1][0] = a;
    si.granule[1][0].block_type = 3;
    si.granule[0][1] = a;
    // The copied block type 2 stays in the struct, but with the flag at 0 the builder does not
    // write it. The reader must therefore come up with 0 by itself.
    si.granule[0][1].window_switching_flag = 0;
    si.granule[0][1].table_select[2] = 9;
    si.granule[0][1].region0_count = 12;
    si.granule[0][1].region1_count = 5;
    si.granule[0][1].preflag = 1;
    qvrtest::BitWriter w;
    l3test::PutHeader(w, f);
    const size_t start = w.BitCount();
    l3test::PutSideInfo(w, f, si);
    // Checks the builder first, so that a wrong size here is not mistaken for an error of the
    // reader.
    ASSERT_EQ(w.BitCount() - start, size_t(8 * c.bytes)) << c.name << ": the builder's size";
    // A marker right behind the side information: it reads back as 0xA55A only if the reader took
    // exactly the right number of bits.
    w.PutBytes({0xA5, 0x5A});
    l3test::FrameLoop loop(w.Bytes());
    ASSERT_TRUE(loop.Start());
    L3ReadSideInfo();
    EXPECT_EQ(BitReaderRead(16), 0xA55Au) << c.name;
    const L3SideInfo& got = Decoder.l3.side_info;
    EXPECT_EQ(got.main_data_begin, si.main_data_begin) << c.name;
    const L3GranuleInfo& g = got.granule[0][0];
    EXPECT_EQ(g.part2_3_length, 4000u);
    EXPECT_EQ(g.big_values, 300u);
    EXPECT_EQ(g.global_gain, 201u);
    EXPECT_EQ(g.scalefac_compress, a.scalefac_compress);
    EXPECT_EQ(g.table_select[1], 31u);
    EXPECT_EQ(g.subblock_gain[2], 5u);
    // With window switching the stream holds no region counts, so the reader has to fill them in:
    // 8 and 12 for short blocks, 7 and 13 for block type 3.
    EXPECT_EQ(g.region0_count, 8u) << "short, not mixed";
    EXPECT_EQ(g.region1_count, 12u);
    EXPECT_EQ(g.scalefac_scale, 1u);
    // Mono frames carry no second channel, and the lower rates below no second granule, so those
    // fields were not written.
    if (c.mode != 3) {
        EXPECT_EQ(got.granule[1][0].region0_count, 7u) << "block type 3";
        EXPECT_EQ(got.granule[1][0].region1_count, 13u);
    }
    if (c.id) {
        const L3GranuleInfo& g1 = got.granule[0][1];
        EXPECT_EQ(g1.block_type, 0u);
        EXPECT_EQ(g1.table_select[2], 9u);
        EXPECT_EQ(g1.region0_count, 12u);
        EXPECT_EQ(g1.region1_count, 5u);
        EXPECT_EQ(g1.preflag, 1u);
    }
}

// An MPEG-1 granule takes 59 bits with or without window switching, one at the lower rates 63.
// MPEG-1 mono is 9 + 5 + 4 + 2 * 59 = 136 bits, or 17 bytes; lower-rate mono is 8 + 1 + 63 = 72
// bits, or 9 bytes.
INSTANTIATE_TEST_SUITE_P(Layouts, Layer3SideInfoSize,
                         ::testing::Values(SideInfoCase{"mpeg1_mono", 1, 3, 17}, SideInfoCase{"mpeg1_stereo", 1, 0, 32},
                                           SideInfoCase{"lsf_mono", 0, 3, 9}, SideInfoCase{"lsf_stereo", 0, 1, 17}),
                         [](const auto& info) { return std::string(info.param.name); });

// A mono 128 kbit/s frame sequence whose granules hold only scale factors
// (slen 4/3, a pattern per frame and granule) followed by all-one bits, which
// decode as zero quadruples of one bit each. Frame k's main data starts at
// start[k] in the concatenated main data.
struct ScaleFactorStream {
    std::vector<uint8_t> bytes;
    // Negative for a first frame that points before the start of the stream.
    std::vector<int> start;
    // The modulus keeps values within 4 bits for bands 0 to 10 and 3 bits after that. Frame 1,
    // granule 1 gives 8 for band 0 and 19 % 8 = 3 for band 11.
    static int Pattern(int frame, int gr, int band) { return (frame * 3 + gr * 5 + band) % (band < 11 ? 16 : 8); }
};

// Lays out all main data as one run of bytes first, then cuts it into frame-sized slices behind
// the headers. A nonzero first_part23 changes only the length that frame 0 claims, not its data.
ScaleFactorStream MakeScaleFactorStream(int frames, int first_mdb, int mdb, uint32_t first_part23 = 0) {
    FrameSpec f;
    const int slots = l3test::MainDataBytes(f);
    constexpr int kPart23 = 1200;  // bits per granule: 150 bytes
    std::vector<uint8_t> main(size_t(slots) * size_t(frames), 0);
    ScaleFactorStream s;
    for (int k = 0; k < frames; ++k) {
        const int begin = k == 0 ? first_mdb : mdb;
        // Each frame has 396 main-data bytes, so with mdb = 96 frame 1 starts at 396 - 96 = 300,
        // just behind the 300 bytes of frame 0.
        const int start = slots * k - begin;
        s.start.push_back(start);
        // There is no room for this frame's data, and the decoder is expected to skip it.
        if (start < 0) continue;
        qvrtest::BitWriter g;
        for (int gr = 0; gr < 2; ++gr) {
            for (int b = 0; b < 21; ++b) g.Put(uint32_t(ScaleFactorStream::Pattern(k, gr, b)), b < 11 ? 4 : 3);
            // The scale factors take 11 * 4 + 10 * 3 = 74 bits; ones fill the rest of the granule.
            for (int i = 74; i < kPart23; ++i) g.Put(1, 1);
        }
        std::copy(g.Bytes().begin(), g.Bytes().end(), main.begin() + start);
    }
    qvrtest::BitWriter w;
    for (int k = 0; k < frames; ++k) {
        L3SideInfo si = {};
        si.main_data_begin = uint32_t(k == 0 ? first_mdb : mdb);
        for (int gr = 0; gr < 2; ++gr) {
            L3GranuleInfo& g = si.granule[0][gr];
            g.part2_3_length = k == 0 && first_part23 ? first_part23 : kPart23;
            g.scalefac_compress = 15;
            g.global_gain = 100;
        }
        // The slice follows the frame's place in the stream, not its own data, which may begin in
        // the slice before.
        l3test::PutFrame(w, f, si, std::vector<uint8_t>(main.begin() + slots * k, main.begin() + slots * (k + 1)));
    }
    s.bytes = w.Bytes();
    return s;
}

// The scale factors are kept per channel, so after a frame they are those of granule 1, which are
// right only if granule 0 ended in the right place. A failed assertion leaves this helper but not
// the calling test.
void ExpectGranule1Pattern(int frame) {
    for (int b = 0; b < 21; ++b)
        ASSERT_EQ(Decoder.l3.scalefac[0].l[b], ScaleFactorStream::Pattern(frame, 1, b))
            << "frame " << frame << " band " << b << ": main data read from the wrong place";
}

TEST(Layer3Reservoir, NotEnoughMainDataThenRecovery) {
    // Frame 0 points 200 bytes before anything stored; frame 1 100 bytes into frame 0's bytes.
    const ScaleFactorStream s = MakeScaleFactorStream(3, 200, 100);
    l3test::FrameLoop loop(s.bytes);
    // A result of 1 means the frame was consumed, with or without output; -1 would mean that no
    // frame was found.
    EXPECT_EQ(loop.Decode(), 1) << "frame 0 is taken";
    EXPECT_EQ(Decoder.shared.pcm.PcmWritePosition, 0) << "frame 0 yields no PCM";
    EXPECT_EQ(loop.Decode(), 1);
    // Two granules of 576 mono samples. Decode sets the position back to 0 each time, so this
    // counts one frame.
    EXPECT_EQ(Decoder.shared.pcm.PcmWritePosition, 1152) << "frame 1 decodes";
    ExpectGranule1Pattern(1);
    EXPECT_EQ(loop.Decode(), 1);
    EXPECT_EQ(Decoder.shared.pcm.PcmWritePosition, 1152);
    ExpectGranule1Pattern(2);
}

TEST(Layer3Reservoir, RebasesPast4096BytesWithoutLosingItsPlace) {
    // 40 frames hold 15840 bytes, which pass 4096 three times, hence the count expected at the
    // end.
    const ScaleFactorStream s = MakeScaleFactorStream(40, 0, 96);  // 40 * 396 bytes
    l3test::FrameLoop loop(s.bytes);
    int rebases = 0;
    int32_t last_index = 0;
    for (int k = 0; k < 40; ++k) {
        ASSERT_EQ(loop.Decode(), 1) << "frame " << k;
        ASSERT_EQ(Decoder.shared.pcm.PcmWritePosition, 1152) << "frame " << k;
        ExpectGranule1Pattern(k);
        const MainDataReservoir& r = Decoder.l3.reservoir;
        // Two records of one position must agree: at byte 10 with 3 bits left, 80 + 8 - 3 = 85
        // bits have been used.
        ASSERT_EQ(r.bit_count, 8 * r.read_byte_index + 8 - r.bits_left) << "frame " << k;
        ASSERT_LT(r.read_byte_index, 4096 + 1000) << "frame " << k;
        // The index drops only when the reservoir is rebased.
        if (r.read_byte_index < last_index) ++rebases;
        last_index = r.read_byte_index;
    }
    EXPECT_GE(rebases, 3);
}

// Frame 0 claims 4095 bits per granule, past all it stored: it reads older
// ring contents, the next frames find their start behind the reader and are
// skipped, and decoding comes back by itself.
TEST(Layer3Reservoir, Part23PastTheStoredBytesRecovers) {
    // Two granules of 4095 bits move the reader about 1024 bytes on, past the starts of frame 1 at
    // 300 and frame 2 at 696.
    const ScaleFactorStream s = MakeScaleFactorStream(8, 0, 96, 4095);
    l3test::FrameLoop loop(s.bytes);
    std::vector<int32_t> written;
    for (int k = 0; k < 8; ++k) {
        ASSERT_EQ(loop.Decode(), 1) << "frame " << k;
        // Only recorded here, since the frames between the second and the last are free to decode
        // or be skipped.
        written.push_back(Decoder.shared.pcm.PcmWritePosition);
    }
    EXPECT_EQ(written[0], 1152) << "frame 0 decodes what it reads";
    EXPECT_EQ(written[1], 0) << "frame 1 starts behind the reader";
    EXPECT_EQ(written[7], 1152) << "recovered";
    ExpectGranule1Pattern(7);
}

TEST(Layer3Reservoir, StreamEndingInTheSideInformationFails) {
    FrameSpec f;
    qvrtest::BitWriter w;
    l3test::PutHeader(w, f);
    w.Put(0, 20);  // 5 of the 17 bytes
    w.Put(0, 20);
    // FrameLoop is not used because it appends zeros, which would hide the end of the stream.
    qvrtest::ScriptedStream stream;
    stream.data = w.Bytes();
    qvrtest::ScriptedStreamScope scope(stream);
    // Clears what earlier tests left in the global decoder; the scripted stream is already in
    // place by then.
    BitReaderReset();
    L3StateReset();
    ReservoirReset();
    BitReader& r = Decoder.bits.reader;
    ASSERT_TRUE(SyncSearch(r.SyncWord, r.SyncWidth));
    FrameHeaderRead();
    FrameParamsDerive();
    // Taken after the resets and before any decoding, to show that the failed frame stored
    // nothing.
    const uint32_t stored = Decoder.l3.reservoir.write_count;
    // The reader may take several refills to notice the end.
    int result = 1;
    for (int i = 0; i < 4 && result == 1; ++i) result = L3DecodeFrame(qvr::OutputRate::Full);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(Decoder.l3.reservoir.write_count, stored) << "the reservoir is not touched";
}

}  // namespace
