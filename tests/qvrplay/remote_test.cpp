// SPDX-License-Identifier: MIT
// qvrplay -R driven through pipes as a front end drives it: commands in,
// @ lines out, and the state they report matches what plays.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/qvrplay_runner.h"

namespace {

using Clock = std::chrono::steady_clock;

// qvrplay -R with its standard input and output on pipes.
class Front {
public:
    // Starts the player with one pipe for commands and one for answers, and sends its error output
    // to /dev/null. If a pipe cannot be made, the members keep their -1 and the destructor has
    // nothing to end.
    explicit Front(const std::string& device) {
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 2);
            // After dup2 the originals are surplus. The child's copy of in[1] matters most: while
            // it stayed open the player would hold a writer to its own input and never see the end
            // of it.
            for (int fd : {in[0], in[1], out[0], out[1], null}) close(fd);
            const std::string player = qvrtest::PlayerPath();
            execl(player.c_str(), player.c_str(), "-R", "-o", device.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(in[0]);
        // With the parent's write end closed, read reports the end of the output once the player
        // exits.
        close(out[1]);
        to_ = in[1];
        from_ = out[0];
    }
    ~Front() {
        if (to_ >= 0) close(to_);
        // The player gets five seconds to end by itself and is killed only after that, so a hung
        // one cannot outlive the test. The waitpid then reaps it.
        if (pid_ > 0 && Wait(5) < 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (from_ >= 0) close(from_);
    }
    void Send(const std::string& line) {
        const std::string text = line + "\n";
        // A failed ASSERT only leaves Send, and the test goes on to its next Expect.
        ASSERT_EQ(write(to_, text.data(), text.size()), ssize_t(text.size()));
    }
    // The next line that starts with prefix (others are passed over); "" after the timeout.
    std::string Expect(const std::string& prefix, int ms = 5000) {
        // The deadline is fixed once, so a steady flow of other lines cannot stretch the wait.
        const auto until = Clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            for (size_t nl; (nl = buffer_.find('\n')) != std::string::npos;) {
                std::string line = buffer_.substr(0, nl);
                // Lines are used up even when they do not match, so expectations must follow the
                // order in which the player answers. What comes after the match stays in the
                // buffer for the next call.
                buffer_.erase(0, nl + 1);
                seen_.push_back(line);
                if (line.rfind(prefix, 0) == 0) return line;
            }
            const int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count());
            if (left <= 0) return "";
            pollfd p{from_, POLLIN, 0};
            // A timeout or an interrupted poll goes round again, and the time check above decides
            // whether to give up.
            if (poll(&p, 1, left) <= 0) continue;
            char chunk[4096];
            const ssize_t n = read(from_, chunk, sizeof chunk);
            if (n <= 0) return "";
            buffer_.append(chunk, size_t(n));
        }
    }
    // The sample playing now, from SAMPLE.
    long long Sample() {
        Send("SAMPLE");
        const std::string line = Expect("@SAMPLE ");
        // The number starts after the 8 characters of "@SAMPLE ". No answer gives -1, which no
        // real position has.
        return line.empty() ? -1 : std::atoll(line.c_str() + 8);
    }
    // Closes its input and waits up to seconds for the exit status (-1 if it has not ended).
    int Wait(int seconds) {
        if (to_ >= 0) close(to_);
        to_ = -1;
        // Each round sleeps 10 ms, so 100 rounds make about a second.
        for (int i = 0; i < seconds * 100; ++i) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                // Death by a signal is reported as a shell would, SIGKILL as 137. Clearing pid_
                // above tells the destructor that nothing is left to kill.
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            usleep(10000);
        }
        return -1;
    }
    // Holds only the lines Expect has already taken out; output still waiting in the pipe or
    // buffer is not shown.
    std::string Seen() const {
        std::string all;
        for (const auto& l : seen_) all += l + "\n";
        return all;
    }

private:
    pid_t pid_ = -1;
    int to_ = -1, from_ = -1;
    std::string buffer_;
    std::vector<std::string> seen_;
};

class Remote : public ::testing::Test {
protected:
    void SetUp() override {
        if (qvrtest::PlayerFixtures().empty()) GTEST_SKIP() << "sox, lame or twolame is missing";
    }
};

