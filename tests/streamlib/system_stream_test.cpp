// SPDX-License-Identifier: MIT
// System streams: the first MPEG audio stream comes out of the packs and
// PES packets of MPEG-1 system streams and MPEG-2 program streams.
#include "qvrsys.h"
#include "streamlib_fixtures.h"
#include "support/case_names.h"

namespace {

using slt::Lib;

uint32_t SyncOf(const std::vector<uint8_t>& es) { return es.size() >= 2 ? uint32_t(es[0]) << 8 | es[1] : 0; }

class FfmpegSystemStreams : public ::testing::TestWithParam<const char*> {};

// ffmpeg muxed long.mp2 unchanged (-c:a copy): that is what must come out,
// and what ffmpeg's own demuxer takes out.
TEST_P(FfmpegSystemStreams, DeliversTheAudioStreamExactly) {
    SLT_MEDIA(mux, GetParam());
    SLT_MEDIA(mp2, "long.mp2");
    const auto want = qvrtest::ReadFile(mp2);
    ASSERT_EQ(Lib().Classify(mux.c_str(), 0), 2) << GetParam() << ": " << slt::LastError();
    EXPECT_EQ(uint32_t(Lib().Query(QVRSYS_QUERY_SYNC_WORD, 0)), SyncOf(want)) << GetParam();
    EXPECT_EQ(slt::LastError(), "");
    std::vector<uint8_t> got;
    ASSERT_TRUE(slt::Deliver(mux, &got, 2048, nullptr, 0x88888889u)) << GetParam();
    EXPECT_EQ(slt::FirstDifference(got, want), "") << GetParam() << " against long.mp2";

    const std::string ref = slt::ScratchDir() + "/" + GetParam() + ".ffmpeg.mp2";
    ASSERT_EQ(qvrtest::Run("ffmpeg -v error -y -i '" + mux + "' -map 0:a:0 -c copy -f mp2 '" + ref + "'"), 0);
    EXPECT_EQ(slt::FirstDifference(got, qvrtest::ReadFile(ref)), "") << GetParam() << " against ffmpeg's demuxer";
}

INSTANTIATE_TEST_SUITE_P(Muxed, FfmpegSystemStreams, ::testing::Values("ps1.mpg", "av1.mpg", "ps2.vob"),
                         [](const auto& info) { return qvrtest::CaseName(info.param); });

// Whatever the selector says, the contents decide: a system stream opened
// with selector 0 is still demultiplexed.
TEST(SystemStreams, SelectorZeroStillDemultiplexes) {
    SLT_MEDIA(mux, "av1.mpg");
    SLT_MEDIA(mp2, "long.mp2");
    std::vector<uint8_t> got;
    ASSERT_TRUE(slt::Deliver(mux, &got, 4096, nullptr, 0));
    EXPECT_EQ(slt::FirstDifference(got, qvrtest::ReadFile(mp2)), "");
}

TEST(SystemStreams, SyncWordIsZeroForPlainAudio) {
    SLT_MEDIA(mux, "ps1.mpg");
    SLT_MEDIA(mp2, "long.mp2");
    ASSERT_EQ(Lib().Classify(mux.c_str(), 0), 2);
    ASSERT_NE(Lib().Query(QVRSYS_QUERY_SYNC_WORD, 0), 0);
    ASSERT_EQ(Lib().Classify(mp2.c_str(), 0), 0);
    EXPECT_EQ(Lib().Query(QVRSYS_QUERY_SYNC_WORD, 0), 0);
    EXPECT_EQ(Lib().Query(12345, 0), 0);
}

// Hand-made streams: the packet syntax of both standards, in pieces.
struct MuxStyle {
    const char* name;
    bool mpeg2;
    bool headers;  // PTS/DTS, stuffing and STD fields in the PES headers
    bool clutter;  // video, padding, private and system-header packets between
    bool junk;     // bytes that are no start code between packs
    size_t lead;   // bytes of a cut frame before the first header
};

void PrintTo(const MuxStyle& s, std::ostream* os) { *os << s.name; }

std::vector<uint8_t> Pack(bool mpeg2) {
    if (!mpeg2) return {0, 0, 1, 0xBA, 0x21, 0, 1, 0, 1, 0x80, 0x04, 0x23};
    // MPEG-2 pack header with three stuffing bytes.
    return {0, 0, 1, 0xBA, 0x44, 0, 4, 0, 4, 1, 0x01, 0x89, 0xC3, 0xFB, 0xFF, 0xFF, 0xFF};
}

std::vector<uint8_t> Pes(uint8_t id, const std::vector<uint8_t>& payload, bool mpeg2, bool headers, int n) {
    std::vector<uint8_t> h;
    if (mpeg2) {
        if (headers && n % 2 == 0)
            h = {0x81, 0x80, 0x07, 0x21, 0x00, 0x01, 0x00, 0x01, 0xFF, 0xFF};  // PTS and two stuffing bytes
        else
            h = {0x81, 0x00, 0x00};
    } else if (headers) {
        switch (n % 3) {
            case 0: h = {0xFF, 0xFF, 0x40, 0x20, 0x21, 0x00, 0x01, 0x00, 0x01}; break;  // stuffing, STD, PTS
            case 1: h = {0x31, 0, 1, 0, 1, 0x11, 0, 1, 0, 1}; break;                    // PTS and DTS
            default: h = {0x0F}; break;
        }
    } else {
        h = {0x0F};
    }
    size_t length = h.size() + payload.size();
    std::vector<uint8_t> p = {0, 0, 1, id, uint8_t(length >> 8), uint8_t(length)};
    return slt::Concat({p, h, payload});
}

std::vector<uint8_t> Mux(const MuxStyle& s, const std::vector<uint8_t>& es) {
    std::vector<uint8_t> out = Pack(s.mpeg2);
    if (s.clutter) out = slt::Concat({out, {0, 0, 1, 0xBB, 0, 6, 0x80, 0, 1, 0x04, 0xE1, 0xFF}});
    const size_t sizes[] = {700, 33, 1500, 2, 901, 2048};
    size_t at = 0;
    for (int n = 0; at < es.size(); ++n) {
        size_t take = std::min(sizes[n % 6], es.size() - at);
        std::vector<uint8_t> piece(es.begin() + long(at), es.begin() + long(at + take));
        at += take;
        out = slt::Concat({out, Pes(0xC0, piece, s.mpeg2, s.headers, n)});
        if (s.clutter) {
            out = slt::Concat({out, Pes(0xE0, std::vector<uint8_t>(300, 0x47), s.mpeg2, s.headers, n),
                               Pes(0xBD, {0xFF, 0xFB, 0x90, 0x44}, s.mpeg2, false, n),
                               Pes(0xBE, std::vector<uint8_t>(50, 0xFF), false, false, 0)});
        }
        if (s.junk && n % 2) out = slt::Concat({out, {0x12, 0x00, 0x00, 0x00, 0x01, 0x05, 0xFF, 0xFB}});
        if (n % 3 == 2) out = slt::Concat({out, Pack(s.mpeg2)});
    }
    return slt::Concat({out, {0, 0, 1, 0xB9}});
}

const MuxStyle kStyles[] = {
    {"mpeg1_bare", false, false, false, false, 0},
    {"mpeg1_pes_headers", false, true, false, false, 0},
    {"mpeg1_with_other_streams", false, true, true, false, 0},
    {"mpeg1_junk_between_packets", false, false, true, true, 0},
    {"mpeg2_bare", true, false, false, false, 0},
    {"mpeg2_pes_headers_and_stuffing", true, true, true, false, 0},
    {"mpeg2_junk_between_packets", true, true, true, true, 0},
    {"first_packet_starts_mid_frame", false, true, true, false, 150},
};

class HandMadeSystemStreams : public ::testing::TestWithParam<MuxStyle> {};

TEST_P(HandMadeSystemStreams, DeliversTheFramesFromTheFirstHeader) {
    const MuxStyle& s = GetParam();
    const auto frames = slt::SyntheticFrames(25);
    // A cut frame in front: its tail holds no synchronisation word.
    std::vector<uint8_t> es(s.lead, 0x33);
    es = slt::Concat({es, frames});
    const std::string path = slt::WriteScratch(std::string(s.name) + ".mpg", Mux(s, es));
    ASSERT_EQ(Lib().Classify(path.c_str(), 0), 2) << s.name << ": " << slt::LastError();
    EXPECT_EQ(uint32_t(Lib().Query(QVRSYS_QUERY_SYNC_WORD, 0)), 0xFFFBu) << s.name;
    std::vector<uint8_t> got;
    ASSERT_TRUE(slt::Deliver(path, &got, 1000, nullptr, 0x88888889u)) << s.name;
    EXPECT_EQ(slt::FirstDifference(got, frames), "") << s.name;
}

INSTANTIATE_TEST_SUITE_P(Syntax, HandMadeSystemStreams, ::testing::ValuesIn(kStyles),
                         [](const auto& info) { return std::string(info.param.name); });

// Audio packets whose bytes hold no frame: still kind 2, delivered from the
// first byte, and no sync word to offer.
TEST(SystemStreams, AudioWithoutFramesHasNoSyncWord) {
    const std::vector<uint8_t> es(3000, 0x21);
    const std::string path = slt::WriteScratch("noframes.mpg", Mux(kStyles[0], es));
    ASSERT_EQ(Lib().Classify(path.c_str(), 0), 2) << slt::LastError();
    EXPECT_EQ(Lib().Query(QVRSYS_QUERY_SYNC_WORD, 0), 0);
    std::vector<uint8_t> got;
    ASSERT_TRUE(slt::Deliver(path, &got));
    EXPECT_EQ(slt::FirstDifference(got, es), "");
}

// A stream cut anywhere gives a prefix of its audio and never more.
TEST(SystemStreams, CutAnywhereDeliversAPrefix) {
    const auto frames = slt::SyntheticFrames(8);
    const auto whole = Mux(kStyles[5], frames);
    for (size_t cut = 40; cut < whole.size(); cut += 97) {
        std::vector<uint8_t> part(whole.begin(), whole.begin() + long(cut));
        const std::string path = slt::WriteScratch("cut.mpg", part);
        const int32_t kind = Lib().Classify(path.c_str(), 0);
        ASSERT_TRUE(kind == 1 || kind == 2) << "cut at " << cut << ": kind " << kind;
        if (kind != 2) continue;
        std::vector<uint8_t> got;
        ASSERT_TRUE(slt::Deliver(path, &got)) << "cut at " << cut;
        ASSERT_LE(got.size(), frames.size()) << "cut at " << cut;
        EXPECT_EQ(slt::FirstDifference(got, std::vector<uint8_t>(frames.begin(), frames.begin() + long(got.size()))),
                  "")
            << "cut at " << cut;
    }
}

}  // namespace
