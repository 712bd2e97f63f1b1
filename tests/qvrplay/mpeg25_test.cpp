// SPDX-License-Identifier: MIT
// MPEG-2.5 files (lame at 8, 11.025 and 12 kHz) through the player beside
// mpg123: the same sample count and samples within the bounds of the low
// sampling frequencies, in both synthesis forms; playback, --info and -s.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/case_names.h"
#include "support/qvrplay_runner.h"
#include "support/test_support.h"

namespace {

using qvrtest::PlayerRun;
using qvrtest::Q;

struct RateCase {
    const char* name;
    int rate;
    int channels;
    const char* lame_args;
};

void PrintTo(const RateCase& c, std::ostream* os) { *os << c.name; }

// A 3-second input (pink noise and a sweep, so that blocks switch) and
// lame's file of it at the rate asked.
std::string Encode(const std::string& dir, const RateCase& c) {
    const std::string wav = dir + "/in.wav";
    const std::string mp3 = dir + "/in.mp3";
    const std::string synth = c.channels == 2 ? "synth 3 pinknoise sine 100-5000" : "synth 3 sine 100-5000";
    char khz[16];
    std::snprintf(khz, sizeof khz, "%g", c.rate / 1000.0);
    if (qvrtest::Run("sox -n -r 44100 -c " + std::to_string(c.channels) + " -b 16 " + Q(wav) + " " + synth +
                     " tremolo 3 60 gain -3 2>/dev/null") != 0 ||
        qvrtest::Run(std::string("lame --quiet --resample ") + khz + " " + c.lame_args + " " + Q(wav) + " " + Q(mp3)) !=
            0)
        return "";
    return mp3;
}

class Mpeg25Conversions : public ::testing::TestWithParam<RateCase> {};

// -w in the float form (the conversions' default) and in the MMX form,
// against mpg123's gapless decode: every sample there, at the stream's rate
// and channels, and the differences of the low sampling frequencies (the
// 16 and 22.05 kHz rows hold the same bounds for comparison).
TEST_P(Mpeg25Conversions, MatchMpg123InLengthAndSamples) {
    QVR_REQUIRE_TOOL("lame");
    QVR_REQUIRE_TOOL("mpg123");
    QVR_REQUIRE_TOOL("sox");
    const RateCase& c = GetParam();
    const std::string dir = qvrtest::TempDir();
    const std::string mp3 = Encode(dir, c);
    ASSERT_FALSE(mp3.empty()) << c.name << ": sox or lame failed";
    ASSERT_EQ(qvrtest::Run("mpg123 -q -s " + Q(mp3) + " > " + Q(dir + "/ref.raw")), 0) << c.name;
    const std::vector<int16_t> ref = qvrtest::ReadPcm16(dir + "/ref.raw");
    ASSERT_FALSE(ref.empty()) << c.name << ": mpg123 gave nothing";
    struct Form {
        const char* name;
        const char* args;
        double rms;
        int max;
    };
    for (const Form& form : {Form{"float", "", 2.0, 8}, Form{"mmx", "--cpu mmx ", 4.0, 64}}) {
        const std::string out = dir + "/" + form.name + ".wav";
        const PlayerRun run = qvrtest::RunPlayer(std::string("-q ") + form.args + "-w " + Q(out) + " " + Q(mp3));
        ASSERT_EQ(run.status, 0) << c.name << " " << form.name << ": " << run.err;
        EXPECT_EQ(run.err, "") << c.name << " " << form.name;
        const qvrtest::Wav w = qvrtest::ReadWav(out);
        ASSERT_EQ(w.rate, uint32_t(c.rate)) << c.name << " " << form.name;
        ASSERT_EQ(w.channels, c.channels) << c.name << " " << form.name;
        EXPECT_EQ(w.pcm.size(), ref.size()) << c.name << " " << form.name << ": samples beside mpg123's";
        const qvrtest::PcmDiff d = qvrtest::ComparePcm(ref, w.pcm);
        std::printf("| %-14s | %-5s | %6zu sample frames (mpg123 %6zu) | RMS %6.3f | max %3d |\n", c.name, form.name,
                    w.Frames(), ref.size() / size_t(c.channels), d.rms, d.max);
        EXPECT_LE(d.rms, form.rms) << c.name << " " << form.name << ": first difference at " << d.first_index;
        EXPECT_LE(d.max, form.max) << c.name << " " << form.name << ": first difference at " << d.first_index;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Lame, Mpeg25Conversions,
    ::testing::Values(RateCase{"8k mono", 8000, 1, "-m m -b 16"}, RateCase{"8k stereo", 8000, 2, "-b 24"},
                      RateCase{"11k mono", 11025, 1, "-m m -b 24"}, RateCase{"11k stereo", 11025, 2, "-b 32"},
                      RateCase{"12k mono", 12000, 1, "-m m -b 24"}, RateCase{"12k stereo", 12000, 2, "-b 40"},
                      RateCase{"8k stereo VBR", 8000, 2, "-V 5"}, RateCase{"16k stereo LSF", 16000, 2, "-b 32"},
                      RateCase{"22k mono LSF", 22050, 1, "-m m -b 32"}),
    qvrtest::NameField());

// What --info tells of such a file, playback in both forms, -s giving the
// samples of -w, and a half-rate conversion.
TEST(Mpeg25Player, InfoPlaybackAndStandardOutput) {
    QVR_REQUIRE_TOOL("lame");
    QVR_REQUIRE_TOOL("sox");
    const std::string dir = qvrtest::TempDir();
    // 24 kbit/s leaves room for lame's Info frame: the length is exact.
    const std::string mp3 = Encode(dir, RateCase{"8k mono", 8000, 1, "-m m -b 24"});
    ASSERT_FALSE(mp3.empty());
    const PlayerRun info = qvrtest::RunPlayer("--info " + Q(mp3));
    ASSERT_EQ(info.status, 0) << info.err;
    EXPECT_NE(info.out.find("Layer III, 24 kbit/s, 8000 Hz, single channel, 0:03.00"), std::string::npos) << info.out;
    for (const char* mode : {"", "--full --cpu mmx "}) {
        const PlayerRun played = qvrtest::RunPlayer(std::string("-q -o virtual-fast ") + mode + Q(mp3));
        EXPECT_EQ(played.status, 0) << mode << ": " << played.err;
        EXPECT_EQ(played.err, "") << mode;
    }
    const PlayerRun wav = qvrtest::RunPlayer("-q -w " + Q(dir + "/out.wav") + " " + Q(mp3));
    ASSERT_EQ(wav.status, 0) << wav.err;
    ASSERT_EQ(qvrtest::Run(qvrtest::PlayerPath() + " -q -s " + Q(mp3) + " > " + Q(dir + "/out.raw")), 0);
    const std::vector<int16_t> raw = qvrtest::ReadPcm16(dir + "/out.raw");
    EXPECT_EQ(raw, qvrtest::ReadWav(dir + "/out.wav").pcm);
    EXPECT_EQ(raw.size(), size_t(3 * 8000));
    // Half rate: 4 kHz, every other sample of the full rate's count.
    const PlayerRun half = qvrtest::RunPlayer("-q -2 -w " + Q(dir + "/half.wav") + " " + Q(mp3));
    ASSERT_EQ(half.status, 0) << half.err;
    const qvrtest::Wav h = qvrtest::ReadWav(dir + "/half.wav");
    EXPECT_EQ(h.rate, 4000u);
    EXPECT_EQ(h.pcm.size(), raw.size() / 2);
}

}  // namespace
