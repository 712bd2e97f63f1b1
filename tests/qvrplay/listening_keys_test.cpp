// SPDX-License-Identifier: MIT
// The keys a listener reaches for beyond play and pause: the key list, back
// to the start of the track, the track before, and the list position the
// status line shows.
#include <gtest/gtest.h>

#include <string>

#include "support/qvrplay_runner.h"

namespace {

using qvrtest::PlayerFixture;

// Each test starts the player on a virtual output, alternates Type for a key with Pump for time to
// react, then checks Screen or Elapsed. Each ends by typing q and expecting status 0 from Finish.
class ListeningKeys : public ::testing::Test {
protected:
    void SetUp() override {
        if (qvrtest::PlayerFixtures().empty()) GTEST_SKIP() << "sox, lame or twolame is missing";
    }
};

TEST_F(ListeningKeys, HelpListsTheKeysAndAnUnknownKeyDoesNothing) {
    qvrtest::PlayerTerminal t({"-o", "virtual", PlayerFixture("l2.mp2")}, 120);
    t.Pump(400);
    t.Type("x");
    t.Pump(200);
    // Checked before h is typed, because the help itself puts "keys:" on the screen.
    EXPECT_EQ(t.Screen().find("keys:"), std::string::npos) << "an unknown key said something";
    t.Type("h");
    t.Pump(300);
    EXPECT_NE(t.Screen().find("keys: space pause"), std::string::npos) << t.Screen();
    EXPECT_NE(t.Screen().find("d previous file"), std::string::npos) << t.Screen();
    t.Type("q");
    EXPECT_EQ(t.Finish(10), 0);
}

TEST_F(ListeningKeys, BackGoesToTheStartOfTheTrack) {
    qvrtest::PlayerTerminal t({"-o", "virtual", PlayerFixture("l2.mp2")}, 120);
    t.Pump(1600);
    // Without at least one second played, the 0 expected after b would prove nothing.
    ASSERT_GE(t.Elapsed(), 1) << t.Screen();
    t.Type("b");
    // Kept under a second so that the restarted track still reads 0.
    t.Pump(500);
    EXPECT_EQ(t.Elapsed(), 0) << t.Screen();
    t.Type("q");
    EXPECT_EQ(t.Finish(10), 0);
}

TEST_F(ListeningKeys, PreviousGoesBackAFileAndThePositionShows) {
    qvrtest::PlayerTerminal t({"-o", "virtual", PlayerFixture("l2.mp2"), PlayerFixture("mono.mp3")}, 140);
    t.Pump(500);
    EXPECT_NE(t.Screen().find(" 1/2 "), std::string::npos) << t.Screen();
    t.Type("n");
    t.Pump(600);
    // The offset of the latest " 2/2 " starts the tag search, so text shown earlier for the first
    // file cannot match.
    const size_t second = t.Screen().rfind(" 2/2 ");
    ASSERT_NE(second, std::string::npos) << t.Screen();
    EXPECT_NE(t.Screen().find("Artist - Title", second), std::string::npos) << "the second file's tags";
    t.Type("d");
    t.Pump(600);
    // The opening " 1/2 " lies before second, so only one printed after d passes; this relies on
    // Screen keeping earlier text.
    EXPECT_GT(t.Screen().rfind(" 1/2 "), second) << "not back at the first file: " << t.Screen();
    t.Type("q");
    EXPECT_EQ(t.Finish(10), 0);
}

}  // namespace
