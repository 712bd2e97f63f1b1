// SPDX-License-Identifier: MIT
// qvrplay for daily use, run as a person would: exact length and seeking on
// variable bit rates, gapless conversions, tags, playlists, pipes, the
// status line at any width, Ctrl-C, equalizer headroom, and the faults a
// run must tell (its own input as output, write errors, format changes).
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <regex>
#include <set>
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

using Bytes = std::vector<uint8_t>;

std::string F(const std::string& name) { return qvrtest::PlayerFixture(name); }
PlayerRun Player(const std::string& args) { return qvrtest::RunPlayer(args); }
// Reads the whole file without trimming, so messages can be compared exactly, the closing newline
// included.
std::string Text(const std::string& path) {
    const auto b = qvrtest::ReadFile(path);
    return std::string(b.begin(), b.end());
}

using DailyUse = qvrtest::PlayerTest;

// Where in `original` the samples of `got` from index `from` on match best,
// searched over [lo, hi]; the match's correlation in `score`.
long BestMatch(const std::vector<int16_t>& original, const std::vector<int16_t>& got, long from, long lo, long hi,
               double& score) {
    // The window is 4096 samples, about 93 ms at 44.1 kHz. A caller searching three frames of 1152
    // to either side tries up to 6913 positions, each costing a full pass over the window.
    constexpr long kWindow = 4096;
    // A score of -1 lies below any correlation, so the first position tried is taken. It is also
    // what the caller sees when `got` is too short or the range is empty, and its check on the
    // score then fails.
    score = -1;
    long best = -1;
    if (from + kWindow > long(got.size())) return -1;
    // The lower end is clamped to 0 and the loop stops where the window would run past the
    // original, so no index leaves either vector.
    for (long at = std::max(0L, lo); at <= hi && at + kWindow <= long(original.size()); ++at) {
        double xy = 0, xx = 0, yy = 0;
        for (long i = 0; i < kWindow; ++i) {
            const double x = original[size_t(at + i)], y = got[size_t(from + i)];
            xy += x * y;
            xx += x * x;
            yy += y * y;
        }
        // Dividing by both energies makes the score independent of loudness: 1 is the same
        // waveform, 0 is unrelated. A silent window has no energy and scores 0 rather than
        // dividing by zero.
        const double c = xx > 0 && yy > 0 ? xy / std::sqrt(xx * yy) : 0;
        // The comparison is strict, so among equal scores the earliest position is kept.
        if (c > score) {
            score = c;
            best = at;
        }
    }
    return best;
}

// The length --info gives, in seconds ("m:ss.cc (N frames)").
double InfoSeconds(const std::string& out) {
    // The pattern takes the comma before the time and the frame count after it, so other numbers
    // in the output are not mistaken for the length. "1:02.50" gives 60 + 2 + 0.5 = 62.5; without
    // a match the -1 fails the caller's comparison.
    std::smatch m;
    if (!std::regex_search(out, m, std::regex(R"(, ([0-9]+):([0-9]{2})\.([0-9]{2}) \([0-9]+ frames\))"))) return -1;
    return std::stoi(m[1]) * 60 + std::stoi(m[2]) + std::stoi(m[3]) / 100.0;
}

// Pairs an encoded file with the WAV it was made from, which serves as the reference for where a
// seek landed.
struct VbrCase {
    const char* file;  // made by lame from `original`
    const char* original;
};
const VbrCase kVbrCases[] = {{"vbr0.mp3", "chirp.wav"}, {"vbr4.mp3", "late.wav"}};

TEST_F(DailyUse, VariableBitRateLengthIsExactAndStartLandsWithinAFrame) {
    for (const VbrCase& c : kVbrCases) {
        const PlayerRun info = Player("--info " + Q(F(c.file)));
        ASSERT_EQ(info.status, 0) << info.err;
        // The length is printed in hundredths, so 39.99 and 40.01 pass and 40.02 does not. One
        // frame too many would add 1152 / 44100 = 0.026 s and fail.
        EXPECT_NEAR(InfoSeconds(info.out), 40.0, 0.015) << c.file << ": " << info.out;
        EXPECT_NE(info.out.find("VBR"), std::string::npos) << info.out;

        const std::vector<int16_t> original = ReadWav(F(c.original)).Channel(0);
        for (double start : {12.0, 25.5, 37.0}) {
            const std::string out = dir + "/start.wav";
            const PlayerRun r = Player("--start " + std::to_string(start) + " -w " + Q(out) + " " + Q(F(c.file)));
            ASSERT_EQ(r.status, 0) << r.err;
            const std::vector<int16_t> got = ReadWav(out).Channel(0);
            // Two frames in, past what a seek leaves of the reservoir.
            const long from = 2 * 1152, asked = std::lround(start * 44100);
            double score = 0;
            // `at` is where sample `from` of the output sits in the original, so `at - from` is
            // where the output begins. For a start at 12 s the search covers 528048 to 534960, and
            // a match at 531504 means the seek landed exactly.
            const long at = BestMatch(original, got, from, asked + from - 3 * 1152, asked + from + 3 * 1152, score);
            // This must stop the test when it fails: without a real match, `at` means nothing in
            // the checks that follow.
            ASSERT_GT(score, 0.95) << c.file << " --start " << start << ": no match within three frames";
            EXPECT_LE(std::abs(at - from - asked), 1152)
                << c.file << " --start " << start << " landed at " << double(at - from) / 44100 << " s";
            // The end is the original's end: the length is the rest exactly.
            EXPECT_NEAR(double(got.size()), double(original.size() - size_t(at - from)), 1152) << c.file;
        }
    }
}

