// SPDX-License-Identifier: MIT
// Whole frames through the decode routines: the CRC word, a change of
// allocation table between frames, and hostile input (garbage, cut frames,
// short reads), which must end in 0 with what was written kept.
#include <gtest/gtest.h>

#include <random>

#include "interface/decoder_state.h"
#include "layer12/layer2_tables.h"
#include "layer12_fixtures.h"

namespace {

using namespace qvr;
using l12test::HeaderFields;
using l12test::PutHeader;
using qvrtest::BitWriter;
using qvrtest::DecodeOptions;
using qvrtest::Routine;

// A Layer II stereo frame at 44.1 kHz with every subband of its table
// allocated at index 1 and scfsi 2; grouped codeword `code` in every granule.
std::vector<uint8_t> Layer2Frame(const HeaderFields& h, int table, uint32_t code, uint32_t crc_word = 0xBEEF) {
    const Layer2AllocTable& t = kLayer2AllocTables[table];
    BitWriter w;
    PutHeader(w, h, crc_word);
    const int nch = h.mode == 3 ? 1 : 2;
    for (int sb = 0; sb < t.sblimit; ++sb)
        for (int ch = 0; ch < nch; ++ch) w.Put(1, t.rows[sb][0].bits);
    for (int sb = 0; sb < t.sblimit; ++sb)
        for (int ch = 0; ch < nch; ++ch) w.Put(2, 2);
    for (int sb = 0; sb < t.sblimit; ++sb)
        for (int ch = 0; ch < nch; ++ch) w.Put(uint32_t(8 + sb % 8 + 3 * ch), 6);
    for (int g = 0; g < 12; ++g)
        for (int sb = 0; sb < t.sblimit; ++sb)
            for (int ch = 0; ch < nch; ++ch) w.Put(code, t.rows[sb][1].bits);
    l12test::PadFrame(w, 0, l12test::FrameBytes(h));
    return w.Bytes();
}

HeaderFields Stereo44(int bitrate_index) {
    HeaderFields h;
    h.sampling_frequency = 0;
    h.bitrate_index = bitrate_index;
    return h;
}

TEST(Layer2Frames, SubbandsBeyondANarrowerTableAreSilent) {
    // 192 kbit/s: 96 per channel, Table 3-B.2b (30 subbands); 128 kbit/s:
    // Table 3-B.2a (27 subbands).
    const auto wide = Layer2Frame(Stereo44(10), 1, 26);
    const auto narrow = Layer2Frame(Stereo44(8), 0, 26);
    DecodeOptions o;
    o.max_frames = 1;
    qvrtest::DecodeBytes(wide, o);
    ASSERT_EQ(Decoder.bits.params.sblimit, 30);
    const Layer12State& l = Decoder.l12;
    for (int ch = 0; ch < 2; ++ch)
        for (int sb = 27; sb < 30; ++sb)
            ASSERT_NE(l.SubbandSamples[ch][2][sb], 0.0f) << "the wide frame fills subband " << sb;
    const auto result = qvrtest::DecodeBytes(l12test::Concat({wide, narrow}));
    ASSERT_EQ(result.frames, 2u);
    ASSERT_EQ(Decoder.bits.params.sblimit, 27);
    for (int ch = 0; ch < 2; ++ch)
        for (int r = 0; r < 3; ++r)
            for (int sb = 27; sb < 32; ++sb)
                EXPECT_EQ(l.SubbandSamples[ch][r][sb], 0.0f) << "channel " << ch << " row " << r << " subband " << sb;
}

TEST(Layer2Frames, CrcWordIsSkippedAndNeverChecked) {
    HeaderFields plain = Stereo44(10);
    HeaderFields protected_header = plain;
    protected_header.crc = true;
    const auto a = qvrtest::DecodeBytes(l12test::Repeat(Layer2Frame(plain, 1, 17), 3));
    const auto b = qvrtest::DecodeBytes(l12test::Repeat(Layer2Frame(protected_header, 1, 17, 0x0000), 3));
    const auto c = qvrtest::DecodeBytes(l12test::Repeat(Layer2Frame(protected_header, 1, 17, 0xFFFF), 3));
    EXPECT_EQ(a.frames, 3u);
    EXPECT_EQ(b.frames, 3u);
    EXPECT_EQ(c.frames, 3u);
    EXPECT_EQ(a.pcm, b.pcm) << "the 16 bits after a protected header are the CRC word, not audio";
    EXPECT_EQ(a.pcm, c.pcm);
    EXPECT_EQ(a.pcm.size(), 3u * 2304);
}

// ---- Hostile input ----------------------------------------------------------

// A real stream to cut: twolame's, else a conformance stream, else made here.
std::vector<uint8_t> SomeLayer2Stream() {
    const std::string tl = l12test::Twolame(48000, 2, "-b 256 -m j");
    if (!tl.empty()) return qvrtest::ReadFile(tl);
    if (!qvrtest::SharedDir().empty()) return qvrtest::ReadFile(qvrtest::VectorPath("l2-fl10.bit"));
    std::vector<uint8_t> s;
    for (uint32_t k = 0; k < 40; ++k) {
        const auto f = Layer2Frame(Stereo44(10), 1, k % 27);
        s.insert(s.end(), f.begin(), f.end());
    }
    return s;
}

struct CutCase {
    const char* name;
    double keep;       // fraction of the stream kept
    int32_t max_read;  // the stream library's largest delivery, 0 none
};

class CutStreams : public ::testing::TestWithParam<CutCase> {};

// Whatever the cut, every routine ends with 0, writes nothing outside its
// advance, and what it gave before the cut is what the whole stream gives.
TEST_P(CutStreams, EndInZeroKeepingWhatWasDecoded) {
    const CutCase& c = GetParam();
    const auto whole = SomeLayer2Stream();
    std::vector<uint8_t> cut(whole.begin(), whole.begin() + long(double(whole.size()) * c.keep));
    for (Routine r : {Routine::Full, Routine::Half, Routine::Interpolated}) {
        for (int mmx : {0, 1}) {
            DecodeOptions o;
            o.routine = r;
            o.mmx = mmx;
            const auto full = qvrtest::DecodeBytes(whole, o);
            o.max_read = c.max_read;
            const l12test::CheckedDecode d = l12test::DecodeChecked(cut, o);
            const std::string what =
                std::string(c.name) + (mmx ? " mmx" : " float") + " routine " + std::to_string(int(r));
            EXPECT_EQ(d.stray, "") << what;
            EXPECT_EQ(d.last_result, 0) << what;
            ASSERT_LE(d.pcm.size(), full.pcm.size()) << what;
            // The frames wholly inside the cut decode as in the whole stream.
            const size_t per_frame = full.advances.empty() ? 0 : size_t(full.advances[0]);
            const size_t whole_frames = d.advances.size() > 1 ? d.advances.size() - 1 : 0;
            for (size_t i = 0; i < whole_frames * per_frame; ++i)
                ASSERT_EQ(d.pcm[i], full.pcm[i]) << what << ": first difference at sample " << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Layer12Mends, CutStreams,
                         ::testing::Values(CutCase{"cut_in_a_frame", 0.51, 0}, CutCase{"cut_near_the_start", 0.03, 0},
                                           CutCase{"short_reads", 0.77, 333}, CutCase{"odd_short_reads", 0.9, 1001},
                                           CutCase{"whole_in_short_reads", 1.0, 517}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HostileInput, GarbageEndsInZeroWithoutStrayWrites) {
    std::mt19937 rng(12345);
    for (int trial = 0; trial < 24; ++trial) {
        std::vector<uint8_t> bytes(2000 + rng() % 9000);
        for (auto& b : bytes) b = uint8_t(rng());
        // Plant sync words of every layer so frames of all kinds are attempted.
        for (size_t at = rng() % 300; at + 4 < bytes.size(); at += 200 + rng() % 700) {
            bytes[at] = 0xFF;
            bytes[at + 1] = uint8_t(0xF0 | (rng() & 0x0F));
        }
        DecodeOptions o;
        o.routine = Routine(trial % 3);
        o.mmx = (trial / 3) % 2;
        o.channel_mode = (trial / 6) % 4;
        o.max_read = trial % 5 == 4 ? int32_t(1 + rng() % 3000) : 0;
        const l12test::CheckedDecode d = l12test::DecodeChecked(bytes, o);
        EXPECT_EQ(d.stray, "") << "trial " << trial;
        EXPECT_EQ(d.last_result, 0) << "trial " << trial;
    }
}

// Real streams with bytes overwritten at random: the frames keep their
// shape but carry nonsense allocations, scale factors and codes.
TEST(HostileInput, CorruptedRealStreamsEndInZeroWithoutStrayWrites) {
    std::vector<std::vector<uint8_t>> streams = {SomeLayer2Stream()};
    if (!qvrtest::SharedDir().empty()) streams.push_back(qvrtest::ReadFile(qvrtest::VectorPath("l1-fl7.bit")));
    std::mt19937 rng(777);
    for (size_t k = 0; k < streams.size(); ++k) {
        for (int trial = 0; trial < 12; ++trial) {
            std::vector<uint8_t> bytes = streams[k];
            const size_t hits = bytes.size() / (trial % 2 ? 50 : 500);
            for (size_t i = 0; i < hits; ++i) bytes[rng() % bytes.size()] = uint8_t(rng());
            DecodeOptions o;
            o.routine = Routine(trial % 3);
            o.mmx = (trial / 3) % 2;
            o.channel_mode = trial % 4;
            const l12test::CheckedDecode d = l12test::DecodeChecked(bytes, o);
            EXPECT_EQ(d.stray, "") << "stream " << k << " trial " << trial;
            EXPECT_EQ(d.last_result, 0) << "stream " << k << " trial " << trial;
            EXPECT_GT(d.advances.size(), 3u) << "stream " << k << " trial " << trial << ": frames still decode";
        }
    }
}

}  // namespace
