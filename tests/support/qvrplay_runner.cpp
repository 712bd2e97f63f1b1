#include "support/qvrplay_runner.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "support/test_support.h"

namespace qvrtest {
namespace {

const std::string kFixtures = std::string(QVR_BUILD_DIR) + "/test-tmp/qvrplay-fixtures";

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
    Run(": > " + Q(d + "/empty.conf") + " && touch " + Q(d + "/ready") + " && mv " + Q(d) + " " + Q(kFixtures));
}

}  // namespace

std::string Q(const std::string& s) {
    std::string quoted = "'";
    for (char c : s) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::string PlayerPath() { return std::string(QVR_BUILD_DIR) + "/qvrplay"; }

PlayerRun RunPlayer(const std::string& args, const std::string& env) {
    static int n = 0;
    const std::string dir = TempDir();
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
    if (!made.empty()) return made;
    if (!HaveTool("sox") || !HaveTool("lame") || !HaveTool("twolame")) return "";
    Run("mkdir -p " + Q(std::string(QVR_BUILD_DIR) + "/test-tmp"));
    const int lock = open((kFixtures + ".lock").c_str(), O_CREAT | O_RDWR, 0644);
    if (lock >= 0) flock(lock, LOCK_EX);
    if (Run("test -f " + Q(kFixtures + "/ready")) != 0) MakeFixtures();
    if (lock >= 0) close(lock);
    made = kFixtures;
    return made;
}

std::string PlayerFixture(const std::string& name) { return PlayerFixtures() + "/" + name; }

}  // namespace qvrtest