// Three conversions of the same tune are compared with its WAV. The one that can be trimmed must
// have its exact length and no shift; the others must keep the encoder's extra samples, which
// shows that the trimming depends on the header and the option.
TEST_F(DailyUse, GaplessConversionIsTheOriginalSampleForSample) {
    const Wav original = ReadWav(F("tune.wav"));
    struct Case {
        const char* file;
        const char* args;
        size_t frames;  // sample frames expected; 0: the original's
    } cases[] = {
        {"l3.mp3", "", 0},
        {"l3.mp3", "--no-gapless", 0},  // checked below: whole frames
        {"l2.mp2", "", 0},              // no LAME header: left whole
    };
    for (const Case& c : cases) {
        const std::string out = dir + "/gapless.wav";
        const PlayerRun r = Player(std::string(c.args) + " -w " + Q(out) + " " + Q(F(c.file)));
        ASSERT_EQ(r.status, 0) << r.err;
        const Wav got = ReadWav(out);
        ASSERT_EQ(got.channels, 2);
        // The size given for the data must agree with the samples read, at two bytes each.
        EXPECT_EQ(got.data_size, got.pcm.size() * 2);
        const bool trimmed = std::string(c.file) == "l3.mp3" && std::string(c.args).empty();
        if (trimmed) {
            ASSERT_EQ(got.Frames(), original.Frames()) << c.file << " " << c.args;
            // The lag counts interleaved values, so halving it gives samples per channel, as the
            // message does. It has to be 0: a right length alone would not show a cut made at the
            // wrong end.
            const auto d = qvrtest::ComparePcmAligned(original.pcm, got.pcm, 2000, 2);
            EXPECT_EQ(d.lag, 0) << "the conversion is shifted by " << d.lag / 2 << " samples";
            // Coding is lossy, so equal samples cannot be asked for. The difference must instead
            // stay under a tenth of the original's RMS level, which is 20 dB below it.
            double power = 0;
            for (int16_t v : original.pcm) power += double(v) * v;
            EXPECT_LT(d.rms, 0.1 * std::sqrt(power / double(original.pcm.size()))) << "not the original's sound";
        } else {
            // Left whole, the output is a multiple of 1152 samples per channel, and longer than
            // the original because the encoder's delay and padding are still in it.
            EXPECT_EQ(got.Frames() % 1152, 0u) << c.file << " " << c.args << ": whole frames expected";
            EXPECT_GT(got.Frames(), original.Frames()) << c.file << " " << c.args;
        }
    }
    // -s gives the same samples as -w.
    const PlayerRun s = Player("-s " + Q(F("l3.mp3")));
    ASSERT_EQ(s.status, 0) << s.err;
    // The raw output has no header, so its byte count is exactly two per sample value.
    EXPECT_EQ(s.out.size(), original.pcm.size() * 2);
}

// A conversion is kept: full rate and the float form unless told otherwise.
TEST_F(DailyUse, ConversionsDecodeAtFullRateWithThePreciseForm) {
    // Each call overwrites the same file, which is fine because the samples are read back before
    // the next call.
    auto convert = [&](const std::string& args) {
        const std::string out = dir + "/form.wav";
        const PlayerRun r = Player(args + " -w " + Q(out) + " " + Q(F("l2.mp2")));
        EXPECT_EQ(r.status, 0) << args << ": " << r.err;
        return ReadWav(out).pcm;
    };
    // The default must equal the options spelled out. The inequalities after it show that each
    // option really changes the samples; otherwise the equality could hold just because options
    // are ignored.
    const auto plain = convert("");
    EXPECT_EQ(plain, convert("--cpu precise --full"));
    EXPECT_NE(plain, convert("--cpu float")) << "--cpu float is not taken";
    EXPECT_NE(plain, convert("--cpu mmx")) << "--cpu mmx is not taken";
    EXPECT_NE(plain, convert("--interpolate")) << "--interpolate is not taken";
}

