// SPDX-License-Identifier: MIT
// qvrplay against what people and files throw at it: hostile names and tags,
// playlists that name themselves, pipes that stall, signals, kills, cut
// files, CRC-protected frames, pauses, and options that contradict.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "support/qvrplay_runner.h"
#include "support/test_support.h"

namespace {

using qvrtest::PlayerRun;
using qvrtest::Q;
using qvrtest::ReadWav;
using qvrtest::Wav;

std::string F(const std::string& name) { return qvrtest::PlayerFixture(name); }
PlayerRun Player(const std::string& args) { return qvrtest::RunPlayer(args); }
std::string Text(const std::string& path) {
    const auto b = qvrtest::ReadFile(path);
    return std::string(b.begin(), b.end());
}
bool Exists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}
int Lines(const std::string& text) { return int(std::count(text.begin(), text.end(), '\n')); }
size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

class HostileUse : public ::testing::Test {
protected:
    void SetUp() override {
        QVR_REQUIRE_TOOL("sox");
        QVR_REQUIRE_TOOL("lame");
        QVR_REQUIRE_TOOL("twolame");
        ASSERT_EQ(qvrtest::Run("test -x " + Q(qvrtest::PlayerPath())), 0) << "qvrplay is not built";
        ASSERT_EQ(qvrtest::Run("test -s " + Q(F("vbr4.mp3"))), 0) << "the fixtures could not be made";
        dir = qvrtest::TempDir();
    }
    std::string dir;
};

// qvrplay with standard input from a pipe the test writes, its output and
// errors to files.
struct PipedPlayer {
    pid_t pid = -1;
    int input = -1;  // the pipe's write end
    std::string out, err;
};

PipedPlayer SpawnOnPipe(const std::vector<std::string>& args, const std::string& out, const std::string& err) {
    PipedPlayer p;
    p.out = out;
    p.err = err;
    int fds[2];
    if (pipe(fds) != 0) return p;
    p.pid = fork();
    if (p.pid == 0) {
        const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fds[0], 0);
        dup2(o, 1);
        dup2(e, 2);
        close(fds[0]);
        close(fds[1]);
        std::vector<char*> argv;
        static std::string name = "qvrplay";
        argv.push_back(name.data());
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(qvrtest::PlayerPath().c_str(), argv.data());
        _exit(127);
    }
    close(fds[0]);
    p.input = fds[1];
    return p;
}

// A player that has gone fails the write instead of ending the test with SIGPIPE.
off_t FileSize(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_size : 0;
}

