// SPDX-License-Identifier: MIT
// Running qvrplay as a person would, and the files its tests play, made once
// per build.
#include "support/qvrplay_runner.h"

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/select.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <regex>
#include <thread>

#include "support/test_support.h"

namespace qvrtest {
namespace {

// Runs the player as a child process, through the shell with its output collected, in the
// background, or on a pseudo-terminal, and makes the audio files it plays. PlayerFixtures builds
// those under a file lock and renames the finished folder into place, so parallel test processes
// share one set. SpawnPlayer and PlayerTerminal both fork and enter the program through
// ExecPlayer. A spawned process has to be collected with WaitPlayer, while a terminal's is
// collected by Finish or by the destructor.
const std::string kFixtures = std::string(QVR_BUILD_DIR) + "/test-tmp/qvrplay-fixtures-2";

// The .making folder has the same name in every process, so this relies on the lock its caller
// takes.
void MakeFixtures() {
    const std::string d = kFixtures + ".making";
    Run("rm -rf " + Q(kFixtures) + " " + Q(d) + " && mkdir -p " + Q(d));
    Run("sox -n -r 44100 -c 2 -b 16 " + Q(d + "/tune.wav") +
        " synth 4 sine 220-880 sine 330 remix 1 2 gain -6 2>/dev/null");
    Run("twolame --quiet -b 192 " + Q(d + "/tune.wav") + " " + Q(d + "/l2.mp2"));
    Run("lame --quiet -b 128 " + Q(d + "/tune.wav") + " " + Q(d + "/l3.mp3"));
    // No encoder here writes Layer I: take a conformance stream when there is one.
    if (!SharedDir().empty()) Run("cp " + Q(VectorPath("l1-fl2.bit")) + " " + Q(d + "/l1.mp1"));
    // MPEG frames concatenate into a long stream.
    Run("for i in $(seq 150); do cat " + Q(d + "/l2.mp2") + "; done > " + Q(d + "/long.mp2"));
    Run("echo 'plain text, not audio' > " + Q(d + "/text.mp3"));
    // Variable bit rates whose first frames say little about the rest.
    Run("sox -n -r 44100 -c 2 -b 16 " + Q(d + "/chirp.wav") +
        " synth 40 sine 100-8000 sine 8000-100 remix 1 2 gain -3 2>/dev/null");
    Run("lame --quiet -V 0 " + Q(d + "/chirp.wav") + " " + Q(d + "/vbr0.mp3"));
    // Ten seconds of silence and the 40 s chirp make 50 s, cut back to 40, so the last 10 s of the
    // chirp are lost.
    Run("sox " + Q(d + "/chirp.wav") + " " + Q(d + "/late.wav") + " pad 10 trim 0 40 2>/dev/null");
    Run("lame --quiet -V 4 " + Q(d + "/late.wav") + " " + Q(d + "/vbr4.mp3"));
    Run("lame --quiet -b 64 -m m --tt Title --ta Artist " + Q(d + "/tune.wav") + " " + Q(d + "/mono.mp3"));
    // The marker and the rename come last, so a folder under the final name with ready in it is
    // complete.
    Run(": > " + Q(d + "/empty.conf") + " && touch " + Q(d + "/ready") + " && mv " + Q(d) + " " + Q(kFixtures));
}

}  // namespace

std::string Q(const std::string& s) {
    std::string quoted = "'";
    // Nothing can be escaped inside single quotes, so a quote closes the string, adds an escaped
    // quote and opens it again: it's becomes 'it'\''s'.
    for (char c : s) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::string PlayerPath() { return std::string(QVR_BUILD_DIR) + "/qvrplay"; }

PlayerRun RunPlayer(const std::string& args, const std::string& env) {
    static int n = 0;
    const std::string dir = TempDir();
    // Both names get the same number, because n is raised only after the second one has used it.
    const std::string out = dir + "/out" + std::to_string(n), err = dir + "/err" + std::to_string(n++);
    PlayerRun r;
    r.status = Run(env + Q(PlayerPath()) + " " + args + " >" + Q(out) + " 2>" + Q(err) + " </dev/null");
    const auto o = ReadFile(out), e = ReadFile(err);
    r.out.assign(o.begin(), o.end());
    r.err.assign(e.begin(), e.end());
    return r;
}

std::string PlayerFixtures() {
    static std::string made;
    // Only success is remembered; with a tool missing, the next call looks again.
    if (!made.empty()) return made;
    if (!HaveTool("sox") || !HaveTool("lame") || !HaveTool("twolame")) return "";
    Run("mkdir -p " + Q(std::string(QVR_BUILD_DIR) + "/test-tmp"));
    // The lock file lies beside the folder, not in it, since MakeFixtures deletes the folder.
    const int lock = open((kFixtures + ".lock").c_str(), O_CREAT | O_RDWR, 0644);
    if (lock >= 0) flock(lock, LOCK_EX);
    // Tested with the lock held, so a process that waited finds the first one's work and does not
    // repeat it.
    if (Run("test -f " + Q(kFixtures + "/ready")) != 0) MakeFixtures();
    // The Layer I stream is ../shared's: taken again when it appears or changes.
    const std::string l1 = VectorPath("l1-fl2.bit"), cached = kFixtures + "/l1.mp1";
    // cmp also fails when the cached copy is absent, so a new and a changed stream take the same
    // path. The rename lets a test already playing the old file keep it whole.
    if (!SharedDir().empty() && Run("cmp -s " + Q(l1) + " " + Q(cached)) != 0)
        Run("cp " + Q(l1) + " " + Q(cached + ".new") + " && mv -f " + Q(cached + ".new") + " " + Q(cached));
    if (lock >= 0) close(lock);
    made = kFixtures;
    return made;
}

std::string PlayerFixture(const std::string& name) { return PlayerFixtures() + "/" + name; }

std::vector<int16_t> Wav::Channel(int c) const {
    std::vector<int16_t> one;
    for (size_t i = size_t(c); i < pcm.size(); i += size_t(channels)) one.push_back(pcm[i]);
    return one;
}

// Reads fixed offsets and does not search for chunks. A file shorter than the header gives a Wav
// with no channels and no samples.
Wav ReadWav(const std::string& path) {
    Wav w;
    const auto b = ReadFile(path);
    if (b.size() < 44) return w;
    auto le32 = [&](size_t at) {
        // Bytes 44 AC 00 00 give 0xAC44, which is 44100. Each byte is widened first, so the top
        // one is not shifted into an int's sign bit.
        return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
    };
    w.channels = b[22] | b[23] << 8;
    w.rate = le32(24);
    w.riff_size = le32(4);
    w.data_size = le32(40);
    // Runs to the end of the file whatever data_size says, so a test can hold the header against
    // the real length; an odd last byte is dropped.
    for (size_t i = 44; i + 1 < b.size(); i += 2) w.pcm.push_back(int16_t(b[i] | b[i + 1] << 8));
    return w;
}

namespace {

[[noreturn]] void ExecPlayer(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    static std::string name = "qvrplay";
    argv.push_back(name.data());
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(PlayerPath().c_str(), argv.data());
    // _exit skips the exit handlers and buffered output that the child inherited from the test
    // program.
    _exit(127);
}

}  // namespace

// Returns right after the fork. The child opens the output files itself, so they may not exist yet
// when the caller first looks.
Spawned SpawnPlayer(const std::vector<std::string>& args) {
    static int n = 0;
    Spawned s;
    const std::string dir = TempDir();
    s.out = dir + "/spawn-out" + std::to_string(n);
    s.err = dir + "/spawn-err" + std::to_string(n++);
    s.pid = fork();
    if (s.pid == 0) {
        const int in = open("/dev/null", O_RDONLY);
        const int out = open(s.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(s.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        ExecPlayer(args);
    }
    return s;
}

int WaitPlayer(pid_t pid, int seconds) {
    int status = 0;
    for (int i = 0; i < seconds * 100; ++i) {
        const pid_t got = waitpid(pid, &status, WNOHANG);
        // A player ended by SIGTERM, signal 15, gives 143, as a shell would report it.
        if (got == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (got < 0) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // A player that outlives the wait is failed, and stopped so it writes no more.
    kill(pid, SIGKILL);
    // Collects the killed process so that no zombie stays behind.
    waitpid(pid, &status, 0);
    return -1;
}

PlayerTerminal::PlayerTerminal(const std::vector<std::string>& args, int columns, const std::string& stdin_path,
                               const std::vector<std::string>& env) {
    struct winsize size {};
    size.ws_row = 24;
    size.ws_col = static_cast<unsigned short>(columns);
    // The child gets a session of its own, with the new terminal as its controlling terminal and
    // its descriptors 0 to 2.
    pid_ = forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ == 0) {
        // putenv keeps the pointer itself; the child's copy of env lives until the exec, which is
        // long enough.
        for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
        if (!stdin_path.empty()) {
            // Opening a FIFO waits for a writer. That happens in the child, so the test can go on
            // and open the other end.
            const int in = open(stdin_path.c_str(), O_RDONLY);
            if (in < 0) _exit(126);
            dup2(in, 0);
            close(in);
        }
        ExecPlayer(args);
    }
}

PlayerTerminal::~PlayerTerminal() {
    // Finish sets pid_ to -1 once it has collected the player, which keeps this from signalling a
    // process number that may be in use again.
    if (pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
}

void PlayerTerminal::Pump(int ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    char buf[4096];
    while (std::chrono::steady_clock::now() < until) {
        fd_set set;
        FD_ZERO(&set);
        FD_SET(master_, &set);
        // Short waits of 20 ms let the loop notice its deadline while the player is silent.
        struct timeval tv = {0, 20000};
        if (select(master_ + 1, &set, nullptr, nullptr, &tv) > 0) {
            const ssize_t n = read(master_, buf, sizeof buf);
            if (n <= 0) return;
            screen_.append(buf, size_t(n));
        }
    }
}

void PlayerTerminal::Type(const std::string& keys) {
    if (write(master_, keys.data(), keys.size()) != ssize_t(keys.size())) screen_ += "\n[typing failed]\n";
}

// Reads while it waits, since a player blocked on a full terminal would never end. On a timeout
// the player is left running with pid_ kept, and the destructor stops it.
int PlayerTerminal::Finish(int seconds) {
    for (int i = 0; i < seconds * 50; ++i) {
        int status = 0;
        const pid_t got = waitpid(pid_, &status, WNOHANG);
        if (got == pid_) {
            // Fetches what the player wrote just before it ended.
            Pump(50);
            pid_ = -1;
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        Pump(20);
        // Once the player has closed the terminal, Pump returns at once.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
}

int PlayerTerminal::Elapsed() const {
    static const std::regex time(R"(([0-9]+):([0-9]{2})/[0-9]+:[0-9]{2})");
    int seconds = -1;
    // The screen text holds everything shown so far, so the last match is the newest: 1:05/3:20
    // gives 65.
    for (auto it = std::sregex_iterator(screen_.begin(), screen_.end(), time); it != std::sregex_iterator(); ++it)
        seconds = std::stoi((*it)[1]) * 60 + std::stoi((*it)[2]);
    return seconds;
}

}  // namespace qvrtest