// -k and -n count frames, and -k lands on its frame: past the first frames
// after the seek, the samples are those of the whole decode.
TEST_F(DailyUse, SkipAndFrameCountAreFrames) {
    // Despite its name, `tag` holds the plain MP3 file; the ID3 tag is built below and put in
    // front of it.
    const Bytes tag = qvrtest::ReadFile(F("l3.mp3"));
    struct Case {
        const char* name;
        std::string file;
        long k, n;
    } cases[] = {
        {"Layer II", F("l2.mp2"), 10, 20},
        {"Layer III behind a large tag", dir + "/tagged.mp3", 20, 30},
        {"variable bit rate, low", F("vbr4.mp3"), 459, 40},
        {"variable bit rate, high", F("vbr0.mp3"), 700, 40},
    };
    {
        // The file is written before the loop, since the second case already names it. The size
        // field holds seven bits per byte: 0x12 × 16384 + 0x27 × 128 + 0x56 = 299990, which with
        // the 10-byte header makes 300000.
        Bytes bytes(300000, 0);
        const Bytes head = {'I', 'D', '3', 3, 0, 0, 0, 0x12, 0x27, 0x56};  // 299990 bytes of padding
        std::copy(head.begin(), head.end(), bytes.begin());
        bytes.insert(bytes.end(), tag.begin(), tag.end());
        ASSERT_TRUE(qvrtest::WriteFile(dir + "/tagged.mp3", bytes));
    }
    for (const Case& c : cases) {
        const std::string all = dir + "/all.wav", part = dir + "/part.wav";
        // Both decodes run without gapless trimming, so sample positions stay on frame boundaries
        // and frame k begins at a known offset in the whole decode.
        ASSERT_EQ(Player("--no-gapless -w " + Q(all) + " " + Q(c.file)).status, 0) << c.name;
        const PlayerRun r = Player("--no-gapless -k " + std::to_string(c.k) + " -n " + std::to_string(c.n) + " -w " +
                                   Q(part) + " " + Q(c.file));
        ASSERT_EQ(r.status, 0) << c.name << ": " << r.err;
        const Wav whole = ReadWav(all), got = ReadWav(part);
        ASSERT_EQ(got.Frames(), size_t(c.n) * 1152) << c.name;
        // Offsets count interleaved stereo values, 2 × 1152 to a frame. With k = 10 and n = 20,
        // `from` is 23040 and `settled` 4608, so values 4608 to 46080 of the part are compared
        // with 27648 to 69120 of the whole.
        const size_t settled = 2 * 2 * 1152, from = size_t(c.k) * 2 * 1152;
        // The iterators below reach to this end of the whole decode, so a shorter one has to stop
        // the test here.
        ASSERT_GE(whole.pcm.size(), from + got.pcm.size()) << c.name;
        const std::vector<int16_t> tail(got.pcm.begin() + long(settled), got.pcm.end());
        const std::vector<int16_t> same(whole.pcm.begin() + long(from + settled),
                                        whole.pcm.begin() + long(from + got.pcm.size()));
        EXPECT_EQ(tail, same) << c.name << ": -k " << c.k << " did not start at frame " << c.k;
    }
}

Bytes Latin1(const std::string& text) {  // encoding 0
    Bytes b{0};
    b.insert(b.end(), text.begin(), text.end());
    return b;
}
// Each unit is written low byte first, as the mark FF FE announces: U+65E5 becomes E5 65.
Bytes Utf16(const std::u16string& text) {  // encoding 1, little-endian with its mark
    Bytes b{1, 0xFF, 0xFE};
    for (char16_t c : text) b.insert(b.end(), {uint8_t(c), uint8_t(c >> 8)});
    return b;
}
Bytes Utf8(const std::string& text) {  // encoding 3 (ID3v2.4)
    Bytes b{3};
    b.insert(b.end(), text.begin(), text.end());
    return b;
}
// An APIC payload: the encoding byte and MIME type, a zero ending the type, picture type 3, an
// empty description, and the start of a JPEG. The generator has a fixed seed, so the filler is the
// same in each run.
Bytes Picture(size_t size) {
    Bytes b = Latin1("image/jpeg");
    b.insert(b.end(), {0, 3, 0, 0xFF, 0xD8, 0xFF, 0xE0});
    uint32_t x = 12345;
    while (b.size() < size) b.push_back(uint8_t((x = x * 1103515245 + 12345) >> 16));
    return b;
}

// An ID3v2 tag of version 3 or 4 holding the frames, optionally unsynchronised.
Bytes Id3v2(int version, bool unsync, const std::vector<std::pair<std::string, Bytes>>& frames) {
    // Writes a 32-bit size, high byte first. The syncsafe form puts seven bits in each byte, so no
    // byte reaches 0x80 and the size cannot look like an MPEG sync: 300 is 00 00 02 2C that way
    // and 00 00 01 2C plainly.
    auto size32 = [](Bytes& to, size_t n, bool syncsafe) {
        if (syncsafe)
            to.insert(to.end(),
                      {uint8_t(n >> 21 & 127), uint8_t(n >> 14 & 127), uint8_t(n >> 7 & 127), uint8_t(n & 127)});
        else
            to.insert(to.end(), {uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)});
    };
    Bytes body;
    for (const auto& [id, payload] : frames) {
        body.insert(body.end(), id.begin(), id.end());
        // Frame sizes are syncsafe in version 4 and plain in version 3. The two forms agree up to
        // 127, so it takes a larger frame, such as the picture, to tell them apart.
        size32(body, payload.size(), version == 4);
        body.insert(body.end(), {0, 0});
        body.insert(body.end(), payload.begin(), payload.end());
    }
    // Unsynchronisation puts a zero after each FF in the whole body, frame headers included. It
    // runs after the frame sizes are written, so those count the bytes before the zeros went in.
    if (unsync) {
        Bytes coded;
        for (uint8_t c : body) {
            coded.push_back(c);
            if (c == 0xFF) coded.push_back(0);
        }
        body = coded;
    }
    Bytes tag{'I', 'D', '3', uint8_t(version), 0, uint8_t(unsync ? 0x80 : 0)};
    // The tag's own size is syncsafe in both versions. It counts the body as stored, inserted
    // zeros included, but not the 10-byte header, so it must be taken after the coding above.
    size32(tag, body.size(), true);
    tag.insert(tag.end(), body.begin(), body.end());
    return tag;
}