TEST_F(Remote, ASessionAnswersEveryCommandAsFrontEndsExpect) {
    Front f("virtual");
    EXPECT_EQ(f.Expect("@R"), "@R MPG123 (qvrplay) v10");
    f.Send("LOAD " + qvrtest::PlayerFixture("mono.mp3"));
    EXPECT_EQ(f.Expect("@I ID3v2.title:"), "@I ID3v2.title:Title");
    EXPECT_EQ(f.Expect("@P"), "@P 2");
    // The 208 is the frame size: 144 * 64000 / 44100 = 208.98, cut to a whole number, for the 64
    // kbit/s given near the end of the line.
    EXPECT_EQ(f.Expect("@S"), "@S 1.0 3 44100 Single-Channel 0 208 1 0 0 0 64 0 0");
    EXPECT_NE(f.Expect("@F "), "");

    f.Send("PAUSE");
    EXPECT_EQ(f.Expect("@P"), "@P 1");
    const long long paused_at = f.Sample();
    usleep(300000);
    EXPECT_EQ(f.Sample(), paused_at) << "the position moved while paused";
    f.Send("P");
    EXPECT_EQ(f.Expect("@P"), "@P 2");

    // The two jumps after this are relative, so each answer builds on the one before: 0, then
    // 44100 / 1152 = 38.28 cut to 38, then 38 - 10 = 28. They also cover the lower-case and
    // one-letter forms of the command.
    f.Send("JUMP 0");
    EXPECT_EQ(f.Expect("@J"), "@J 0");
    f.Send("jump +1s");
    EXPECT_EQ(f.Expect("@J"), "@J 38");  // 1 s at 1152 samples a frame, 44.1 kHz
    f.Send("J -10");
    EXPECT_EQ(f.Expect("@J"), "@J 28");
    f.Send("VOLUME 30");
    EXPECT_EQ(f.Expect("@V"), "@V 30.000000%");
    f.Send("NONSENSE 1");
    EXPECT_EQ(f.Expect("@E"), "@E Unknown command or no arguments: NONSENSE 1");
    f.Send("JUMP sideways");
    EXPECT_EQ(f.Expect("@E"), "@E Bad jump: sideways");
    f.Send("STOP");
    EXPECT_EQ(f.Expect("@P"), "@P 0");
    // STOP unloads the track, so even a well-formed jump must now be refused.
    f.Send("JUMP +1");
    EXPECT_EQ(f.Expect("@E"), "@E No track loaded!");
    f.Send("LOAD /nonexistent/x.mp3");
    EXPECT_EQ(f.Expect("@E"), "@E Error opening stream: /nonexistent/x.mp3");
    f.Send("QUIT");
    EXPECT_EQ(f.Wait(5), 0) << f.Seen();
}

TEST_F(Remote, ATrackEndsWithEndAndStopStates) {
    Front f("virtual-fast");
    f.Send("LOAD " + qvrtest::PlayerFixture("l3.mp3"));
    EXPECT_EQ(f.Expect("@P"), "@P 2");
    // Expect would return the first @P line whatever its number, so this also shows that no other
    // state comes between playing and the end.
    EXPECT_EQ(f.Expect("@P", 10000), "@P 3") << f.Seen();
    EXPECT_EQ(f.Expect("@P"), "@P 0");
    f.Send("Q");
    EXPECT_EQ(f.Wait(5), 0);
}

TEST_F(Remote, LoadPausedWaitsForPause) {
    Front f("virtual");
    f.Send("LOADPAUSED " + qvrtest::PlayerFixture("l3.mp3"));
    EXPECT_EQ(f.Expect("@I"), "@I l3");
    EXPECT_EQ(f.Expect("@P"), "@P 1");
    usleep(300000);
    // The pause before this gives a player that wrongly started enough time to move off sample 0.
    EXPECT_EQ(f.Sample(), 0);
    f.Send("PAUSE");
    EXPECT_EQ(f.Expect("@P"), "@P 2");
    EXPECT_NE(f.Expect("@F "), "");
}

TEST_F(Remote, TheEndOfInputEndsTheRun) {
    Front f("virtual");
    f.Send("LOAD " + qvrtest::PlayerFixture("l3.mp3"));
    EXPECT_EQ(f.Expect("@P"), "@P 2");
    // No QUIT is sent. Wait closes the pipe, and the player must take that as the end of the
    // session and exit with 0 although a track is loaded.
    EXPECT_EQ(f.Wait(5), 0);
}

}  // namespace
