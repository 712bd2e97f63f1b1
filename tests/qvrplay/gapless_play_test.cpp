// SPDX-License-Identifier: MIT
// Gapless playback across files: three consecutive parts of one recording,
// each encoded on its own, played to an ALSA file device give the
// recording's samples exactly, as mpg123 gives them; a file of another
// format between them still plays whole, on a device opened for it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "support/qvrplay_runner.h"
#include "support/test_support.h"

namespace {

using qvrtest::Q;

class GaplessPlay : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* tool : {"sox", "lame", "mpg123"})
            if (!qvrtest::HaveTool(tool)) GTEST_SKIP() << tool << " is not installed";
        if (!std::ifstream("/usr/share/alsa/alsa.conf")) GTEST_SKIP() << "no ALSA configuration";
        dir_ = qvrtest::TempDir() + "/gapless-play";
        qvrtest::MakeFreshDir(dir_);
        ASSERT_EQ(qvrtest::Run("sox -n -r 44100 -c 2 -b 16 " + Q(dir_ + "/whole.wav") +
                               " synth 15 sine 200-3000 synth 15 pinknoise mix vol 0.5 2>/dev/null"),
                  0);
        for (int k = 0; k < 3; ++k) {
            const std::string part = dir_ + "/part" + std::to_string(k);
            ASSERT_EQ(qvrtest::Run("sox " + Q(dir_ + "/whole.wav") + " " + Q(part + ".wav") + " trim " +
                                   std::to_string(5 * k) + " 5 && lame --quiet -b 192 " + Q(part + ".wav") + " " +
                                   Q(part + ".mp3")),
                      0);
            parts_.push_back(part + ".mp3");
        }
        conf_ = dir_ + "/asound.conf";
        std::ofstream(conf_) << "</usr/share/alsa/alsa.conf>\npcm.capture {\n  type file\n  slave.pcm \"null\"\n"
                             << "  file \"" << dir_ << "/device.raw\"\n  format \"raw\"\n}\n";
    }
    // What the device took when qvrplay played `files`; empty without ALSA.
    std::vector<int16_t> Played(const std::string& files) {
        const auto run =
            qvrtest::RunPlayer("-q -o alsa:capture --full --cpu float " + files, "ALSA_CONFIG_PATH=" + Q(conf_) + " ");
        if (run.status == 2 || run.err.find("alsa:capture") != std::string::npos) return {};
        EXPECT_EQ(run.status, 0) << run.err;
        return qvrtest::ReadPcm16(dir_ + "/device.raw");
    }
    std::string dir_, conf_;
    std::vector<std::string> parts_;
};

TEST_F(GaplessPlay, ConsecutivePartsPlayAsTheRecording) {
    const std::vector<int16_t> ours = Played(Q(parts_[0]) + " " + Q(parts_[1]) + " " + Q(parts_[2]));
    if (ours.empty()) GTEST_SKIP() << "this build has no ALSA";
    const std::string ref = dir_ + "/mpg123.raw";
    ASSERT_EQ(qvrtest::Run("mpg123 -q -s " + Q(parts_[0]) + " " + Q(parts_[1]) + " " + Q(parts_[2]) + " > " + Q(ref)),
              0);
    const std::vector<int16_t> theirs = qvrtest::ReadPcm16(ref);
    ASSERT_EQ(theirs.size(), size_t(2 * 3 * 5 * 44100)) << "mpg123 gives the recording's length";
    ASSERT_EQ(ours.size(), theirs.size()) << "samples were lost or added at the joins";
    for (size_t i = 0; i < ours.size(); ++i)
        ASSERT_LE(std::abs(ours[i] - theirs[i]), 4) << "sample " << i / 2 << " of channel " << i % 2;
}

TEST_F(GaplessPlay, AFileOfAnotherFormatBetweenStillPlaysWhole) {
    const std::string mono = dir_ + "/mono.mp3";
    ASSERT_EQ(qvrtest::Run("sox " + Q(dir_ + "/part1.wav") + " -c 1 " + Q(dir_ + "/mono.wav") + " && lame --quiet " +
                           Q(dir_ + "/mono.wav") + " " + Q(mono)),
              0);
    // The device reopens for the mono file and again after it: what it took last is the third part, whole.
    const std::vector<int16_t> ours = Played(Q(parts_[0]) + " " + Q(mono) + " " + Q(parts_[2]));
    if (ours.empty()) GTEST_SKIP() << "this build has no ALSA";
    EXPECT_EQ(ours.size(), size_t(2 * 5 * 44100));
}

}  // namespace