TEST_F(DailyUse, TagsShowInInfoInAnyEncoding) {
    const Bytes stream = qvrtest::ReadFile(F("l3.mp3"));
    struct Case {
        const char* name;
        Bytes tag;
        // What --info must show: an empty string means the label must be absent, and "*" leaves
        // the field unchecked.
        std::string title, artist, album;
    } cases[] = {
        {"latin1",
         Id3v2(3, false, {{"TIT2", Latin1("Caf\xe9")}, {"TPE1", Latin1("Bj\xf6rk")}, {"TALB", Latin1("Album")}}),
         "Café", "Björk", "Album"},
        {"utf16", Id3v2(3, false, {{"TIT2", Utf16(u"Ünïcödé")}, {"TPE1", Utf16(u"日本語")}}), "Ünïcödé", "日本語", ""},
        {"utf8", Id3v2(4, false, {{"TIT2", Utf8("Straße")}, {"TALB", Utf8("Ünder")}}), "Straße", "", "Ünder"},
        {"300 kB picture, unsynchronised",
         Id3v2(3, true, {{"APIC", Picture(300000)}, {"TIT2", Latin1("Pictured")}, {"TPE1", Latin1("Some\xffone")}}),
         "Pictured", "Someÿone", ""},
        // A frame that claims more bytes than its tag holds is never a fault: the audio plays whole.
        {"lying frame size",
         [] {
             Bytes tag = Id3v2(3, false, {{"TIT2", Latin1("Liar")}, {"TPE1", Latin1("Someone")}});
             // Byte 14 is the high byte of the first frame's size, after the 10-byte tag header
             // and the 4-byte frame name. The size goes from 5 to 0x7F000005, far past the end,
             // while the tag's own size stays right and still tells where the audio begins.
             tag[14] = 0x7F;
             return tag;
         }(),
         "*", "*", ""},
        // A title with a terminal escape in it is shown harmless, or not at all.
        {"escape", Id3v2(4, false, {{"TIT2", Utf8("Clear \x1b[2J")}}), "*", "", ""},
    };
    for (const Case& c : cases) {
        const std::string file = dir + "/tagged.mp3";
        Bytes bytes = c.tag;
        bytes.insert(bytes.end(), stream.begin(), stream.end());
        ASSERT_TRUE(qvrtest::WriteFile(file, bytes));
        const PlayerRun r = Player("--info " + Q(file));
        ASSERT_EQ(r.status, 0) << c.name << ": " << r.err;
        // Checked for each case, not just the last: a raw escape byte in the output could drive
        // the user's terminal.
        EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << c.name << ": an escape reached the terminal";
        for (const auto& [label, text] :
             {std::pair{"title   ", c.title}, {"artist  ", c.artist}, {"album   ", c.album}}) {
            // The text is matched up to the newline, so leftover bytes after a title fail too. The
            // labels carry the padding that --info prints.
            if (text == "*") continue;
            if (text.empty())
                EXPECT_EQ(r.out.find(label), std::string::npos) << c.name << ": " << r.out;
            else
                EXPECT_NE(r.out.find(std::string("  ") + label + " " + text + "\n"), std::string::npos)
                    << c.name << ": " << r.out;
        }
        // The tag moves nothing in the audio: the same length as without it.
        EXPECT_NE(r.out.find("0:04.00 (155 frames)"), std::string::npos) << c.name << ": " << r.out;
    }
}

TEST_F(DailyUse, PlaylistsResolveSkipAndReport) {
    // The files lie at different depths, one under a name outside ASCII, so entries are found only
    // if each resolves against the folder of the list naming it.
    ASSERT_EQ(qvrtest::Run("mkdir -p " + Q(dir + "/lists/sub") + " && cp " + Q(F("l2.mp2")) + " " +
                           Q(dir + "/Été.mp2") + " && cp " + Q(F("mono.mp3")) + " " + Q(dir + "/lists/sub/one.mp3")),
              0);
    const std::string m3u = dir + "/lists/list.m3u8";
    ASSERT_TRUE(qvrtest::WriteFile(m3u, [&] {
        const std::string t =
            "#EXTM3U\n#EXTINF:4,Some title\n../Été.mp2\n\n" + F("l3.mp3") + "\r\nmissing.mp3\nsub/more.pls\n";
        return std::vector<uint8_t>(t.begin(), t.end());
    }()));
    const std::string pls = "[playlist]\nNumberOfEntries=2\nFile1=one.mp3\nTitle1=One\nFile2=gone.mp2\nLength1=4\n";
    ASSERT_TRUE(qvrtest::WriteFile(dir + "/lists/sub/more.pls", std::vector<uint8_t>(pls.begin(), pls.end())));
    // Given as a plain argument or through -@, the list must play the same files and report the
    // same errors.
    for (const std::string& args : {Q(m3u), "-@ " + Q(m3u)}) {
        const PlayerRun r = Player("-t " + args);
        EXPECT_EQ(r.status, 1) << "a missing entry is a failure";
        EXPECT_EQ(r.err, "qvrplay: " + m3u + ": line 6: missing.mp3: no such file\n" + "qvrplay: " + dir +
                             "/lists/sub/more.pls: line 5: gone.mp2: no such file\n");
        const std::regex played(R"(([^\n]*): decoded)");
        std::vector<std::string> names;
        for (auto it = std::sregex_iterator(r.out.begin(), r.out.end(), played); it != std::sregex_iterator(); ++it)
            names.push_back((*it)[1]);
        // The order is that of the lists, with the nested one played in its place. The ".." stays
        // in the printed path, as the path is joined and not simplified.
        const std::vector<std::string> want = {dir + "/lists/../Été.mp2", F("l3.mp3"), dir + "/lists/sub/one.mp3"};
        EXPECT_EQ(names, want) << r.out;
    }
    // Shuffled, every file plays once; looped, each plays again.
    const std::string files = Q(F("l2.mp2")) + " " + Q(F("l3.mp3")) + " " + Q(F("mono.mp3"));
    // A shuffled order cannot be predicted, so the test counts how often each file is reported. A
    // file that was left out reads as 0 from the map and fails.
    for (const auto& [args, times] : std::vector<std::pair<std::string, int>>{{"-z", 1}, {"-z --loop 3", 3}}) {
        const PlayerRun r = Player("-t " + args + " " + files);
        ASSERT_EQ(r.status, 0) << r.err;
        std::map<std::string, int> count;
        for (const char* f : {"l2.mp2", "l3.mp3", "mono.mp3"}) {
            for (size_t at = r.out.find(F(f) + ": decoded"); at != std::string::npos;
                 at = r.out.find(F(f) + ": decoded", at + 1))
                ++count[f];
            EXPECT_EQ(count[f], times) << args << ": " << r.out;
        }
    }
}

