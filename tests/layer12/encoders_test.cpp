// SPDX-License-Identifier: MIT
// Files of real encoders (twolame, ffmpeg's mp2, an MPEG-1 system stream)
// against mpg123's decode of the same file, lined up by the best lag.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "interface/decoder_state.h"
#include "interface/entry_points.h"
#include "interface/stream_lib.h"
#include "frame/decode_routines.h"
#include "bitstream/frame_header.h"
#include "support/global_stages.h"
#include "layer12_fixtures.h"
#include "qvrsys.h"

namespace {

constexpr double kMaxRms = 2.0;
constexpr int kMaxDiff = 8;

struct EncoderCase {
    const char* name;
    int rate;
    int channels;  // of the source
    const char* options;
    int table;  // allocation table the frames choose: 0..3 Tables 3-B.2a..d, 4 LSF
};

// Every mode, both rate families, with and without CRC words and padding,
// and each of the five allocation tables.
const EncoderCase kTwolameCases[] = {
    {"44k_stereo_192_2b", 44100, 2, "-b 192 -m s", 1},
    {"44k_joint_128_crc_2a", 44100, 2, "-b 128 -m j -p", 0},
    {"44k_dual_256_padding", 44100, 2, "-b 256 -m d -d", 1},
    {"44k_mono_48_2c_padding", 44100, 1, "-b 48 -m m -d", 2},
    {"48k_stereo_384_crc", 48000, 2, "-b 384 -m s -p", 0},
    {"48k_mono_64_2a", 48000, 1, "-b 64 -m m", 0},
    {"32k_stereo_64_2d", 32000, 2, "-b 64 -m s", 3},
    {"32k_joint_160_crc", 32000, 2, "-b 160 -m j -p", 0},
    {"16k_stereo_64", 16000, 2, "-b 64 -m s", 4},
    {"22k_joint_96_crc_padding", 22050, 2, "-b 96 -m j -p -d", 4},
    {"24k_mono_48", 24000, 1, "-b 48 -m m", 4},
    {"24k_dual_128_crc", 24000, 2, "-b 128 -m d -p", 4},
};

void ExpectCloseToMpg123(const std::string& name, const std::string& path, const qvrtest::DecodeResult& ours) {
    const std::vector<int16_t> reference = l12test::Mpg123Decode(path);
    ASSERT_FALSE(reference.empty()) << name << ": mpg123 gave nothing";
    ASSERT_GT(ours.pcm.size(), 0u) << name << ": decoded nothing";
    // The lag is found on the first part (up to two frames either way), the
    // comparison runs over the whole overlap.
    const size_t probe = std::min<size_t>(ours.pcm.size(), 24000);
    const std::vector<int16_t> head(ours.pcm.begin(), ours.pcm.begin() + long(probe));
    const long lag = qvrtest::ComparePcmAligned(head, reference, 1152 * 2 * ours.channels, ours.channels).lag;
    const qvrtest::PcmDiff d = qvrtest::ComparePcm(ours.pcm, reference, lag);
    l12test::PrintDiffRow(name, d);
    EXPECT_GT(d.samples, ours.pcm.size() * 9 / 10) << name << ": too little overlap";
    EXPECT_LE(d.rms, kMaxRms) << name << " (first difference at sample " << d.first_index << ", lag " << d.lag << ")";
    EXPECT_LE(d.max, kMaxDiff) << name << " (first difference at sample " << d.first_index << ", lag " << d.lag << ")";
}

class TwolameFiles : public ::testing::TestWithParam<EncoderCase> {};

TEST_P(TwolameFiles, DecodeLikeMpg123) {
    QVR_REQUIRE_TOOL("twolame");
    QVR_REQUIRE_TOOL("mpg123");
    QVR_REQUIRE_TOOL("ffmpeg");
    const EncoderCase& c = GetParam();
    const std::string path = l12test::Twolame(c.rate, c.channels, c.options);
    ASSERT_FALSE(path.empty()) << c.name << ": twolame failed";
    const auto ours = qvrtest::DecodeFile(path);
    EXPECT_EQ(ours.sample_rate, c.rate) << c.name;
    EXPECT_EQ(qvr::Decoder.bits.params.alloc_table_number, c.table) << c.name;
    ExpectCloseToMpg123(c.name, path, ours);
}

INSTANTIATE_TEST_SUITE_P(Layer12Encoders, TwolameFiles, ::testing::ValuesIn(kTwolameCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FfmpegFiles, Mp2DecodesLikeMpg123) {
    QVR_REQUIRE_TOOL("ffmpeg");
    QVR_REQUIRE_TOOL("mpg123");
    struct Case {
        const char* name;
        int rate, channels;
        const char* bitrate;
    } cases[] = {{"ffmpeg_44k_stereo_224", 44100, 2, "224k"},
                 {"ffmpeg_48k_mono_96", 48000, 1, "96k"},
                 {"ffmpeg_22k_stereo_64", 22050, 2, "64k"}};
    for (const Case& c : cases) {
        const std::string src = l12test::SourceWav(c.rate, c.channels);
        ASSERT_FALSE(src.empty());
        const std::string path = qvrtest::TempDir() + "/" + c.name + ".mp2";
        ASSERT_EQ(
            qvrtest::Run("ffmpeg -nostdin -v error -y -i '" + src + "' -c:a mp2 -b:a " + c.bitrate + " '" + path + "'"),
            0)
            << c.name;
        ExpectCloseToMpg123(c.name, path, qvrtest::DecodeFile(path));
    }
}

// An MPEG-1 system stream read through the real stream library: it finds
// the audio packets, and the decoder takes its sync word from it.
TEST(FfmpegFiles, SystemStreamThroughTheStreamLibrary) {
    QVR_REQUIRE_TOOL("ffmpeg");
    QVR_REQUIRE_TOOL("mpg123");
    using namespace qvr;
    const std::string src = l12test::SourceWav(44100, 2);
    ASSERT_FALSE(src.empty());
    const std::string dir = qvrtest::TempDir();
    const std::string mpg = dir + "/system.mpg";
    const std::string mp2 = dir + "/system.mp2";
    ASSERT_EQ(qvrtest::Run("ffmpeg -nostdin -v error -y -i '" + src + "' -c:a mp2 -b:a 192k -f mpeg '" + mpg + "'"), 0);
    ASSERT_EQ(qvrtest::Run("ffmpeg -nostdin -v error -y -i '" + mpg + "' -c:a copy -f mp2 '" + mp2 + "'"), 0);

    StreamLibBind(StreamLibImport);
    StreamLibInstall(nullptr);
    struct Restore {
        uint8_t mmx = Decoder.shared.routing.MmxPresent;
        ~Restore() {
            qvr::StreamClose();
            qvr::StreamLibBind(nullptr);
            Decoder.shared.routing.MmxPresent = mmx;
        }
    } restore;
    Decoder.shared.routing.MmxPresent = 0;  // the floating-point path, as the harness decodes
    const int32_t handle = AudioOpenStream(mpg.c_str());
    ASSERT_GT(handle, 0) << mpg << ": the stream library did not open it";
    ASSERT_EQ(Decoder.shared.stream.SystemStreamMode, 1) << "not taken as a system stream";
    SetOutputChannels(2);
    Resets();
    DecoderStart();
    qvrtest::DecodeResult ours;
    ours.channels = 2;
    static int16_t buffer[4608];
    for (int calls = 0; calls < 100000; ++calls) {
        Decoder.shared.pcm.PcmBuffer = buffer;
        Decoder.shared.pcm.PcmWritePosition = 0;
        const int taken = DecodeFrameFull();
        ours.pcm.insert(ours.pcm.end(), buffer, buffer + Decoder.shared.pcm.PcmWritePosition);
        if (!taken) break;
    }
    // The demultiplexed audio is the elementary stream, byte for byte.
    const auto elementary = qvrtest::DecodeFile(mp2);
    EXPECT_EQ(ours.pcm, elementary.pcm) << "the system stream decodes unlike its own audio stream";
    ExpectCloseToMpg123("ffmpeg_system_stream", mp2, ours);
}

}  // namespace

namespace {

// Free format is not supported in Layer II: twolame's free-format frames,
// real audio at a bit rate the header does not give, yield no PCM at all
// rather than sound decoded with a table chosen for a rate of 0.
TEST(TwolameFreeFormat, YieldsNoPcm) {
    QVR_REQUIRE_TOOL("twolame");
    const std::string path = l12test::Twolame(44100, 2, "--freeformat -b 200");
    ASSERT_FALSE(path.empty()) << "twolame failed";
    const std::vector<uint8_t> bytes = qvrtest::ReadFile(path);
    ASSERT_GE(bytes.size(), 4u);
    ASSERT_EQ(bytes[2] >> 4, 0) << "not a free-format stream";
    for (qvrtest::Routine r : {qvrtest::Routine::Full, qvrtest::Routine::Half, qvrtest::Routine::Interpolated}) {
        for (int mmx : {0, 1}) {
            qvrtest::DecodeOptions o;
            o.routine = r;
            o.mmx = mmx;
            const qvrtest::DecodeResult d = qvrtest::DecodeBytes(bytes, o);
            EXPECT_GT(d.frames, 10u) << "routine " << int(r) << ", mmx " << mmx << ": the frames are found and skipped";
            EXPECT_TRUE(d.pcm.empty()) << "routine " << int(r) << ", mmx " << mmx << ": " << d.pcm.size() << " samples";
        }
    }
}

}  // namespace
