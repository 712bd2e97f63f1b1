// SPDX-License-Identifier: MIT
// qvrplay run as a person would: conversions, errors and exit codes, playing
// to the virtual device, keys through a pseudo-terminal, Ctrl-C.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <regex>
#include <string>
#include <thread>

#include "support/decode_harness.h"
#include "support/qvrplay_runner.h"
#include "support/test_support.h"

namespace {

using qvrtest::ReadFile;

using qvrtest::PlayerFixture;
using qvrtest::RunPlayer;
using Capture = qvrtest::PlayerRun;

// Starts the built qvrplay binary and judges it by its exit status, its two output streams and the
// WAV files it writes. Most cases go through RunPlayer, which returns once the run's status and
// output are known. The interrupt test forks the player itself because it needs the process id,
// and the key test uses a pseudo-terminal because it needs a live screen. The WAV helpers below
// assume a 44-byte header followed by 16-bit little-endian samples, and the decode harness
// supplies the reference samples for conversions.
const std::string kPlayer = qvrtest::PlayerPath();

class Player : public ::testing::Test {
protected:
    void SetUp() override {
        QVR_REQUIRE_TOOL("sox");
        QVR_REQUIRE_TOOL("lame");
        QVR_REQUIRE_TOOL("twolame");
        // Without the binary each test would fail with a puzzling status, so this stops them at
        // the cause. Missing encoders are dealt with first, since the fixtures depend on them.
        ASSERT_EQ(qvrtest::Run("test -x " + kPlayer), 0) << "qvrplay is not built";
        ASSERT_FALSE(qvrtest::PlayerFixtures().empty());
    }
    static std::string F(const std::string& name) { return PlayerFixture(name); }
};

std::vector<int16_t> WavSamples(const std::vector<uint8_t>& wav) {
    std::vector<int16_t> pcm;
    // Joins two bytes, low one first: FE FF becomes 0xFFFE, which is -2 as int16_t. The i + 1
    // bound drops an odd byte at the end and makes a file shorter than the header give no samples.
    for (size_t i = 44; i + 1 < wav.size(); i += 2) pcm.push_back(int16_t(wav[i] | (wav[i + 1] << 8)));
    return pcm;
}

uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
    // Each byte is widened to uint32_t before the shift, so a top byte of 0x80 or more does not
    // run into the sign bit of int. The caller must make sure that at + 3 is inside the buffer.
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

void ExpectWellFormedWav(const std::string& path) {
    const auto wav = ReadFile(path);
    // The fixed offsets read below need the whole header. A failed ASSERT leaves only this helper,
    // and the calling test goes on.
    ASSERT_GE(wav.size(), 44u) << path;
    EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
    // Both sizes must agree with the real length of the file: one of 1044 bytes has to say 1036
    // here and 1000 at offset 40. A header left unpatched after writing would fail.
    EXPECT_EQ(Le32(wav, 4), wav.size() - 8) << "RIFF size of " << path;
    EXPECT_EQ(Le32(wav, 40), wav.size() - 44) << "data size of " << path;
    EXPECT_EQ(qvrtest::Run("sox '" + path + "' -n stat 2>/dev/null"), 0) << "sox cannot read " << path;
    if (qvrtest::HaveTool("ffmpeg")) {
        EXPECT_EQ(qvrtest::Run("ffmpeg -loglevel error -i '" + path + "' -f null - 2>/dev/null"), 0)
            << "ffmpeg cannot read " << path;
    }
}

struct ConvertCase {
    const char* file;
    const char* cpu;
    int mmx;
};

class PlayerConvert : public Player, public ::testing::WithParamInterface<ConvertCase> {};

TEST_P(PlayerConvert, WavHoldsExactlyTheLibrarysDecode) {
    const ConvertCase& c = GetParam();
    // An encoder may not be able to make every layer, so an absent or empty fixture skips this one
    // case and leaves the others running.
    if (qvrtest::Run("test -s '" + F(c.file) + "'") != 0) GTEST_SKIP() << c.file << " could not be made";
    const std::string out = qvrtest::TempDir() + "/out.wav";
    const Capture r = RunPlayer(std::string("--no-gapless --cpu ") + c.cpu + " -w '" + out + "' '" + F(c.file) + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    ExpectWellFormedWav(out);
    qvrtest::DecodeOptions options;
    options.routine = qvrtest::Routine::Full;  // what a conversion decodes with
    options.mmx = c.mmx;
    // The reference comes from decoding the stream library's bytes directly with the same mmx
    // choice as the --cpu option, so a difference points at the player's own path from decoder to
    // file.
    const auto expected = qvrtest::DecodeBytes(qvrtest::StreamLibraryBytes(F(c.file)), options).pcm;
    const auto got = WavSamples(ReadFile(out));
    // A length mismatch stops the test here, before the samples are compared position by position.
    ASSERT_EQ(got.size(), expected.size()) << c.file;
    const auto d = qvrtest::ComparePcm(got, expected);
    EXPECT_EQ(d.max, 0) << c.file << ": first differing sample " << d.first_index;

    // -s gives the same samples on standard output.
    const Capture s = RunPlayer(std::string("--no-gapless --cpu ") + c.cpu + " -s '" + F(c.file) + "'");
    ASSERT_EQ(s.status, 0) << s.err;
    // One sample is two bytes. The min in the comparison below keeps memcmp inside both buffers
    // even when this check has already failed.
    EXPECT_EQ(s.out.size(), 2 * expected.size());
    EXPECT_EQ(0, std::memcmp(s.out.data(), got.data(), std::min(s.out.size(), 2 * got.size())));
}

INSTANTIATE_TEST_SUITE_P(Layers, PlayerConvert,
                         ::testing::Values(ConvertCase{"l1.mp1", "float", 0}, ConvertCase{"l1.mp1", "mmx", 1},
                                           ConvertCase{"l2.mp2", "float", 0}, ConvertCase{"l2.mp2", "mmx", 1},
                                           ConvertCase{"l3.mp3", "float", 0}, ConvertCase{"l3.mp3", "mmx", 1}),
                         [](const auto& info) {
                             // Test names may hold only letters, digits and underscores, so the
                             // extension is cut off: "l1.mp1" with "float" becomes "l1_float". The
                             // names must also be unique, which the file and cpu pair gives.
                             std::string name = std::string(info.param.file).substr(0, 2) + "_" + info.param.cpu;
                             return name;
                         });

TEST_F(Player, ErrorsAreOneLineWithTheirExitStatus) {
    struct Case {
        std::string args, message;
        int status;
    } cases[] = {
        {"'" + F("missing.mp3") + "'", "qvrplay: " + F("missing.mp3") + ": no such file\n", 1},
        {"-t '" + F("text.mp3") + "'", "qvrplay: " + F("text.mp3") + ": not an MPEG audio stream\n", 1},
        {"-w /nonexistent-dir/out.wav '" + F("l2.mp2") + "'",
         "qvrplay: " + F("l2.mp2") + ": cannot write /nonexistent-dir/out.wav: No such file or directory\n", 1},
        {"--bogus x.mp3", "qvrplay: unknown option --bogus (try 'qvrplay --help')\n", 2},
        {"", "qvrplay: no file given (try 'qvrplay --help')\n", 2},
        {"--cpu 486 x.mp3", "qvrplay: --cpu takes mmx, float or precise, not '486' (try 'qvrplay --help')\n", 2},
        {"--eq 1,2,3 x.mp3", "qvrplay: the equalizer takes 32 gains, got 3 (try 'qvrplay --help')\n", 2},
        {"-e 1,2,3 x.mp3", "qvrplay: -e takes s16, s24, s32 or f32, not '1,2,3' (try 'qvrplay --help')\n", 2},
        {"-e s24 x.mp3", "qvrplay: -e sets the samples of -w and -s (try 'qvrplay --help')\n", 2},
        {"-w '" + F("l2.mp2") + "' '" + F("l2.mp2") + "'",
         "qvrplay: " + F("l2.mp2") + " is also an input of this run; it is left as it is\n", 1},
    };
    // Messages are compared whole, so an extra line or a missing newline fails. Status 1 is for
    // trouble with a file and 2 for a bad command line. The x.mp3 cases expect only the option's
    // message, so the options must be checked before any file is opened.
    for (const Case& c : cases) {
        const Capture r = RunPlayer(c.args);
        EXPECT_EQ(r.status, c.status) << c.args;
        EXPECT_EQ(r.err, c.message) << c.args;
    }
}

TEST_F(Player, AFailedFileDoesNotStopTheOthers) {
    // The missing file comes first, so the second one is decoded only if the run carries on. The
    // status still has to remember the earlier failure.
    const Capture r = RunPlayer("-t '" + F("missing.mp3") + "' '" + F("l2.mp2") + "'");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("no such file"), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("decoded 0:04 of audio"), std::string::npos) << r.out;
}

TEST_F(Player, SystemStreamWithoutAudioIsNamed) {
    QVR_REQUIRE_TOOL("ffmpeg");
    const std::string mpg = qvrtest::TempDir() + "/video.mpg";
    // One second of test picture with no sound makes a valid system stream, so the player has to
    // recognise the container and yet find no audio in it.
    ASSERT_EQ(qvrtest::Run("ffmpeg -loglevel error -y -f lavfi -i testsrc=d=1:s=160x120 -c:v mpeg1video -f mpeg '" +
                           mpg + "'"),
              0);
    const Capture r = RunPlayer("-t '" + mpg + "'");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "qvrplay: " + mpg + ": no MPEG audio in this system stream\n");
}