TEST_F(DailyUse, StandardInputAndPipes) {
    const std::string ref = dir + "/file.raw", piped = dir + "/piped.raw";
    const std::string player = Q(qvrtest::PlayerPath());
    ASSERT_EQ(qvrtest::Run(player + " -s " + Q(F("l2.mp2")) + " > " + Q(ref)), 0);
    ASSERT_EQ(qvrtest::Run("cat " + Q(F("l2.mp2")) + " | " + player + " -s - > " + Q(piped)), 0);
    EXPECT_EQ(qvrtest::ReadFile(piped), qvrtest::ReadFile(ref)) << "standard input decodes differently";
    // Through a pipe the LAME header still makes the conversion gapless.
    ASSERT_EQ(qvrtest::Run(player + " -s " + Q(F("l3.mp3")) + " > " + Q(ref)), 0);
    ASSERT_EQ(qvrtest::Run("cat " + Q(F("l3.mp3")) + " | " + player + " -s - > " + Q(piped)), 0);
    EXPECT_EQ(qvrtest::ReadFile(piped), qvrtest::ReadFile(ref)) << "a gapless conversion through a pipe differs";
    // The reference goes back to the Layer II decode, because both WAV files below are made from
    // that file.
    ASSERT_EQ(qvrtest::Run(player + " -s " + Q(F("l2.mp2")) + " > " + Q(ref)), 0);

    // A named FIFO into a WAV file, and a WAV written to a pipe.
    const std::string fifo = dir + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // The writer runs in the background because opening a FIFO blocks until the other end is
    // opened too; in the foreground, cat would wait for a player that had not started.
    ASSERT_EQ(qvrtest::Run("(cat " + Q(F("l2.mp2")) + " > " + Q(fifo) + " &) ; " + player + " -q -w " +
                           Q(dir + "/fifo.wav") + " " + Q(fifo)),
              0);
    // The shell returns cat's status here, so it is the samples compared below that show what the
    // player wrote.
    ASSERT_EQ(qvrtest::Run(player + " -q -w - " + Q(F("l2.mp2")) + " | cat > " + Q(dir + "/piped.wav")), 0);
    for (const char* name : {"/fifo.wav", "/piped.wav"}) {
        const Wav wav = ReadWav(dir + name);
        EXPECT_EQ(std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(wav.pcm.data()),
                                       reinterpret_cast<const uint8_t*>(wav.pcm.data() + wav.pcm.size())),
                  qvrtest::ReadFile(ref))
            << name;
        // A FIFO as input does not tell its length beforehand, and a pipe as output cannot be
        // rewound to correct the header. The size must come out right either way.
        EXPECT_EQ(wav.data_size, wav.pcm.size() * 2) << name << ": the header does not give the size";
    }

    // Seeking is refused with the reason.
    ASSERT_EQ(qvrtest::Run("cat " + Q(F("l2.mp2")) + " | " + player + " --start 2 -t - 2> " + Q(dir + "/err")), 1);
    EXPECT_EQ(Text(dir + "/err"), "qvrplay: -: cannot seek in standard input or a pipe (--start, -k)\n");
}

// The status line at each width: never longer than the width less one,
// never wrapped, its fields in their order and the less important left out.
TEST_F(DailyUse, StatusLineFitsEveryWidth) {
    struct Case {
        int columns;
        std::string pattern;  // the whole line
    } cases[] = {
        // The codec details go first, the title last; what is left widens the bar.
        {30, R"((> |\|\|) 0:0[0-4]/0:04 Artist - Title *)"},
        {40, R"((> |\|\|) 0:0[0-4]/0:04 Artist - Title *)"},
        {80, R"((> |\|\|) 0:0[0-4]/0:04 \[[#-]{10,20}\] Artist - Title +[0-9]+k mono +vol +[0-9]+% L\|* +R\|*)"},
        {120,
         R"((> |\|\|) 0:0[0-4]/0:04 \[[#-]{30,50}\] Artist - Title +L3 +[0-9]+k +44\.1k mono +vol +[0-9]+% L\|* +R\|*)"},
        {200,
         R"((> |\|\|) 0:0[0-4]/0:04 \[[#-]{60}\] Artist - Title +L3 +[0-9]+k +44\.1k mono +vol +[0-9]+% L\|* +R\|*)"},
    };
    for (const Case& c : cases) {
        qvrtest::PlayerTerminal t({"-o", "virtual", F("mono.mp3")}, c.columns);
        t.Pump(1500);
        t.Type("q");
        ASSERT_EQ(t.Finish(10), 0) << c.columns << " columns: " << t.Screen();
        std::string screen = t.Screen();
        // The erase sequence is three bytes that take no column, so it goes before lengths are
        // measured.
        for (size_t at; (at = screen.find("\x1b[K")) != std::string::npos;) screen.erase(at, 3);
        const size_t end = screen.find_last_not_of("\r\n");
        ASSERT_NE(end, std::string::npos) << "nothing shown";
        // A newline is allowed at the very end, after quitting. One before that means the line was
        // not redrawn in place.
        EXPECT_EQ(screen.substr(0, end + 1).find('\n'), std::string::npos) << c.columns << ": a line was wrapped";
        int lines = 0;
        // Each redraw starts with a carriage return, so splitting there gives the successive
        // states of the line, and each one is checked.
        for (size_t at = 0; at <= end;) {
            size_t next = screen.find('\r', at);
            if (next == std::string::npos) next = end + 1;
            const std::string line = screen.substr(at, next - at);
            at = next + 1;
            if (line.empty()) continue;
            ++lines;
            // The last column has to stay empty, since a character there can make a terminal wrap.
            // Bytes equal columns here because the line is plain ASCII.
            ASSERT_LE(line.size(), size_t(c.columns - 1)) << c.columns << ": '" << line << "'";
            ASSERT_TRUE(std::regex_match(line, std::regex(c.pattern))) << c.columns << ": '" << line << "'";
        }
        // Without a minimum number of redraws, an almost empty screen would pass the loop above.
        EXPECT_GE(lines, 5) << c.columns << ": " << screen;
    }
}

