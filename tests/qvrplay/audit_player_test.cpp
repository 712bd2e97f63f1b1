// SPDX-License-Identifier: MIT
// qvrplay's options checked against the library's facts (channels, half
// rate, equalizer), the raw dump, the benchmark table, a closed pipe, the
// notice when no sound device opens, and the README's demo on a headless
// machine.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "support/qvrplay_runner.h"
#include "support/test_support.h"

namespace {

using qvrtest::Q;
using Result = qvrtest::PlayerRun;

const std::string kPlayer = qvrtest::PlayerPath();
// An ALSA configuration without any PCM: "default" cannot open.
std::string NoAlsa() { return "ALSA_CONFIG_PATH=" + Q(qvrtest::PlayerFixture("empty.conf")) + " "; }

std::string F(const std::string& name) { return qvrtest::PlayerFixture(name); }
Result Player(const std::string& args, const std::string& env = "") { return qvrtest::RunPlayer(args, env); }

// The checks run before each test, so a missing program or an empty fixture is reported as such
// and not as a wrong conversion.
class AuditPlayer : public ::testing::Test {
protected:
    void SetUp() override {
        QVR_REQUIRE_TOOL("sox");
        QVR_REQUIRE_TOOL("lame");
        QVR_REQUIRE_TOOL("twolame");
        ASSERT_EQ(qvrtest::Run("test -x " + Q(kPlayer)), 0) << "qvrplay is not built";
        ASSERT_EQ(qvrtest::Run("test -s " + Q(F("l2.mp2"))), 0) << "the fixtures could not be made";
    }
};

// The zero defaults are what a file too short to hold a header yields, and they fail the rate and
// channel checks.
struct Wav {
    uint32_t rate = 0;
    int channels = 0;
    std::vector<int16_t> pcm;
};

// Reads the plain 44-byte header by fixed offsets and takes all that follows as 16-bit
// little-endian samples, so it suits 16-bit output without further chunks. The rate bytes 44 AC 00
// 00 (hex), for example, are 44100. An odd last byte is dropped.
Wav ReadWav(const std::string& path) {
    Wav w;
    const auto b = qvrtest::ReadFile(path);
    if (b.size() < 44) return w;
    w.channels = b[22] | b[23] << 8;
    w.rate = uint32_t(b[24]) | uint32_t(b[25]) << 8 | uint32_t(b[26]) << 16 | uint32_t(b[27]) << 24;
    for (size_t i = 44; i + 1 < b.size(); i += 2) w.pcm.push_back(int16_t(b[i] | b[i + 1] << 8));
    return w;
}

// What an option's output must be, from the stereo full-rate output.
struct OptionCase {
    const char* name;
    const char* args;
    uint32_t rate;
    int channels;
    // Gets the stereo samples and the option's own; on false it has written the first difference
    // to why, which the test prints.
    std::function<bool(const std::vector<int16_t>& stereo, const std::vector<int16_t>& got, std::string& why)> holds;
};

// The lengths are compared first, which keeps the index valid in both vectors.
bool SameAs(const std::vector<int16_t>& want, const std::vector<int16_t>& got, std::string& why) {
    if (want.size() != got.size()) {
        why = "length " + std::to_string(got.size()) + ", expected " + std::to_string(want.size());
        return false;
    }
    for (size_t i = 0; i < want.size(); ++i)
        if (want[i] != got[i]) {
            why = "sample " + std::to_string(i) + " is " + std::to_string(got[i]) + ", expected " +
                  std::to_string(want[i]);
            return false;
        }
    return true;
}

// Picks one side of interleaved samples: c is 0 for left and 1 for right, and no other value stays
// within the pair.
std::vector<int16_t> Channel(const std::vector<int16_t>& stereo, int c) {
    std::vector<int16_t> one;
    for (size_t i = 0; i + 1 < stereo.size(); i += 2) one.push_back(stereo[i + c]);
    return one;
}

// The expectations are computed from the full-rate stereo decode, not stored, so they hold for
// whatever the fixture contains. With all 32 gains at zero, the result must be silence of
// unchanged length.
const OptionCase kOptionCases[] = {
    {"left", "--full -0", 44100, 1,
     [](const auto& s, const auto& g, std::string& why) { return SameAs(Channel(s, 0), g, why); }},
    {"right", "--full --right", 44100, 1,
     [](const auto& s, const auto& g, std::string& why) { return SameAs(Channel(s, 1), g, why); }},
    {"mix", "--full -m", 44100, 1,
     [](const auto& s, const auto& g, std::string& why) {
         if (g.size() * 2 != s.size()) {
             why = "length " + std::to_string(g.size()) + ", expected " + std::to_string(s.size() / 2);
             return false;
         }
         // Comparing twice the mix with the sum avoids halves. For 5 and 8 the sum is 13, and a
         // mix of 6 or 7 gives 12 or 14, both within the 2 allowed.
         for (size_t i = 0; i < g.size(); ++i)
             if (std::abs(2 * g[i] - (s[2 * i] + s[2 * i + 1])) > 2) {
                 why = "sample " + std::to_string(i) + " is not the average";
                 return false;
             }
         return true;
     }},
    {"half", "-2", 22050, 2,
     [](const auto& s, const auto& g, std::string& why) {
         std::vector<int16_t> decimated;
         // Half rate must be every second stereo pair, unfiltered: values 0 and 1 are kept, 2 and
         // 3 dropped, 4 and 5 kept.
         for (size_t i = 0; i + 1 < s.size(); i += 4) decimated.insert(decimated.end(), {s[i], s[i + 1]});
         return SameAs(decimated, g, why);
     }},
    {"equalizer_zero", "--full --eq 0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0", 44100, 2,
     [](const auto& s, const auto& g, std::string& why) { return SameAs(std::vector<int16_t>(s.size(), 0), g, why); }},
};

class AuditPlayerOptions : public AuditPlayer, public ::testing::WithParamInterface<OptionCase> {};

TEST_P(AuditPlayerOptions, WavFollowsTheStereoFullRateOutput) {
    const OptionCase& c = GetParam();
    const std::string dir = qvrtest::TempDir();
    // Both runs name the same --cpu form, since another form may round differently and the
    // comparisons are mostly exact.
    Result r = Player("--cpu float --full -w " + Q(dir + "/stereo.wav") + " " + Q(F("l2.mp2")));
    ASSERT_EQ(r.status, 0) << r.err;
    const Wav stereo = ReadWav(dir + "/stereo.wav");
    ASSERT_EQ(stereo.channels, 2);
    // Keeps a nearly empty decode from satisfying the comparison below.
    ASSERT_GT(stereo.pcm.size(), 100000u);
    r = Player(std::string("--cpu float ") + c.args + " -w " + Q(dir + "/got.wav") + " " + Q(F("l2.mp2")));
    ASSERT_EQ(r.status, 0) << c.name << ": " << r.err;
    const Wav got = ReadWav(dir + "/got.wav");
    EXPECT_EQ(got.rate, c.rate) << c.name;
    EXPECT_EQ(got.channels, c.channels) << c.name;
    std::string why;
    EXPECT_TRUE(c.holds(stereo.pcm, got.pcm, why)) << c.name << " (" << c.args << "): " << why;
}

INSTANTIATE_TEST_SUITE_P(Options, AuditPlayerOptions, ::testing::ValuesIn(kOptionCases),
                         [](const ::testing::TestParamInfo<OptionCase>& info) { return std::string(info.param.name); });

TEST_F(AuditPlayer, GainsFromAFileEqualTheSameGainsGiven) {
    const std::string dir = qvrtest::TempDir();
    std::string list, lines;
    // Gains 0 to 7 are 0.5, 8 to 15 are 2 and the other 16 are 1. The same values are built twice,
    // joined by commas for the option and one to a line for the file.
    for (int i = 0; i < 32; ++i) {
        const std::string g = i < 8 ? "0.5" : i < 16 ? "2" : "1";
        list += (i ? "," : "") + g;
        lines += g + "\n";
    }
    // The text serves as printf's format, which works because it holds just digits, points and
    // newlines.
    ASSERT_EQ(qvrtest::Run("printf '" + lines + "' > " + Q(dir + "/gains.txt")), 0);
    Result a = Player("--cpu float --eq " + list + " -w " + Q(dir + "/a.wav") + " " + Q(F("l2.mp2")));
    Result b = Player("--cpu float -E " + Q(dir + "/gains.txt") + " -w " + Q(dir + "/b.wav") + " " + Q(F("l2.mp2")));
    Result plain = Player("--cpu float -w " + Q(dir + "/plain.wav") + " " + Q(F("l2.mp2")));
    ASSERT_EQ(a.status, 0) << a.err;
    ASSERT_EQ(b.status, 0) << b.err;
    ASSERT_EQ(plain.status, 0) << plain.err;
    // Equal files alone would also result if both options were ignored, so the output must differ
    // from the plain conversion as well.
    const auto wa = qvrtest::ReadFile(dir + "/a.wav"), wb = qvrtest::ReadFile(dir + "/b.wav");
    EXPECT_EQ(wa, wb) << "-E and -e with the same gains differ";
    EXPECT_NE(wa, qvrtest::ReadFile(dir + "/plain.wav")) << "the gains changed nothing";
}

TEST_F(AuditPlayer, DumpHoldsTheRawStream) {
    const std::string out = qvrtest::TempDir() + "/raw.mp2";
    const Result r = Player("--dump " + Q(out) + " " + Q(F("l2.mp2")));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(qvrtest::ReadFile(out), qvrtest::ReadFile(F("l2.mp2"))) << "the dump is not the stream's bytes";
}

TEST_F(AuditPlayer, BenchmarkVersionAndHelp) {
    Result r = Player("--benchmark " + Q(F("l2.mp2")));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("passes decoded"), std::string::npos) << r.out;
    // The leading space and the newline pin the whole number at the end of a line, so 136 or 360
    // would not match.
    EXPECT_NE(r.out.find(" 36\n"), std::string::npos) << "36 passes expected: " << r.out;
    r = Player("--version");
    EXPECT_EQ(r.status, 0);
    // Searching backwards from position 0 can match only there, so this tests how the output
    // starts.
    EXPECT_EQ(r.out.rfind("qvrplay ", 0), 0u) << r.out;
    r = Player("-h");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("usage: qvrplay"), std::string::npos) << r.out;
}

