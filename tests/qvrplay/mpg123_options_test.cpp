// SPDX-License-Identifier: MIT
// The options the man page says mean what they mean in mpg123, run beside
// mpg123 on the same file: the same number of samples, and samples within a
// few steps of its (the two decoders round differently).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>

#include "support/qvrplay_runner.h"
#include "support/test_support.h"

namespace {

using qvrtest::PlayerFixture;
using qvrtest::Q;
using qvrtest::RunPlayer;

struct OptionCase {
    const char* name;
    const char* args;  // given to both, before the file
    int max_step;      // largest sample difference taken as the same output
};

std::vector<int16_t> Samples(const std::string& bytes) {
    std::vector<int16_t> s(bytes.size() / 2);
    std::memcpy(s.data(), bytes.data(), s.size() * 2);
    return s;
}

class LikeMpg123 : public ::testing::TestWithParam<OptionCase> {};

TEST_P(LikeMpg123, GivesTheSameSamples) {
    if (qvrtest::PlayerFixtures().empty()) GTEST_SKIP() << "sox, lame or twolame is missing";
    if (!qvrtest::HaveTool("mpg123")) GTEST_SKIP() << "mpg123 is not installed";
    const std::string args = std::string(GetParam().args) + " " + Q(PlayerFixture("l3.mp3"));
    const std::string theirs = qvrtest::TempDir() + "/mpg123-" + GetParam().name + ".raw";
    ASSERT_EQ(qvrtest::Run("mpg123 -q -s " + args + " > " + Q(theirs)), 0);
    const auto ours = RunPlayer("-s " + args);
    ASSERT_EQ(ours.status, 0) << ours.err;
    const auto a = Samples(ours.out), b = qvrtest::ReadPcm16(theirs);
    ASSERT_EQ(a.size(), b.size()) << GetParam().args;
    for (size_t i = 0; i < a.size(); ++i)
        ASSERT_LE(std::abs(a[i] - b[i]), GetParam().max_step) << GetParam().args << ": sample " << i;
}

// Half rate is filtered differently by the two: only its length is the same.
INSTANTIATE_TEST_SUITE_P(Options, LikeMpg123,
                         ::testing::Values(OptionCase{"plain", "", 4}, OptionCase{"left", "-0", 4},
                                           OptionCase{"right", "-1", 4}, OptionCase{"mono", "-m", 4},
                                           OptionCase{"half_rate", "-2", 32767}, OptionCase{"frames", "-n 20", 4},
                                           OptionCase{"skip_frames", "-k 10 -n 20", 4},
                                           OptionCase{"no_gapless", "--no-gapless", 4},
                                           OptionCase{"loop", "--loop 2", 4}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LikeMpg123Files, TakesMpg123sEqualizerFile) {
    if (qvrtest::PlayerFixtures().empty()) GTEST_SKIP() << "sox, lame or twolame is missing";
    // 32 lines of a left and a right factor: the low half passed, the high half cut.
    const std::string eq = qvrtest::TempDir() + "/mpg123.eq";
    std::ofstream out(eq);
    out << "# mpg123 equalizer\n";
    for (int sb = 0; sb < 32; ++sb) out << (sb < 16 ? "1 1\n" : "0 0\n");
    out.close();
    const auto run = RunPlayer("-s -E " + Q(eq) + " " + Q(PlayerFixture("l3.mp3")));
    EXPECT_EQ(run.status, 0) << run.err;
    const auto ours =
        RunPlayer("-s --eq " + std::string("1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0") + " " +
                  Q(PlayerFixture("l3.mp3")));
    EXPECT_EQ(run.out, ours.out);
}

TEST(LikeMpg123Files, LoopRepeatsEachTrackAndRepeatTheList) {
    if (qvrtest::PlayerFixtures().empty()) GTEST_SKIP() << "sox, lame or twolame is missing";
    const std::string a = PlayerFixture("l3.mp3"), b = PlayerFixture("mono.mp3");
    auto order = [](const std::string& out) {
        std::string names;
        for (size_t at = out.find(": decoded"); at != std::string::npos; at = out.find(": decoded", at + 1))
            names += out.substr(out.rfind('/', at) + 1, at - out.rfind('/', at) - 1) + " ";
        return names;
    };
    EXPECT_EQ(order(RunPlayer("-t --loop 2 " + Q(a) + " " + Q(b)).out), "l3.mp3 l3.mp3 mono.mp3 mono.mp3 ");
    EXPECT_EQ(order(RunPlayer("-t --repeat 2 " + Q(a) + " " + Q(b)).out), "l3.mp3 mono.mp3 l3.mp3 mono.mp3 ");
}

}  // namespace