// Waits (up to 20 s) until a file holds more than `than` bytes.
bool AwaitSize(const std::string& path, off_t than) {
    for (int i = 0; i < 2000; ++i) {
        if (FileSize(path) > than) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

bool WriteSome(int fd, const std::vector<uint8_t>& bytes, size_t from, size_t to) {
    signal(SIGPIPE, SIG_IGN);
    while (from < to) {
        const ssize_t w = write(fd, bytes.data() + from, to - from);
        if (w <= 0) return false;
        from += size_t(w);
    }
    return true;
}

// A seek in a CRC-protected Layer III file reads its side information past
// the CRC, and the output from there is the full decode's, sample for sample.
TEST_F(HostileUse, StartInACrcProtectedFileMatchesTheFullDecode) {
    struct Case {
        const char* name;
        const char* lame;
    } cases[] = {{"no Info frame", "-p -t"}, {"with an Info frame", "-p"}};
    for (const Case& c : cases) {
        const std::string mp3 = dir + "/crc.mp3", full = dir + "/full.wav", part = dir + "/part.wav";
        ASSERT_EQ(qvrtest::Run("lame --quiet " + std::string(c.lame) + " -b 128 " + Q(F("tune.wav")) + " " + Q(mp3)),
                  0);
        ASSERT_EQ(Player("-q -w " + Q(full) + " " + Q(mp3)).status, 0) << c.name;
        const PlayerRun r = Player("-q --start 2 -w " + Q(part) + " " + Q(mp3));
        ASSERT_EQ(r.status, 0) << c.name << ": " << r.err;
        const Wav a = ReadWav(full), b = ReadWav(part);
        ASSERT_EQ(a.channels, 2);
        const size_t offset = 2 * 44100 * 2, settle = 2 * 1152 * 2;  // two frames for the synthesis to settle
        ASSERT_GT(b.pcm.size(), settle) << c.name;
        ASSERT_EQ(b.pcm.size() + offset, a.pcm.size()) << c.name << ": the part does not run to the same end";
        size_t differ = 0;
        for (size_t i = settle; i < b.pcm.size(); ++i) differ += b.pcm[i] != a.pcm[i + offset];
        EXPECT_EQ(differ, 0u) << c.name << ": --start 2 is not the full decode from 2 s";
    }
}

// A file cut short keeps its last samples, and says it was cut: the
// encoder's padding is trimmed only where the stream ends at the count its
// header gave.
TEST_F(HostileUse, CutFileKeepsTheMusicAtItsEnd) {
    const std::string cut = dir + "/cut.mp3";
    ASSERT_EQ(qvrtest::Run("head -c 600000 " + Q(F("vbr0.mp3")) + " > " + Q(cut)), 0);
    ASSERT_EQ(Player("-q -w " + Q(dir + "/full.wav") + " " + Q(F("vbr0.mp3"))).status, 0);
    const PlayerRun r = Player("-q -w " + Q(dir + "/cut.wav") + " " + Q(cut));
    // Told in one line, as a failure: the header counts frames the file no longer holds.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(Lines(r.err), 1) << r.err;
    EXPECT_NE(r.err.find("the file ends early, at 0:2"), std::string::npos) << r.err;
    ASSERT_EQ(Player("-q --no-gapless -w " + Q(dir + "/all.wav") + " " + Q(cut)).status, 1);
    const PlayerRun info = Player("-v --info " + Q(F("vbr0.mp3")));
    std::smatch delay;
    ASSERT_TRUE(std::regex_search(info.out, delay, std::regex(R"(encoder delay ([0-9]+))"))) << info.out;
    const Wav full = ReadWav(dir + "/full.wav"), got = ReadWav(dir + "/cut.wav");
    // Every sample the cut file decodes to, less only what the start trim removes.
    const size_t want = ReadWav(dir + "/all.wav").Frames() - (std::stoul(delay[1]) + 529);
    EXPECT_EQ(got.Frames(), want) << "the cut file lost samples at its end: " << r.err;
    // The last frame may miss main data the cut took away; the rest is the full decode's.
    const size_t last_frame = 2 * 1152;
    ASSERT_LE(got.pcm.size(), full.pcm.size());
    ASSERT_GT(got.pcm.size(), last_frame);
    EXPECT_TRUE(std::equal(got.pcm.begin(), got.pcm.end() - last_frame, full.pcm.begin())) << "not the full decode";
}

// A WAV written to a pipe cannot be rewritten at the end: its header gives
// the length only where the input's frames were counted, else the size that
// means "to the end" (in whole sample frames); never a length it did not write.
TEST_F(HostileUse, PipedWavHeaderClaimsNoSampleItDidNotWrite) {
    const std::string cut = dir + "/cut.mp3";
    ASSERT_EQ(qvrtest::Run("head -c 600000 " + Q(F("vbr0.mp3")) + " > " + Q(cut)), 0);
    const std::string player = Q(qvrtest::PlayerPath());
    struct Case {
        const char* name;
        std::string input;
        bool early;  // the stream stops short of its header's count
    } cases[] = {{"whole file through a pipe", F("vbr0.mp3"), false}, {"cut file through a pipe", cut, true}};
    for (const Case& c : cases) {
        const std::string wav = dir + "/piped.wav", err = dir + "/err";
        qvrtest::Run("cat " + Q(c.input) + " | " + player + " -q -w - - 2>" + Q(err) + " | cat > " + Q(wav));
        const Wav w = ReadWav(wav);
        ASSERT_EQ(w.channels, 2) << c.name;
        const bool unknown = w.data_size >= 0xFFFFFF00u;
        EXPECT_TRUE(unknown || w.data_size == w.pcm.size() * 2)
            << c.name << ": the header claims " << w.data_size << " bytes over the " << w.pcm.size() * 2 << " written";
        EXPECT_EQ(w.data_size % 4, 0u) << c.name << ": the data size is not whole sample frames";
        EXPECT_EQ(w.riff_size, w.data_size + 36) << c.name;
        EXPECT_EQ(Text(err).find("stops early") != std::string::npos, c.early) << c.name << ": " << Text(err);
    }
}

// A conversion killed on the way leaves a header no longer than its data:
// it claims only what was written, brought up to date as it goes.
TEST_F(HostileUse, KilledConversionLeavesAHeaderNoLongerThanItsData) {
    const std::vector<uint8_t> mp3 = qvrtest::ReadFile(F("vbr0.mp3"));
    ASSERT_GT(mp3.size(), 400000u);
    const std::string wav = dir + "/killed.wav";
    PipedPlayer p = SpawnOnPipe({"-q", "-w", wav, "-"}, dir + "/out", dir + "/err");
    ASSERT_GT(p.pid, 0);
    ASSERT_TRUE(WriteSome(p.input, mp3, 0, 200000));
    ASSERT_TRUE(AwaitSize(wav, 44)) << "no samples came out";
    // Past the header's refresh interval, more comes, and then the pipe stalls.
    std::this_thread::sleep_for(std::chrono::milliseconds(1300));
    const off_t before = FileSize(wav);
    ASSERT_TRUE(WriteSome(p.input, mp3, 200000, 400000));
    ASSERT_TRUE(AwaitSize(wav, before)) << "the second part was not decoded";
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    kill(p.pid, SIGKILL);
    EXPECT_EQ(qvrtest::WaitPlayer(p.pid, 10), 128 + SIGKILL);
    close(p.input);
    const Wav w = ReadWav(wav);
    ASSERT_GT(w.pcm.size(), 0u) << "nothing was written before the kill";
    EXPECT_LE(w.data_size, w.pcm.size() * 2) << "the header claims samples the file does not hold";
    EXPECT_GT(w.data_size, 0u) << "the header was not brought up to date on the way";
    EXPECT_EQ(w.riff_size, w.data_size + 36);
}

// SIGINT, SIGTERM and SIGHUP end a run whose input pipe gives nothing more
// (converting, testing, or playing, where the decoder's thread waits on it),
// at once, with 128 + the signal, and a WAV that reads.
TEST_F(HostileUse, SignalEndsARunWhoseInputPipeStalls) {
    const std::vector<uint8_t> mp3 = qvrtest::ReadFile(F("long.mp2"));
    ASSERT_GT(mp3.size(), 300000u);
    struct Mode {
        const char* name;
        std::vector<std::string> args;  // "OUT" stands for the output file
        bool wav;
    } modes[] = {{"-w FILE", {"-w", "OUT"}, true},
                 {"-w -", {"-w", "-"}, true},
                 {"-s", {"-s"}, false},
                 {"-t", {"-t"}, false},
                 {"playing", {"-o", "virtual-fast"}, false}};
    struct Run {
        std::string name, wav;
        int signal;
        PipedPlayer p;
    };
    std::vector<Run> runs;
    // All at once: each waits on its own stalled pipe.
    for (const Mode& m : modes)
        for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
            Run r;
            r.name = std::string(m.name) + " " + strsignal(signal);
            r.signal = signal;
            const std::string out = dir + "/out" + std::to_string(runs.size());
            r.wav = !m.wav ? "" : m.args[1] == "-" ? out : out + ".wav";
            std::vector<std::string> args = {"-q"};
            for (const std::string& a : m.args) args.push_back(a == "OUT" ? r.wav : a);
            args.push_back("-");
            r.p = SpawnOnPipe(args, out, out + ".err");
            ASSERT_GT(r.p.pid, 0);
            runs.push_back(r);
        }
    for (Run& r : runs) ASSERT_TRUE(WriteSome(r.p.input, mp3, 0, 300000)) << r.name;
    for (Run& r : runs) {
        if (!r.wav.empty()) { ASSERT_TRUE(AwaitSize(r.wav, 44)) << r.name << ": no samples came out"; }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // decoded what came; now waiting
    for (Run& r : runs) kill(r.p.pid, r.signal);
    const auto sent = std::chrono::steady_clock::now();
    for (Run& r : runs) {
        EXPECT_EQ(qvrtest::WaitPlayer(r.p.pid, 2), 128 + r.signal) << r.name << ": " << Text(r.p.err);
        close(r.p.input);
    }
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count();
    EXPECT_LT(took, 1.0) << "the runs took " << took << " s to end";
    for (Run& r : runs) {
        if (r.wav.empty()) continue;
        const Wav w = ReadWav(r.wav);
        EXPECT_EQ(w.channels, 2) << r.name;
        EXPECT_GT(w.pcm.size(), 0u) << r.name;
        EXPECT_EQ(w.data_size, w.pcm.size() * 2) << r.name << ": the header does not give what was written";
        EXPECT_EQ(w.riff_size, w.data_size + 36) << r.name;
        EXPECT_EQ(Text(r.p.err), "") << r.name;
    }
}

// Playing standard input, the keys come from the terminal.
TEST_F(HostileUse, KeysWorkWhilePlayingStandardInput) {
    const std::string fifo = dir + "/in.fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(qvrtest::Run("(cat " + Q(F("long.mp2")) + " > " + Q(fifo) + " 2>/dev/null &)"), 0);
    qvrtest::PlayerTerminal t({"-o", "virtual", "-"}, 80, fifo);
    t.Pump(800);
    ASSERT_NE(t.Screen().find(">  0:0"), std::string::npos) << "no status line: " << t.Screen();
    t.Type(" ");
    t.Pump(400);
    EXPECT_NE(t.Screen().find("||"), std::string::npos) << "space did not pause: " << t.Screen();
    t.Type("\x1b[C");
    t.Pump(300);
    EXPECT_NE(t.Screen().find("cannot seek in standard input"), std::string::npos) << "the arrow was not read";
    EXPECT_EQ(t.Screen().find("^[["), std::string::npos) << "a key was echoed";
    t.Type("q");
    EXPECT_EQ(t.Finish(10), 0) << "q did not quit";
}

// A playlist that names itself, directly or through others, is skipped
// where it comes round again, told once; every file plays once.
TEST_F(HostileUse, PlaylistsThatNameThemselvesPlayEachFileOnce) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> lists;  // the first is played
    };
    std::string twenty;
    for (int i = 0; i < 20; ++i) twenty += "s.m3u\n";
    const Case cases[] = {
        {"itself twenty times", {{"s.m3u", twenty + "a.mp3\n"}}},
        {"a pair", {{"a.m3u", "b.m3u\na.mp3\n"}, {"b.m3u", "a.m3u\n"}}},
        {"through a folder", {{"top.m3u", "sub/c.m3u\na.mp3\n"}, {"sub/c.m3u", "../top.m3u\n"}}},
    };
    for (const Case& c : cases) {
        const std::string d = qvrtest::TempDir() + "/lists";
        ASSERT_EQ(qvrtest::Run("rm -rf " + Q(d) + " && mkdir -p " + Q(d + "/sub") + " && cp " + Q(F("l3.mp3")) + " " +
                               Q(d + "/a.mp3")),
                  0);
        for (const auto& [name, text] : c.lists)
            ASSERT_TRUE(qvrtest::WriteFile(d + "/" + name, std::vector<uint8_t>(text.begin(), text.end())));
        // An old fault ran for minutes here: the time limit makes it a failure, not a hang.
        const PlayerRun r = qvrtest::RunPlayer("-t -@ " + Q(d + "/" + c.lists[0].first), "timeout 30 ");
        EXPECT_EQ(r.status, 1) << c.name << ": a list that loops is a fault in the list";
        EXPECT_EQ(Count(r.out, "a.mp3: decoded"), 1u) << c.name << ": " << r.out;
        EXPECT_EQ(Lines(r.err), 1) << c.name << ": " << r.err.substr(0, 500);
        EXPECT_NE(r.err.find("already being played"), std::string::npos) << c.name << ": " << r.err.substr(0, 500);
    }
}