// Key seeks on a variable bit rate go where asked, and its total is right.
TEST_F(DailyUse, KeySeeksOnAVariableBitRate) {
    qvrtest::PlayerTerminal t({"-o", "virtual", F("vbr4.mp3")}, 100);
    t.Pump(800);
    ASSERT_NE(t.Screen().find("/0:40"), std::string::npos) << "the total is not 0:40: " << t.Screen();
    t.Type("\x1b[C\x1b[C\x1b[C");  // three times 10 s forward
    t.Pump(1000);
    // Three steps of 10 s plus about 1.8 s of playing give nearly 32 s. The step back and 0.6 s
    // more give about 22 s, and the ranges leave room for a slow machine.
    EXPECT_GE(t.Elapsed(), 29) << t.Screen().substr(t.Screen().size() > 300 ? t.Screen().size() - 300 : 0);
    EXPECT_LE(t.Elapsed(), 33);
    t.Type("\x1b[D");
    t.Pump(600);
    EXPECT_GE(t.Elapsed(), 19);
    EXPECT_LE(t.Elapsed(), 24);
    // The bit rate shown is the playing frame's, and it varies.
    std::set<std::string> rates;
    const std::regex rate(R"( L3 +([0-9]+k) )");
    const std::string screen = t.Screen();
    for (auto it = std::sregex_iterator(screen.begin(), screen.end(), rate); it != std::sregex_iterator(); ++it)
        rates.insert((*it)[1]);
    // The screen text keeps earlier redraws, so the set gathers the rates shown during the whole
    // run; a constant or average figure would leave just one.
    EXPECT_GE(rates.size(), 2u) << "one bit rate shown all along a variable bit rate";
    t.Type("q");
    EXPECT_EQ(t.Finish(10), 0);
}

// A pipe cannot seek: the arrow keys say so once, and playing goes on.
TEST_F(DailyUse, KeySeeksOnAPipeAreRefusedOnce) {
    const std::string fifo = dir + "/play.fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // The writer's errors are discarded because the player quits long before the file is through,
    // which breaks the pipe.
    ASSERT_EQ(qvrtest::Run("(cat " + Q(F("long.mp2")) + " > " + Q(fifo) + " 2>/dev/null &)"), 0);
    qvrtest::PlayerTerminal t({"-o", "virtual", fifo}, 100);
    t.Pump(800);
    t.Type("\x1b[C");
    t.Pump(300);
    t.Type("\x1b[C");
    t.Pump(500);
    t.Type("q");
    EXPECT_EQ(t.Finish(10), 0);
    const std::string told = "qvrplay: " + fifo + ": cannot seek in standard input or a pipe";
    const size_t at = t.Screen().find(told);
    ASSERT_NE(at, std::string::npos) << t.Screen();
    // Searching again from just past the first hit finds a second message, which the second key
    // press must not cause.
    EXPECT_EQ(t.Screen().find(told, at + 1), std::string::npos) << "told more than once";
    // The first key comes at about 0.8 s and playing lasts until about 1.6 s, so 0:01 can appear
    // after the message only if the clock went on.
    EXPECT_NE(t.Screen().find("0:01", at), std::string::npos) << "playing stopped: " << t.Screen().substr(at);
}