TEST_F(Player, PlaysToTheVirtualDeviceAndSaysWhatItPlays) {
    const Capture r = RunPlayer("-o virtual-fast '" + F("l3.mp3") + "' '" + F("l2.mp2") + "'");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find(F("l3.mp3") + ": Layer III, 128 kbit/s, 44100 Hz"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(F("l2.mp2") + ": Layer II, 192 kbit/s, 44100 Hz"), std::string::npos) << r.err;
    // Standard error is captured here and is not a terminal, so no colour or cursor sequences may
    // appear in it.
    EXPECT_EQ(r.err.find("\x1b"), std::string::npos) << "escape codes when not on a terminal";
}

TEST_F(Player, InfoAndSpeedTest) {
    Capture r = RunPlayer("--info '" + F("l3.mp3") + "'");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Layer III, 128 kbit/s, 44100 Hz"), std::string::npos) << r.out;
    r = RunPlayer("-t '" + F("long.mp2") + "'");
    EXPECT_EQ(r.status, 0) << r.err;
    // The pattern allows 10:00 to 10:09, leaving room for the encoder's padding at the ends of the
    // stream.
    EXPECT_TRUE(std::regex_search(r.out, std::regex("decoded 10:0[0-9] of audio in [0-9.]+ s"))) << r.out;
}

