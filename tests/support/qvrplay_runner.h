// Running qvrplay as a person would, and the files its tests play, made once
// per build by the encoders (parallel test processes wait for the first).
#pragma once

#include <string>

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
// text.mp3 (not audio), empty.conf (an ALSA configuration with no PCM).
// Empty when sox, lame or twolame is missing.
std::string PlayerFixtures();
std::string PlayerFixture(const std::string& name);  // PlayerFixtures()/name

// Shell-quotes s.
std::string Q(const std::string& s);

}  // namespace qvrtest
