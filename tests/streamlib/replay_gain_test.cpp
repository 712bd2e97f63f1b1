// SPDX-License-Identifier: MIT
// ReplayGain fields: the LAME extension's, TXXX and RVA2 frames decoded to
// dB and peaks, nonsense left unknown, and the facts of real files.
#include <cmath>
#include <string>
#include <vector>

#include "qvrsys.h"
#include "replay_gain.h"
#include "streamlib_fixtures.h"
#include "support/case_names.h"

namespace {

using qvr::sys::ReplayGain;

QvrsysFacts Cleared() {
    QvrsysFacts f{};
    qvr::sys::ReplayGainClear(&f);
    return f;
}

struct LameCase {
    const char* name;
    uint8_t radio[2], audiophile[2];
    uint32_t peak;
    float track_db, album_db, track_peak;
};

class LameGain : public ::testing::TestWithParam<LameCase> {};

TEST_P(LameGain, DecodesNameSignAndTenths) {
    const LameCase& c = GetParam();
    uint8_t lame[36] = {'L', 'A', 'M', 'E', '3', '.', '1', '0', '0'};
    for (int i = 0; i < 4; ++i) lame[11 + i] = uint8_t(c.peak >> (24 - 8 * i));
    lame[15] = c.radio[0], lame[16] = c.radio[1], lame[17] = c.audiophile[0], lame[18] = c.audiophile[1];
    const ReplayGain g = qvr::sys::ReplayGainFromLame(lame);
    EXPECT_FLOAT_EQ(g.track_db, c.track_db);
    EXPECT_FLOAT_EQ(g.album_db, c.album_db);
    EXPECT_NEAR(g.track_peak, c.track_peak, 1e-6);
}

// 0x2E27: radio, set automatically, negative, 39 tenths.
INSTANTIATE_TEST_SUITE_P(
    Fields, LameGain,
    ::testing::Values(
        LameCase{"radio_negative", {0x2E, 0x27}, {0, 0}, 0x00400000, -3.9f, QVRSYS_GAIN_UNKNOWN, 0.5f},
        LameCase{"both_positive", {0x2C, 0x0A}, {0x4C, 0x14}, 0, 1.0f, 2.0f, 0},
        LameCase{
            "unset_originator", {0x20, 0x27}, {0x40, 0x01}, 0x00400000, QVRSYS_GAIN_UNKNOWN, QVRSYS_GAIN_UNKNOWN, 0},
        LameCase{"name_swapped", {0x4E, 0x27}, {0x2C, 0x0A}, 0, QVRSYS_GAIN_UNKNOWN, QVRSYS_GAIN_UNKNOWN, 0}),
    [](const auto& info) { return std::string(info.param.name); });

std::vector<uint8_t> Txxx(const std::string& description, const std::string& value) {
    std::vector<uint8_t> b{0};  // Latin-1
    b.insert(b.end(), description.begin(), description.end());
    b.push_back(0);
    b.insert(b.end(), value.begin(), value.end());
    return b;
}

TEST(ReplayGainTags, TxxxFramesFillTheirFieldsAndNonsenseIsIgnored) {
    QvrsysFacts f = Cleared();
    for (const auto& [name, value] : std::vector<std::pair<std::string, std::string>>{
             {"REPLAYGAIN_TRACK_GAIN", "-7.50 dB"},
             {"replaygain_track_peak", "0.912"},
             {"replaygain_album_gain", "+1.25 dB"},
             {"replaygain_album_peak", "nan"},
             {"REPLAYGAIN_TRACK_GAIN", "-99 dB"},  // a second one does not replace the first
             {"something_else", "3"}}) {
        const auto body = Txxx(name, value);
        qvr::sys::ReplayGainFromTxxx(body.data(), body.size(), &f);
    }
    EXPECT_FLOAT_EQ(f.replaygain_track_db, -7.5f);
    EXPECT_FLOAT_EQ(f.replaygain_track_peak, 0.912f);
    EXPECT_FLOAT_EQ(f.replaygain_album_db, 1.25f);
    EXPECT_EQ(f.replaygain_album_peak, 0.0f);

    QvrsysFacts far = Cleared();
    const auto absurd = Txxx("replaygain_track_gain", "-400 dB");
    qvr::sys::ReplayGainFromTxxx(absurd.data(), absurd.size(), &far);
    EXPECT_EQ(far.replaygain_track_db, QVRSYS_GAIN_UNKNOWN);
}

TEST(ReplayGainTags, Rva2TakesTheMasterVolumeOfTrackOrAlbum) {
    // "album", then a front-right channel (ignored) and the master: -3 dB (-1536/512), a 16-bit peak of half scale.
    const std::vector<uint8_t> album{'a', 'l', 'b', 'u', 'm', 0, 2, 0x01, 0x00, 0, 1, 0xFA, 0x00, 16, 0x40, 0x00};
    QvrsysFacts f = Cleared();
    qvr::sys::ReplayGainFromRva2(album.data(), album.size(), &f);
    EXPECT_FLOAT_EQ(f.replaygain_album_db, -3.0f);
    EXPECT_FLOAT_EQ(f.replaygain_album_peak, 0.5f);
    EXPECT_EQ(f.replaygain_track_db, QVRSYS_GAIN_UNKNOWN);
    // A peak that claims more bytes than the frame has stops the reading.
    const std::vector<uint8_t> cut{'t', 'r', 'a', 'c', 'k', 0, 1, 0x02, 0x00, 200};
    QvrsysFacts g = Cleared();
    qvr::sys::ReplayGainFromRva2(cut.data(), cut.size(), &g);
    EXPECT_EQ(g.replaygain_track_db, QVRSYS_GAIN_UNKNOWN);
}

const QvrsysFacts* OpenFacts(const std::string& name) {
    if (slt::Lib().Open(name.c_str(), 0) <= 0) return nullptr;
    return reinterpret_cast<const QvrsysFacts*>(slt::Lib().Query(QVRSYS_QUERY_FACTS, 0));
}

TEST(ReplayGainFacts, ComeFromTheLameExtensionAndFromTagsFirst) {
    SLT_MEDIA(plain, "cbr.mp3");
    if (!qvrtest::HaveTool("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
    // lame measures the track and records it in its extension.
    const QvrsysFacts* f = OpenFacts(plain);
    ASSERT_NE(f, nullptr) << slt::LastError();
    EXPECT_GT(f->replaygain_track_db, -30.0f);
    EXPECT_LT(f->replaygain_track_db, 30.0f);
    EXPECT_EQ(f->replaygain_album_db, QVRSYS_GAIN_UNKNOWN);
    // A tagger's values win over the encoder's.
    const std::string tagged = slt::ScratchDir() + "/rg-tagged.mp3";
    ASSERT_EQ(qvrtest::Run("ffmpeg -v error -y -i " + plain + " -c copy -id3v2_version 4 -metadata " +
                           "REPLAYGAIN_TRACK_GAIN='-7.50 dB' -metadata REPLAYGAIN_TRACK_PEAK=0.5 -metadata " +
                           "REPLAYGAIN_ALBUM_GAIN='-8.25 dB' " + tagged),
              0);
    f = OpenFacts(tagged);
    ASSERT_NE(f, nullptr) << slt::LastError();
    EXPECT_FLOAT_EQ(f->replaygain_track_db, -7.5f);
    EXPECT_FLOAT_EQ(f->replaygain_track_peak, 0.5f);
    EXPECT_FLOAT_EQ(f->replaygain_album_db, -8.25f);
    slt::Lib().Close();
}

}  // namespace