// The size of a file, or 0 while it does not exist. A stat, not a read: a
// read of the growing WAV chases the writer to its end.
off_t FileSize(const std::string& path) {
    // The struct keyword is needed because stat is also the name of the function called below.
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_size : 0;
}

TEST_F(Player, InterruptDuringConversionLeavesAReadableWav) {
    const std::string out = qvrtest::TempDir() + "/cut.wav";
    // 192 kbit/s in, 44100 Hz stereo out.
    const off_t full = FileSize(F("long.mp2")) / 24000 * 44100 * 4;
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    // The child becomes the player directly, with no shell in between, so pid is the player's own
    // and the signal reaches it.
    if (pid == 0) {
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 2);
        execl(kPlayer.c_str(), "qvrplay", "-w", out.c_str(), F("long.mp2").c_str(), (char*)nullptr);
        // Reached only if execl fails. _exit leaves at once, without running the test program's
        // exit handlers a second time in the child.
        _exit(127);
    }
    // Interrupt as soon as samples follow the header: minutes of audio are
    // still to come in every build, sanitizers or not.
    for (int i = 0; i < 20000 && FileSize(out) <= 44; ++i) std::this_thread::sleep_for(std::chrono::microseconds(500));
    // The size is taken before the signal but checked only after waitpid, so a failure here does
    // not leave the child running or unreaped.
    const off_t at_interrupt = FileSize(out);
    kill(pid, SIGINT);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_GT(at_interrupt, 44) << "the conversion never began writing samples";
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    // 130 is 128 plus 2, the number of SIGINT. WIFEXITED above means the player has to catch the
    // signal and exit by itself, since dying from it would not give it time to finish the header.
    EXPECT_EQ(WEXITSTATUS(status), 130);
    // For 600 s of audio, full is 600 * 44100 * 4 = 105840000 bytes, so the cut file must stay
    // below 52920000.
    EXPECT_LT(FileSize(out), full / 2) << "the conversion went on long after the interrupt";
    ExpectWellFormedWav(out);
}

