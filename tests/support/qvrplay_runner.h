// SPDX-License-Identifier: MIT
// Running qvrplay as a person would, and the files its tests play, made once
// per build by the encoders (parallel test processes wait for the first).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace qvrtest {

struct PlayerRun {
    int status = -1;
    std::string out;  // standard output
    std::string err;  // standard error
};

std::string PlayerPath();
// Runs qvrplay with args (already quoted), standard input from /dev/null;
// env is prepended to the command line (e.g. "VAR=value ").
PlayerRun RunPlayer(const std::string& args, const std::string& env = "");

// The folder of the player's fixtures: tune.wav (4 s stereo), l2.mp2 (twolame
// 192 kbit/s), l3.mp3 (lame 128 kbit/s), l1.mp1 (a Layer I conformance stream,
// when ../shared is there), long.mp2 (l2.mp2 150 times: about 10 minutes),
// text.mp3 (not audio), empty.conf (an ALSA configuration with no PCM);
// chirp.wav (40 s stereo: a rising sweep left, a falling one right) and
// vbr0.mp3 (lame -V 0 of it); late.wav (the chirp after 10 s of silence,
// 40 s in all) and vbr4.mp3 (lame -V 4 of it); mono.mp3 (lame 64 kbit/s
// mono of tune.wav, tagged "Artist" and "Title").
// Empty when sox, lame or twolame is missing.
std::string PlayerFixtures();
std::string PlayerFixture(const std::string& name);  // PlayerFixtures()/name

// Shell-quotes s.
std::string Q(const std::string& s);

struct Wav {
    uint32_t rate = 0;
    int channels = 0;
    uint32_t riff_size = 0, data_size = 0;  // as the header says
    std::vector<int16_t> pcm;               // interleaved
    size_t Frames() const { return channels ? pcm.size() / size_t(channels) : 0; }
    std::vector<int16_t> Channel(int c) const;
};
Wav ReadWav(const std::string& path);  // a 44-byte header and 16-bit PCM

// qvrplay started with these arguments, standard input from /dev/null,
// its output and errors to files; the caller signals it and waits.
struct Spawned {
    pid_t pid = -1;
    std::string out, err;  // paths
};
Spawned SpawnPlayer(const std::vector<std::string>& args);
// Waits for the process; its exit status, or 128 + the signal that killed
// it, or -1 when it has not ended within the seconds given.
int WaitPlayer(pid_t pid, int seconds);

// qvrplay on a pseudo-terminal of the given width, the terminal its
// controlling one; standard input from stdin_path when given (a file or a
// FIFO) rather than the terminal, and env ("NAME=value") added.
class PlayerTerminal {
public:
    PlayerTerminal(const std::vector<std::string>& args, int columns, const std::string& stdin_path = "",
                   const std::vector<std::string>& env = {});
    ~PlayerTerminal();
    void Pump(int ms);  // reads what it shows for ms milliseconds
    void Type(const std::string& keys);
    int Finish(int seconds);  // waits for the end; as WaitPlayer
    const std::string& Screen() const { return screen_; }
    int Master() const { return master_; }
    pid_t Pid() const { return pid_; }
    // The elapsed time of the newest status line, in seconds; -1 if none.
    int Elapsed() const;

private:
    int master_ = -1;
    pid_t pid_ = -1;
    std::string screen_;
};

// A test of the player on its fixtures: skipped without the encoders, a
// scratch folder of its own in dir.
class PlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        QVR_REQUIRE_TOOL("sox");
        QVR_REQUIRE_TOOL("lame");
        QVR_REQUIRE_TOOL("twolame");
        ASSERT_EQ(qvrtest::Run("test -x " + Q(PlayerPath())), 0) << "qvrplay is not built";
        ASSERT_EQ(qvrtest::Run("test -s " + Q(PlayerFixture("vbr4.mp3"))), 0) << "the fixtures could not be made";
        dir = TempDir();
    }
    std::string dir;
};

}  // namespace qvrtest
