// SPDX-License-Identifier: MIT
// The player on internet streams from the test radio on the loopback: the
// same output as from the file, titles told as they come, URLs in playlists.
#include <gtest/gtest.h>

#include <fstream>

#include "support/icy_radio.h"
#include "support/qvrplay_runner.h"
#include "support/test_support.h"

namespace {

using qvrtest::PlayerFixture;
using qvrtest::Q;
using qvrtest::Radio;
using qvrtest::RunPlayer;

// Runs the player as a separate process against a local HTTP radio that serves the same MP3 file
// the tests compare with. SetUp makes the file, starts the radio on it and probes one URL, so a
// player that answers "not supported" skips the suite instead of failing it. Each test then asks
// the radio for a URL and checks the exit status, samples or messages of the run.
class PlayerNet : public ::testing::Test {
protected:
    void SetUp() override {
        if (qvrtest::PlayerFixtures().empty()) GTEST_SKIP() << "sox, lame or twolame is missing";
        if (!qvrtest::HaveTool("python3")) GTEST_SKIP() << "python3 is not installed";
        file_ = PlayerFixture("l3.mp3");
        radio_ = std::make_unique<Radio>(file_);
        ASSERT_GT(radio_->port(), 0);
        const auto probe = RunPlayer("--info " + Q(radio_->Url("plain")));
        if (probe.err.find("not supported") != std::string::npos) GTEST_SKIP() << probe.err;
    }
    std::string file_;
    std::unique_ptr<Radio> radio_;
};

TEST_F(PlayerNet, ConvertsAStreamToTheSameBytesAsItsFile) {
    const std::string dir = qvrtest::TempDir();
    const auto from_file = RunPlayer("-w " + Q(dir + "/file.wav") + " " + Q(file_));
    ASSERT_EQ(from_file.status, 0) << from_file.err;
    for (const char* path : {"radio", "moved"}) {
        const auto from_net = RunPlayer("-w " + Q(dir + "/net.wav") + " " + Q(radio_->Url(path)));
        ASSERT_EQ(from_net.status, 0) << path << ": " << from_net.err;
        // Only the samples are compared, so a difference in the WAV headers would not show here.
        // The status check above keeps a failed second run from being judged by the net.wav of the
        // first.
        EXPECT_EQ(qvrtest::ReadWav(dir + "/net.wav").pcm, qvrtest::ReadWav(dir + "/file.wav").pcm) << path;
    }
}

TEST_F(PlayerNet, TellsTheStreamTitleWithVerbose) {
    const auto run = RunPlayer("-v -o virtual-fast " + Q(radio_->Url("radio")));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("now playing: Part "), std::string::npos) << run.err;
}

TEST_F(PlayerNet, PlaysURLsFromAPlaylist) {
    const std::string list = qvrtest::TempDir() + "/radio.m3u";
    // The temporary stream closes at the end of this statement, so the list is on disk before the
    // player opens it.
    std::ofstream(list) << "#EXTM3U\n" << radio_->Url("plain") << "\n";
    const auto from_list = RunPlayer("-s -@ " + Q(list));
    const auto from_file = RunPlayer("-s " + Q(file_));
    ASSERT_EQ(from_list.status, 0) << from_list.err;
    EXPECT_EQ(from_list.out, from_file.out);
}

TEST_F(PlayerNet, AMissingStreamIsOneLineAndExitOne) {
    const auto run = RunPlayer("-s " + Q(radio_->Url("missing")));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "qvrplay: " + radio_->Url("missing") + ": the server has no such stream (HTTP 404)\n");
}

}  // namespace