// Keys through a pseudo-terminal: pause holds the position, seek moves it,
// q quits and restores the terminal.
TEST_F(Player, KeysDriveThePlayerOnATerminal) {
    qvrtest::PlayerTerminal t({"-o", "virtual", F("long.mp2")}, 80);
    auto tail = [&]() { return t.Screen().substr(t.Screen().size() > 400 ? t.Screen().size() - 400 : 0); };
    t.Pump(1500);
    ASSERT_GE(t.Elapsed(), 0) << "no status line: " << t.Screen();
    t.Type(" ");  // pause
    t.Pump(300);
    // The pump before this lets the player act on the key and redraw, so the value read is the
    // paused one and not an older line.
    const int paused_at = t.Elapsed();
    t.Pump(1500);
    EXPECT_EQ(t.Elapsed(), paused_at) << "the position moved while paused";
    t.Type(" ");  // resume
    t.Pump(300);
    const int before_seek = t.Elapsed();
    t.Type("\x1b[C");  // seek forward 10 s
    t.Pump(800);
    // One second less than the ten of the seek is allowed for rounding in the displayed time: from
    // 3 the position must reach at least 12.
    EXPECT_GE(t.Elapsed(), before_seek + 9) << tail();
    t.Type("q");
    EXPECT_EQ(t.Finish(20), 0) << "q did not quit: " << tail();
    struct termios attributes {};
    ASSERT_EQ(tcgetattr(t.Master(), &attributes), 0);
    // Reading keys one by one needs line editing and echo turned off, so both flags must be back
    // on after the player has gone.
    EXPECT_TRUE((attributes.c_lflag & ICANON) && (attributes.c_lflag & ECHO)) << "the terminal was left in raw mode";
}

}  // namespace

namespace {

size_t WavDataBytes(const std::string& path) {
    const auto wav = ReadFile(path);
    // The test on the size keeps the unsigned subtraction from wrapping to a huge number for a
    // short or empty file.
    return wav.size() > 44 ? wav.size() - 44 : 0;
}

// Options that change what is decoded: where it starts, the equalizer, the
// echo; and the quiet mode.
TEST_F(Player, StartEqualizerEchoAndQuiet) {
    const std::string dir = qvrtest::TempDir();
    auto convert = [&](const std::string& options, const std::string& name) {
        const Capture r = RunPlayer(options + " -w '" + dir + "/" + name + "' '" + F("l2.mp2") + "'");
        // An EXPECT and not an ASSERT, because ASSERT returns without a value and this lambda
        // returns the file's bytes.
        EXPECT_EQ(r.status, 0) << options << ": " << r.err;
        return qvrtest::ReadFile(dir + "/" + name);
    };
    const auto plain = convert("", "plain.wav");
    ASSERT_GT(plain.size(), 44u);
    // Sixteen-bit stereo at 44100 Hz takes 176400 bytes a second, so 705600 bytes of samples are 4
    // s.
    const double seconds = double(plain.size() - 44) / (44100 * 4);

    convert("--start 0:02", "start.wav");
    const double left = double(WavDataBytes(dir + "/start.wav")) / (44100 * 4);
    // A tenth of a second is about four frames of 1152 samples, so the start may fall on a frame
    // boundary near the requested time.
    EXPECT_NEAR(left, seconds - 2, 0.1) << "--start 0:02 of a " << seconds << " s stream";

    EXPECT_NE(convert("--eq-preset radio", "radio.wav"), plain) << "the radio curve changed nothing";
    EXPECT_EQ(convert("--eq-preset flat", "flat.wav"), plain) << "the flat curve changed the sound";
    EXPECT_NE(convert("--echo 3", "echo.wav"), plain) << "the echo changed nothing";

    const Capture quiet = RunPlayer("-q -o virtual-fast '" + F("l2.mp2") + "'");
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.err, "") << "-q still printed";
    const Capture volume = RunPlayer("--volume 40 -o virtual-fast '" + F("l2.mp2") + "'");
    EXPECT_EQ(volume.status, 0) << volume.err;

    for (const char* bad : {"--eq-preset loudest", "--echo 9", "--volume 101", "--start 1:xx"}) {
        const Capture r = RunPlayer(std::string(bad) + " '" + F("l2.mp2") + "'");
        EXPECT_EQ(r.status, 2) << bad;
        // Position 0 means that the message starts with the program's name, not merely that it
        // contains it.
        EXPECT_EQ(r.err.find("qvrplay: "), 0u) << bad << ": " << r.err;
    }
}

}  // namespace