// Whether text is safe on a terminal: valid UTF-8 with no control other than
// the newline, and none of the characters that reorder or break a line.
std::string Unsafe(const std::string& text) {
    static const char* const bidi[] = {"\xe2\x80\x8e", "\xe2\x80\x8f", "\xe2\x80\xa8", "\xe2\x80\xa9", "\xe2\x80\xaa",
                                       "\xe2\x80\xab", "\xe2\x80\xac", "\xe2\x80\xad", "\xe2\x80\xae", "\xe2\x81\xa6",
                                       "\xe2\x81\xa7", "\xe2\x81\xa8", "\xe2\x81\xa9", "\xd8\x9c"};
    for (const char* b : bidi)
        if (text.find(b) != std::string::npos) return "a bidirectional control";
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if ((c < 0x20 && c != '\n') || c == 0x7F) return "control byte " + std::to_string(c);
        const size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (n == 0 || i + n > text.size()) return "broken UTF-8";
        uint32_t cp = n == 1 ? c : c & (0x7F >> n);
        for (size_t k = 1; k < n; ++k) {
            const unsigned char d = static_cast<unsigned char>(text[i + k]);
            if ((d >> 6) != 2) return "broken UTF-8";
            cp = cp << 6 | (d & 0x3F);
        }
        if (cp >= 0x80 && cp < 0xA0) return "a C1 control";
        i += n;
    }
    return "";
}

