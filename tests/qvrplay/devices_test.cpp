// SPDX-License-Identifier: MIT
// Output devices by name: --list-devices shows what -o and -a take, a listed
// name plays, and a missing one is one line and exit 1.
#include <gtest/gtest.h>

#include <fstream>

#include "support/qvrplay_runner.h"
#include "support/test_support.h"

namespace {

using qvrtest::PlayerFixture;
using qvrtest::Q;
using qvrtest::RunPlayer;

// Runs the player against a private ALSA configuration and checks its device listing and its
// choice of output. The fixture writes that configuration and keeps the environment prefix that
// points the player at it, so results don't depend on the machine's own sound setup. Both the
// listing test and the parameterized cases pass the prefix to each run.
class Devices : public ::testing::Test {
protected:
    void SetUp() override {
        if (qvrtest::PlayerFixtures().empty()) GTEST_SKIP() << "sox, lame or twolame is missing";
        // An ALSA configuration of its own: one PCM that takes samples and drops them, with a hint.
        conf_ = qvrtest::TempDir() + "/devices.conf";
        // The temporary stream closes at the end of this statement, so the file is complete before
        // a player reads it.
        std::ofstream(conf_) << "pcm.qvrsink { type null\n hint { show on\n description \"test sink\" } }\n";
        env_ = "ALSA_CONFIG_PATH=" + Q(conf_) + " ";
    }
    std::string conf_, env_;
};

TEST_F(Devices, ListShowsTheDefaultFirstThenTheVirtualOnesAndTheSystemsPcms) {
    const auto run = RunPlayer("--list-devices", env_);
    ASSERT_EQ(run.status, 0) << run.err;
    // Searching backwards from position 0 can match only at the very start, so 0 means the default
    // comes first.
    EXPECT_EQ(run.out.rfind("* default ", 0), 0u) << run.out;
    for (const char* name : {"  virtual ", "  virtual-fast ", "  none "})
        EXPECT_NE(run.out.find(name), std::string::npos) << name << "\n" << run.out;
    // Skipping only here keeps the checks above in force without ALSA.
    if (run.out.find("alsa:") == std::string::npos) GTEST_SKIP() << "this build has no ALSA";
    EXPECT_NE(run.out.find("  alsa:qvrsink"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("test sink"), std::string::npos) << run.out;
}

struct DeviceCase {
    const char* name;
    const char* args;
    int status;
};

class DeviceChoice : public Devices, public ::testing::WithParamInterface<DeviceCase> {};

TEST_P(DeviceChoice, TakesListedNamesAndRefusesOthersInOneLine) {
    // Only cases that must succeed on qvrsink are skipped: "-a virtual-fast" and "-a nosuchdev"
    // run on either build.
    if (RunPlayer("--list-devices", env_).out.find("alsa:qvrsink") == std::string::npos && GetParam().status == 0 &&
        std::string(GetParam().args).find("qvrsink") != std::string::npos) {
        GTEST_SKIP() << "this build has no ALSA";
    }
    const auto run = RunPlayer(std::string(GetParam().args) + " -n 5 " + Q(PlayerFixture("l3.mp3")), env_);
    EXPECT_EQ(run.status, GetParam().status) << run.err;
    const std::string want =
        GetParam().status ? "qvrplay: unknown or unavailable output device 'alsa:nosuchdev'\n" : "";
    // Unrelated stderr text counts as empty, but once the phrase appears the whole of stderr must
    // equal the one line.
    EXPECT_EQ(run.err.find("unknown or unavailable") != std::string::npos ? run.err : "", want);
}

// The names become test name suffixes, so they must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Names, DeviceChoice,
                         ::testing::Values(DeviceCase{"alsa_name", "-a qvrsink", 0},
                                           DeviceCase{"listed_spec", "-a alsa:qvrsink", 0},
                                           DeviceCase{"virtual", "-a virtual-fast", 0},
                                           DeviceCase{"missing", "-a nosuchdev", 1}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