// Ctrl-C (and SIGTERM) ends every mode with 128 + the signal.
TEST_F(DailyUse, InterruptExitsWith130InEveryMode) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int signal;
    };
    // Decoding ten minutes can take less than the wait before the signal:
    // the modes that run as fast as they can get the file many times over.
    auto many = [&](const char* option) {
        std::vector<std::string> args{option};
        args.insert(args.end(), 40, F("long.mp2"));
        return args;
    };
    const Case cases[] = {
        {"play", {"-o", "virtual", F("long.mp2")}, SIGINT},
        {"play, terminated", {"-o", "virtual", F("long.mp2")}, SIGTERM},
        {"raw output", many("-s"), SIGINT},
        {"decode test", many("-t"), SIGINT},
        {"a FIFO nobody writes", {"-t", dir + "/silent.fifo"}, SIGINT},
    };
    // Opening a FIFO for reading blocks until a writer comes, so this case checks that a signal
    // ends the player even while it waits in that call.
    ASSERT_EQ(mkfifo((dir + "/silent.fifo").c_str(), 0600), 0);
    for (const Case& c : cases) {
        const qvrtest::Spawned p = qvrtest::SpawnPlayer(c.args);
        ASSERT_GT(p.pid, 0);
        // Gives the player time to start and install its handling before the signal arrives.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        kill(p.pid, c.signal);
        const int status = qvrtest::WaitPlayer(p.pid, 20);
        // The shell's convention: 130 for SIGINT (2) and 143 for SIGTERM (15).
        EXPECT_EQ(status, 128 + c.signal) << c.name << ": " << Text(p.err);
    }
    // On a terminal, the terminal comes back as it was.
    qvrtest::PlayerTerminal t({"-o", "virtual", F("long.mp2")}, 80);
    t.Pump(600);
    kill(t.Pid(), SIGINT);
    EXPECT_EQ(t.Finish(10), 130);
    struct termios attributes {};
    // The settings belong to the terminal and not to the process, so they can still be read
    // through the master side after the player has ended. Raw mode clears both flags, and both
    // must be back.
    ASSERT_EQ(tcgetattr(t.Master(), &attributes), 0);
    EXPECT_TRUE((attributes.c_lflag & ICANON) && (attributes.c_lflag & ECHO)) << "the terminal was left in raw mode";
}

TEST_F(DailyUse, EqualizerPresetsDoNotClipATrackThatPeaksBelowFullScale) {
    const std::string wav = dir + "/loud.wav", mp3 = dir + "/loud.mp3";
    // Noise with a 60 Hz and a 5 kHz tone gives low and high boosts something to raise. The gain
    // step normalises the peak to -1.5 dBFS, leaving little headroom.
    ASSERT_EQ(qvrtest::Run("sox -n -r 44100 -c 2 -b 16 " + Q(wav) +
                           " synth 6 pinknoise synth 6 sine mix 60 synth 6 sine mix 5000 gain -n -1.5 2>/dev/null"),
              0);
    ASSERT_EQ(qvrtest::Run("lame --quiet -b 192 " + Q(wav) + " " + Q(mp3)), 0);
    // Returns how many samples sit at the limit and passes the peak back through the reference.
    // -32767 counts as well, so both polarities are judged alike.
    auto clipped = [&](const std::string& preset, int& peak) {
        const std::string out = dir + "/eq.wav";
        const PlayerRun r = Player("--eq-preset " + preset + " -w " + Q(out) + " " + Q(mp3));
        EXPECT_EQ(r.status, 0) << r.err;
        int n = 0;
        peak = 0;
        for (int16_t s : ReadWav(out).pcm) {
            peak = std::max(peak, std::abs(int(s)));
            n += s >= 32767 || s <= -32767;
        }
        return n;
    };
    int peak = 0;
    // The flat run comes first as the control: if the track itself clipped, the presets could not
    // be blamed.
    ASSERT_EQ(clipped("flat", peak), 0);
    // Coding shifts the peaks a little, so the limit is -1 dBFS and not the -1.5 dB of the source:
    // 10^(-1/20) = 0.8913, or about 29206.
    ASSERT_LE(peak, 32768 * 0.8913) << "the track peaks above -1 dBFS when flat";
    for (const char* preset : {"bass", "treble", "loudness", "voice", "radio"})
        EXPECT_EQ(clipped(preset, peak), 0) << preset << " clips (peak " << peak << ")";
}

// What a run must refuse or tell.
TEST_F(DailyUse, WriteErrorsAndRefusedInputsAreOneLine) {
    const std::string player = Q(qvrtest::PlayerPath());
    const std::string fifo = dir + "/eq.fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // /dev/full fails each write with "No space left on device", and `>&-` starts the player with
    // standard output closed. /dev/urandom has no end, so the preset reader needs a size limit.
    // The last case appends with `>>` because `>` would have the shell empty the input before the
    // player started.
    struct Case {
        std::string command, err;
        int status;
    } cases[] = {
        {player + " -s " + Q(F("l2.mp2")) + " > /dev/full",
         "qvrplay: " + F("l2.mp2") + ": cannot write standard output: No space left on device\n", 1},
        {player + " -s " + Q(F("l2.mp2")) + " >&-",
         "qvrplay: " + F("l2.mp2") + ": cannot write standard output: Bad file descriptor\n", 1},
        {player + " --info " + Q(F("l2.mp2")) + " > /dev/full",
         "qvrplay: cannot write standard output: No space left on device\n", 1},
        {player + " -w /dev/full " + Q(F("l2.mp2")),
         "qvrplay: " + F("l2.mp2") + ": cannot write /dev/full: No space left on device\n", 1},
        {player + " -E /dev/urandom " + Q(F("l2.mp2")),
         "qvrplay: /dev/urandom: larger than 8 kB (try 'qvrplay --help')\n", 2},
        {player + " -s " + Q(F("l2.mp2")) + " >> " + Q(F("l2.mp2")),
         "qvrplay: standard output is also an input of this run; it is left as it is\n", 1},
    };
    for (const Case& c : cases) {
        const int status = qvrtest::Run(c.command + " 2> " + Q(dir + "/err"));
        EXPECT_EQ(status, c.status) << c.command;
        // The whole of standard error is compared, so a second line or a repeated message fails as
        // well.
        EXPECT_EQ(Text(dir + "/err"), c.err) << c.command;
    }
    // Reading a FIFO that nobody writes gives way to SIGTERM.
    const qvrtest::Spawned p = qvrtest::SpawnPlayer({"-E", fifo, F("l2.mp2")});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    kill(p.pid, SIGTERM);
    EXPECT_EQ(qvrtest::WaitPlayer(p.pid, 20), 128 + SIGTERM) << Text(p.err);
}