TEST_F(AuditPlayer, AClosedPipeEndsRawOutputQuietly) {
    const std::string dir = qvrtest::TempDir();
    // PIPESTATUS belongs to bash, and the pipeline's own status would be that of head. The
    // backslash keeps the outer shell from expanding it inside the double quotes. After 1000 bytes
    // head exits, and the player's later writes meet a closed pipe.
    const std::string cmd = "bash -c \"" + Q(kPlayer) + " -s " + Q(F("long.mp2")) + " 2>" + Q(dir + "/err") +
                            " </dev/null | head -c 1000 >/dev/null; echo \\${PIPESTATUS[0]} >" + Q(dir + "/status") +
                            "\"";
    ASSERT_EQ(qvrtest::Run(cmd), 0);
    const auto status = qvrtest::ReadFile(dir + "/status"), err = qvrtest::ReadFile(dir + "/err");
    EXPECT_EQ(std::string(status.begin(), status.end()), "0\n") << "exit status of qvrplay";
    EXPECT_EQ(std::string(err.begin(), err.end()), "") << "a closed pipe is not an error to report";
}

TEST_F(AuditPlayer, WithoutASoundDeviceItSaysSoOnceAndPlaysVirtually) {
    // Two inputs, because a notice given for each file would show up twice; the search below
    // resumes one character after the first match.
    const Result r = Player("--start 0:03 " + Q(F("l2.mp2")) + " " + Q(F("l2.mp2")), NoAlsa());
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string notice = "qvrplay: no sound device could be opened; playing to the virtual device\n";
    const size_t at = r.err.find(notice);
    ASSERT_NE(at, std::string::npos) << r.err;
    EXPECT_EQ(r.err.find(notice, at + 1), std::string::npos) << "told more than once: " << r.err;
}

// The README's main command on a machine without a sound device.
TEST_F(AuditPlayer, DemoPlaysWithTheVirtualDeviceNotice) {
    QVR_REQUIRE_TOOL("lame");
    ASSERT_EQ(qvrtest::Run("test -x " + Q(std::string(QVR_BUILD_DIR) + "/qvr_demo_signal")), 0)
        << "the demo tune program is not built";
    const std::string dir = qvrtest::TempDir();
    // NoAlsa ends in a space, so its assignment stands before bash and reaches the player through
    // the script's environment. Standard input is empty, so nothing waits for keys.
    const int status =
        qvrtest::Run(NoAlsa() + "bash " + Q(std::string(QVR_SOURCE_DIR) + "/scripts/demo") + " " + Q(QVR_BUILD_DIR) +
                     " >" + Q(dir + "/out") + " 2>" + Q(dir + "/err") + " </dev/null");
    const auto e = qvrtest::ReadFile(dir + "/err");
    const std::string err(e.begin(), e.end());
    EXPECT_EQ(status, 0) << err;
    EXPECT_NE(err.find("playing to the virtual device"), std::string::npos) << err;
    EXPECT_NE(err.find("demo.mp3: Layer III"), std::string::npos) << err;
}

}  // namespace