// Names of files and lists, and tag text, reach the terminal cleaned in
// every line that shows them: --info, -t, -v, errors, playlist lines.
TEST_F(HostileUse, NamesAndTagsReachTheTerminalCleaned) {
    struct Case {
        const char* name;
        std::string part;  // in a file name and a title
    } cases[] = {
        {"escape sequences", "\x1b]0;TITLE\x07\x1b[31mred"},
        {"broken UTF-8", "bad\xff\xfe\xc3"},
        {"bidi override",
         "\xe2\x80\xae"
         "3pm.exe"},
        {"isolate and mark", "\xe2\x81\xa6x\xe2\x80\x8fy"},
        {"line separator",
         "a\xe2\x80\xa8"
         "b"},
        {"C1 control",
         "c\xc2\x9b"
         "31m"},
    };
    for (const Case& c : cases) {
        const std::string file = dir + "/" + c.part + ".mp3", missing = dir + "/gone " + c.part + ".mp3";
        const std::string list = dir + "/" + c.part + ".m3u";
        ASSERT_EQ(qvrtest::Run("cp " + Q(F("l3.mp3")) + " " + Q(file)), 0) << c.name;
        const std::string entries = c.part + ".mp3\ngone " + c.part + ".mp3\n";
        ASSERT_TRUE(qvrtest::WriteFile(list, std::vector<uint8_t>(entries.begin(), entries.end())));
        // The title tag too, where the encoder takes the bytes.
        const std::string tagged = dir + "/tagged.mp3";
        qvrtest::Run("lame --quiet -b 64 --tt " + Q(c.part) + " --ta " + Q(c.part) + " " + Q(F("tune.wav")) + " " +
                     Q(tagged));
        for (const std::string& args :
             {"--info " + Q(file), "-t " + Q(file), "-v -w " + Q(dir + "/o.wav") + " " + Q(file), "-t " + Q(missing),
              "-t -@ " + Q(list), "--info " + Q(list), "--info " + Q(tagged), "-w " + Q(file) + " " + Q(file)}) {
            const PlayerRun r = Player(args);
            EXPECT_EQ(Unsafe(r.out), "") << c.name << ": " << args << " printed " << r.out;
            EXPECT_EQ(Unsafe(r.err), "") << c.name << ": " << args << " printed " << r.err;
        }
    }
}