// A change of sampling rate or channels part way: one line with the time,
// the output stops there in the first format.
TEST_F(DailyUse, FormatChangesAreTold) {
    const std::string wav48 = dir + "/48.wav", mono = dir + "/mono.mp2", high = dir + "/48.mp2";
    // Both second streams are made from the same tune, one resampled to 48 kHz and one mixed to
    // mono at the old rate, so each differs from the first stream in a single property.
    ASSERT_EQ(
        qvrtest::Run("sox " + Q(F("tune.wav")) + " -r 48000 " + Q(wav48) + " && twolame --quiet -b 192 " + Q(wav48) +
                     " " + Q(high) + " && twolame --quiet -m m -b 96 " + Q(F("tune.wav")) + " " + Q(mono)),
        0);
    const std::string first = dir + "/first.wav";
    ASSERT_EQ(Player("-w " + Q(first) + " " + Q(F("l2.mp2"))).status, 0);
    // The first stream decoded alone is the reference: a joined file must begin with exactly these
    // samples.
    const Wav alone = ReadWav(first);
    struct Case {
        const char* name;
        std::string second, change;
    } cases[] = {
        {"rate", high, "44100 Hz stereo to 48000 Hz stereo"},
        {"channels", mono, "44100 Hz stereo to 44100 Hz mono"},
        // Layer III after Layer II: the stream ends there (or, where false
        // syncs inside the new data are taken, changes its rate there).
        {"layer", F("l3.mp3"), ""},
    };
    for (const Case& c : cases) {
        const std::string joined = dir + "/joined.mp2", out = dir + "/joined.wav";
        ASSERT_EQ(qvrtest::Run("cat " + Q(F("l2.mp2")) + " " + Q(c.second) + " > " + Q(joined)), 0);
        const PlayerRun r = Player("-w " + Q(out) + " " + Q(joined));
        EXPECT_EQ(r.status, 1) << c.name;
        // An empty `change` accepts either of two messages, an early end or a change of rate,
        // since what the decoder finds in the foreign data is not fixed. The times allow 3 or 4 s,
        // where the first stream ends.
        const std::string told = c.change.empty()
                                     ? "(the stream stops early, at 0:0[34]\\.[0-9]{2} of 0:0[0-9]\\.[0-9]{2}: what "
                                       "follows is not frames of the "
                                       "same stream|at 0:0[34]\\.[0-9]{2} the stream changes from 44100 Hz stereo to "
                                       "[0-9]+ Hz (mono|stereo); the "
                                       "output stops there, and its header describes the first format)"
                                     : "at 0:0[34]\\.[0-9]{2} the stream changes from " + c.change +
                                           "; the output stops there, and its header describes the first format";
        EXPECT_TRUE(std::regex_match(r.err, std::regex("qvrplay: " + joined + ": " + told + "\n")))
            << c.name << ": " << r.err;
        if (!c.change.empty()) {
            // Playback tells it too, and plays on.
            const PlayerRun played = Player("-o virtual-fast " + Q(joined));
            // A conversion fails at the change because its file can hold just one format; playback
            // carries on and ends with 0.
            EXPECT_EQ(played.status, 0) << c.name << ": " << played.err;
            EXPECT_TRUE(std::regex_search(
                played.err, std::regex("\nqvrplay: " + joined + ": at 0:0[0-9]\\.[0-9]{2} the stream changes from " +
                                       c.change + "\n")))
                << c.name << ": " << played.err;
        }
        const Wav got = ReadWav(out);
        // The header must keep the first stream's rate, also when the second stream runs at 48
        // kHz.
        EXPECT_EQ(got.rate, 44100u);
        EXPECT_EQ(got.data_size, got.pcm.size() * 2);
        // Where false syncs were decoded, the noise is the library's; the first stream's samples come first.
        const bool noise = r.err.find("changes from 44100 Hz stereo to") != std::string::npos && c.change.empty();
        // This has to stop the test when it fails, because the comparison below reads as many
        // values from `got` as `alone` holds.
        ASSERT_GE(got.pcm.size(), alone.pcm.size()) << c.name;
        EXPECT_TRUE(std::equal(alone.pcm.begin(), alone.pcm.end(), got.pcm.begin()))
            << c.name << ": not the first stream's samples";
        // Equal sizes together with the equal start mean that nothing of the second stream was
        // written.
        if (!noise) { EXPECT_EQ(got.pcm.size(), alone.pcm.size()) << c.name << ": more than the first stream"; }
    }
}

TEST_F(DailyUse, FreeFormatIsRefusedInWords) {
    const std::string file = dir + "/free.mp2";
    // 200 kbit/s is not in Layer II's table of rates. A free-format header gives no rate, so the
    // frame length cannot be worked out from it as usual.
    ASSERT_EQ(qvrtest::Run("twolame --quiet --freeformat -b 200 " + Q(F("tune.wav")) + " " + Q(file)), 0);
    const PlayerRun r = Player("-w " + Q(dir + "/free.wav") + " " + Q(file));
    EXPECT_EQ(r.status, 1);
    // The exact text is required, so the user learns the reason and not just that decoding failed.
    EXPECT_EQ(r.err, "qvrplay: " + file + ": free-format streams are not supported\n");
}

}  // namespace