// Small faults, each told in one line with the status a usage error or a
// failure has, and no output file left behind.
TEST_F(HostileUse, ContradictionsAndImpossibleStartsAreRefusedInOneLine) {
    const std::string out = dir + "/out.wav", dump = dir + "/out.mp3";
    struct Case {
        const char* name;
        std::string args;
        int status;
        const char* says;
    } cases[] = {
        {"--start past the end", "--start 9 -w " + Q(out) + " " + Q(F("l3.mp3")), 1, "past the end"},
        {"-k past the end", "-k 100000 -w " + Q(out) + " " + Q(F("l3.mp3")), 1, "past the end"},
        {"seconds of 60 or more", "--start 9:99 -w " + Q(out) + " " + Q(F("l3.mp3")), 2, "--start takes a time"},
        {"minutes of 60 or more", "--start 1:60:00 -w " + Q(out) + " " + Q(F("l3.mp3")), 2, "--start takes a time"},
        {"-w and -t", "-w " + Q(out) + " -t " + Q(F("l3.mp3")), 2, "give one"},
        {"-w and --dump", "-w " + Q(out) + " --dump " + Q(dump) + " " + Q(F("l3.mp3")), 2, "give one"},
        {"--dump and -s", "--dump " + Q(dump) + " -s " + Q(F("l3.mp3")), 2, "give one"},
        {"--info and -t", "--info -t " + Q(F("l3.mp3")), 2, "give one"},
    };
    for (const Case& c : cases) {
        const PlayerRun r = Player(c.args);
        EXPECT_EQ(r.status, c.status) << c.name << ": " << r.err;
        EXPECT_EQ(Lines(r.err), 1) << c.name << ": " << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.name << ": " << r.err;
        EXPECT_FALSE(Exists(out) || Exists(dump)) << c.name << ": an output file was left";
        std::remove(out.c_str());
        std::remove(dump.c_str());
    }
    // Times that are fine stay fine.
    for (const char* start : {"1", "0:01.5", "0:00:01", "25"}) {
        const PlayerRun r = Player("--start " + std::string(start) + " -t " + Q(F("vbr4.mp3")));
        EXPECT_EQ(r.status, 0) << start << ": " << r.err;
    }
}

// The speed test counts each part of a stream at its own format: 6 s of
// stereo then 3 s of mono is 9 s, as --info says.
TEST_F(HostileUse, DecodeTestTimesEachFormatAtItsOwnLength) {
    const std::string st = dir + "/st.mp3", mo = dir + "/mo.mp3", both = dir + "/both.mp3";
    ASSERT_EQ(qvrtest::Run("sox -n -r 44100 -c 2 " + Q(dir + "/st.wav") +
                           " synth 6 sine 440 sine 660 2>/dev/null && "
                           "sox -n -r 44100 -c 1 " +
                           Q(dir + "/mo.wav") +
                           " synth 3 sine 330 2>/dev/null && "
                           "lame --quiet -t -b 128 " +
                           Q(dir + "/st.wav") + " " + Q(st) + " && lame --quiet -t -b 64 -m m " + Q(dir + "/mo.wav") +
                           " " + Q(mo) + " && cat " + Q(st) + " " + Q(mo) + " > " + Q(both)),
              0);
    const PlayerRun r = Player("-t " + Q(both));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("decoded 0:09 of audio"), std::string::npos) << r.out;
}

// What a pipe cannot tell (its size, so its average bit rate) is said to be
// unknown, not printed as 0 or -1.
TEST_F(HostileUse, InfoOnAPipeSaysWhatItDoesNotKnow) {
    const std::string out = dir + "/info";
    ASSERT_EQ(qvrtest::Run("cat " + Q(F("vbr0.mp3")) + " 2>/dev/null | " + Q(qvrtest::PlayerPath()) +
                           " -v --info - > " + Q(out)),
              0);
    const std::string info = Text(out);
    EXPECT_EQ(info.find(" 0 kbit/s"), std::string::npos) << info;
    EXPECT_EQ(info.find("-1 bytes"), std::string::npos) << info;
    EXPECT_NE(info.find("unknown"), std::string::npos) << info;
}

// Pausing and resuming loses nothing: the device holds what it has and the
// decoder what it read ahead. The ALSA file device records every sample
// that reaches it; its file is a FIFO the test reads, so playback goes at
// the test's pace, and the pause lands while most of the stream is still to come.
TEST_F(HostileUse, PauseAndResumeDropNoSample) {
    if (!Exists("/usr/share/alsa/alsa.conf")) GTEST_SKIP() << "no ALSA";
    const std::string fifo = dir + "/device.fifo", conf = dir + "/asound.conf";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::ofstream(conf) << "</usr/share/alsa/alsa.conf>\npcm.capture {\n  type file\n  slave.pcm \"null\"\n  file \""
                        << fifo << "\"\n  format \"raw\"\n}\n";
    const std::string ref = dir + "/ref.raw";
    ASSERT_EQ(qvrtest::Run(Q(qvrtest::PlayerPath()) + " -q --no-gapless -s " + Q(F("l2.mp2")) + " > " + Q(ref)), 0);
    const std::vector<uint8_t> want = qvrtest::ReadFile(ref);
    ASSERT_GT(want.size(), 100000u);

    std::vector<uint8_t> got;
    std::atomic<bool> slow{true};
    std::thread reader([&] {
        const int fd = open(fifo.c_str(), O_RDONLY);
        if (fd < 0) return;
        uint8_t buf[4096];
        for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) {
            got.insert(got.end(), buf, buf + n);
            // About twice real time until the pause is over, then at once.
            if (slow) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        close(fd);
    });
    qvrtest::PlayerTerminal t({"-o", "alsa:capture", "--full", "--cpu", "float", F("l2.mp2")}, 100, "",
                              {"ALSA_CONFIG_PATH=" + conf});
    t.Pump(700);
    t.Type(" ");
    t.Pump(500);
    const std::string paused = t.Screen();
    t.Type(" ");
    t.Pump(300);
    slow = false;
    const int status = t.Finish(20);
    reader.join();
    if (t.Screen().find("alsa:capture") != std::string::npos && status == 2) GTEST_SKIP() << "no ALSA in this build";
    ASSERT_EQ(status, 0) << t.Screen();
    ASSERT_NE(paused.find("||"), std::string::npos) << "the pause did not show: " << paused;
    EXPECT_LT(paused.size(), t.Screen().size()) << "nothing played after the resume";
    ASSERT_EQ(got.size(), want.size()) << "samples were lost (or added) across the pause";
    EXPECT_TRUE(got == want) << "the samples differ from the decode";
}

}  // namespace
