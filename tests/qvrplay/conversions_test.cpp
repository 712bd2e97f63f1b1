// SPDX-License-Identifier: MIT
// Conversions beyond 16-bit WAV: the sample formats of -e, the containers
// the output name picks, batches of files in processes of their own, and
// MPEG audio inside RIFF WAVE files; every file read back by sox, ffprobe
// and Python's soundfile (and wave where it reads the format).
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "sample_writer.h"
#include "support/case_names.h"
#include "support/qvrplay_runner.h"
#include "support/test_support.h"

namespace {

using qvrtest::PlayerRun;
using qvrtest::Q;

std::string F(const std::string& name) { return qvrtest::PlayerFixture(name); }
PlayerRun Player(const std::string& args) { return qvrtest::RunPlayer(args); }

// Standard output of a shell command.
std::string Output(const std::string& command) {
    std::string out;
    // The exit status is dropped and a failed popen gives an empty string, so callers notice a
    // failing tool by its missing output. The redirection is appended to the command and covers
    // its last part if it is a pipeline.
    if (FILE* p = popen((command + " 2>/dev/null").c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        pclose(p);
    }
    return out;
}

// A field "key=value" of read_back.py's line.
std::string Field(const std::string& line, const std::string& key) {
    // The key must start the line or follow a space, so a search for ref does not stop inside a
    // longer key that ends in ref. The value runs to the next space, and a missing key gives "?".
    std::smatch m;
    if (!std::regex_search(line, m, std::regex("(^| )" + key + "=([^ ]*)"))) return "?";
    return m[2];
}
// Takes all that follows the key to the end of the line, because tags may contain spaces; 6 is the
// length of " tags=". Without a newline the count is huge and substr cuts it to what is there.
std::string Tags(const std::string& line) {
    const size_t at = line.find(" tags=");
    return at == std::string::npos ? "?" : line.substr(at + 6, line.find('\n', at) - at - 6);
}

#if QVR_PLAYER_HAS_SNDFILE
// A constant rather than a macro in the tests, so the branches for both builds are compiled in
// each.
constexpr bool kLibsndfile = true;
#else
constexpr bool kLibsndfile = false;  // the player writes WAV and raw only, and says so for the others
#endif

// A fixed path, so the check for soundfile in SetUp and the later readings use the same
// interpreter.
const std::string kPython = "/usr/bin/python3";
const std::string kReadBack = std::string(QVR_SOURCE_DIR) + "/tests/qvrplay/read_back.py";

class Conversions : public ::testing::Test {
protected:
    // Missing tools skip the test, while a missing player or fixture fails it. Both ways return
    // from SetUp at once, so dir is set only when the test will run.
    void SetUp() override {
        for (const char* tool : {"sox", "lame", "twolame", "ffprobe", "ffmpeg"})
            if (!qvrtest::HaveTool(tool)) GTEST_SKIP() << tool << " is not installed";
        if (qvrtest::Run(kPython + " -c 'import soundfile, numpy' 2>/dev/null") != 0)
            GTEST_SKIP() << "Python's soundfile is not installed (python3-soundfile)";
        ASSERT_EQ(qvrtest::Run("test -x " + Q(qvrtest::PlayerPath())), 0) << "qvrplay is not built";
        ASSERT_EQ(qvrtest::Run("test -s " + Q(F("mono.mp3"))), 0) << "the fixtures could not be made";
        dir = qvrtest::TempDir();
    }
    // The 16-bit WAV conversion every other output is compared with.
    std::string Reference(const std::string& input) {
        // The counter gives each reference a name of its own, so a second one in the same test
        // does not overwrite the first.
        const std::string ref = dir + "/ref-" + std::to_string(refs++) + ".wav";
        EXPECT_EQ(Player("-w " + Q(ref) + " " + Q(input)).status, 0);
        return ref;
    }
    // For a headerless file raw holds subtype, rate and channels, which the script cannot learn
    // from the file; it stays empty for the others.
    std::string ReadBack(const std::string& path, const std::string& ref, const std::string& raw = "") {
        return Output(kPython + " " + Q(kReadBack) + " " + Q(path) + " " + Q(ref) + (raw.empty() ? "" : " raw " + raw));
    }
    std::string dir;
    int refs = 0;
};

// Samples wider than 16 bits are the synthesis's own, before the 16-bit
// reference rounded them: within half its step (and its own step) of it.
bool WithinHalfAStep(const std::string& line) {
    // With full scale as 1, the limit is 0.00001526 + 0.00000012, about 0.0000154.
    const std::string d = Field(line, "maxdiff");
    return !d.empty() && std::stod(d) <= 0.5 / 32768 + 1.0 / (1 << 23);
}

struct FormatCase {
    const char* name;  // -e
    int bits;
    uint16_t tag;  // of the WAV format chunk
    const char* ffprobe_codec;
    const char* subtype;  // soundfile's
};
const FormatCase kFormats[] = {
    {"s16", 16, 0x0001, "pcm_s16le", "PCM_16"},
    {"s24", 24, 0xFFFE, "pcm_s24le", "PCM_24"},
    {"s32", 32, 0xFFFE, "pcm_s32le", "PCM_32"},
    {"f32", 32, 0x0003, "pcm_f32le", "FLOAT"},
};

class SampleFormats : public Conversions, public ::testing::WithParamInterface<FormatCase> {};

// Builds a little-endian number from its highest byte down: the bytes 18 00 give 24 (hex 18). It
// takes up to four bytes and does not check the length, so callers make sure of the file's size
// first.
uint32_t Le(const std::vector<uint8_t>& b, size_t at, int bytes) {
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | b[at + size_t(i)];
    return v;
}

// Every format holds the library's samples exactly, in a WAV header each
// reader takes, and -s writes the same samples bare.
TEST_P(SampleFormats, WavAndRawHoldTheSamplesExactly) {
    const FormatCase& c = GetParam();
    for (const char* input : {"l3.mp3", "mono.mp3"}) {
        const std::string ref = Reference(F(input));
        const std::string out = dir + "/" + c.name + ".wav";
        const PlayerRun r = Player(std::string("-e ") + c.name + " -w " + Q(out) + " " + Q(F(input)));
        ASSERT_EQ(r.status, 0) << c.name << " " << input << ": " << r.err;
        const std::vector<uint8_t> wav = qvrtest::ReadFile(out);
        // Makes the fixed offsets used below valid, the last of which reads bytes 44 to 47.
        ASSERT_GT(wav.size(), 80u);
        // The RIFF size counts what follows its own field, which is the whole file less 8 bytes.
        EXPECT_EQ(Le(wav, 4, 4), wav.size() - 8) << c.name << ": RIFF size";
        EXPECT_EQ(Le(wav, 20, 2), c.tag) << c.name << ": format tag";
        EXPECT_EQ(Le(wav, 34, 2), uint32_t(c.bits)) << c.name;
        // The extensible header moves the real format into its extension: the valid bits at 38,
        // and at 44 the subformat, whose first four bytes are 1 for PCM.
        if (c.tag == 0xFFFE) {
            EXPECT_EQ(Le(wav, 38, 2), uint32_t(c.bits)) << c.name << ": valid bits";
            EXPECT_EQ(Le(wav, 44, 4), 1u) << c.name << ": the PCM subformat";
        }

        const std::string line = ReadBack(out, ref);
        EXPECT_EQ(Field(line, "subtype"), c.subtype) << line;
        EXPECT_EQ(Field(line, "frames"), Field(line, "ref")) << line;
        EXPECT_TRUE(WithinHalfAStep(line)) << c.name << " " << input << ": " << line;
        // Sixteen-bit samples merely widened would match the reference exactly, so a difference of
        // zero means that the extra bits carry nothing.
        if (c.bits > 16) { EXPECT_NE(Field(line, "maxdiff"), "0") << c.name << ": no more than 16 bits in it"; }
        // Python's wave reads WAVE_FORMAT_PCM, and WAVE_FORMAT_EXTENSIBLE where it knows it.
        if (c.tag == 0x0001) { EXPECT_EQ(Field(line, "wave"), Field(line, "frames")) << line; }
        // Negative values are the script's codes for a file that wave could not read in full; the
        // messages name the two refused here.
        EXPECT_NE(Field(line, "wave"), "-3") << c.name << ": this Python's wave refuses the file: " << line;
        EXPECT_NE(Field(line, "wave"), "-2") << c.name << ": wave reads it short: " << line;

        const std::string probe =
            Output("ffprobe -v error -show_entries stream=codec_name,duration_ts -of csv=p=0 " + Q(out));
        // ffprobe prints codec and duration on one line, and the duration of these streams is
        // counted in frames, so it must equal the count read by soundfile.
        EXPECT_EQ(probe, std::string(c.ffprobe_codec) + "," + Field(line, "frames") + "\n") << c.name;
        EXPECT_EQ(Output("soxi -s " + Q(out)), Field(line, "frames") + "\n") << c.name << ": sox";
        EXPECT_EQ(Output("soxi -b " + Q(out)), std::to_string(c.bits) + "\n") << c.name << ": sox";

        const std::string raw = dir + "/" + c.name + ".raw";
        ASSERT_EQ(qvrtest::Run(Q(qvrtest::PlayerPath()) + " -q -e " + c.name + " -s " + Q(F(input)) + " > " + Q(raw)),
                  0);
        const std::vector<uint8_t> bare = qvrtest::ReadFile(raw);
        // The start of the data is found from the end of the file, which works for every header
        // length. A header of 68 bytes with 3 bytes of data and a pad byte makes 72, and 72 - 3 -
        // 1 is 68 again.
        const size_t data = wav.size() - bare.size() - (bare.size() % 2);
        // Empty raw output would put the start at the end of the file, where comparing nothing
        // succeeds; this stops it.
        ASSERT_LT(data, wav.size());
        EXPECT_TRUE(std::equal(bare.begin(), bare.end(), wav.begin() + long(data))) << c.name << ": -s is the data";
    }
}

INSTANTIATE_TEST_SUITE_P(Encodings, SampleFormats, ::testing::ValuesIn(kFormats), qvrtest::NameField());

// A data chunk of odd size gets its pad byte (24-bit mono, one sample off the
// start); a reader that closes the pipe early ends any format quietly.
TEST_F(Conversions, OddDataIsPaddedAndAClosedPipeIsQuiet) {
    const std::string out = dir + "/odd.wav";
    // At 44100 Hz this start is 1.001 samples, so one sample is dropped and the parity of the
    // count changes.
    const PlayerRun r = Player("--start 0.0000227 -e s24 -w " + Q(out) + " " + Q(F("mono.mp3")));
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<uint8_t> wav = qvrtest::ReadFile(out);
    ASSERT_GT(wav.size(), 68u);
    // The extensible header puts the data chunk's size at 64 and the data at 68: 12 bytes of RIFF
    // header, 48 of format chunk and 8 of chunk header.
    const uint32_t data = Le(wav, 64, 4);
    EXPECT_EQ(data % 2, 1u) << "the case needs an odd count of 3-byte samples";
    // The chunk's size leaves the pad byte out, but the file and the RIFF size include it.
    EXPECT_EQ(wav.size(), 68 + data + 1) << "the pad byte";
    EXPECT_EQ(Le(wav, 4, 4), wav.size() - 8);
    // One channel of 3-byte samples, so a third of the data size is the number of frames.
    EXPECT_EQ(Output("soxi -s " + Q(out)), std::to_string(data / 3) + "\n");
    // The file serves as its own reference here, as just the frame count is wanted.
    EXPECT_EQ(Field(ReadBack(out, out), "frames"), std::to_string(data / 3));

    for (const char* format : {"s24", "f32"}) {
        // With -w - the WAV header goes down the pipe too, where it cannot be rewritten once the
        // length is known.
        const std::string cmd = "bash -c \"" + Q(qvrtest::PlayerPath()) + " -m -e " + format + " -w - " +
                                Q(F("long.mp2")) + " 2>" + Q(dir + "/err") +
                                " </dev/null | head -c 1001 >/dev/null; echo \\${PIPESTATUS[0]} >" +
                                Q(dir + "/status") + "\"";
        ASSERT_EQ(qvrtest::Run(cmd), 0);
        const auto status = qvrtest::ReadFile(dir + "/status"), err = qvrtest::ReadFile(dir + "/err");
        EXPECT_EQ(std::string(status.begin(), status.end()), "0\n") << format;
        EXPECT_EQ(std::string(err.begin(), err.end()), "") << format;
    }
}

struct ContainerCase {
    const char* name;
    const char* args;     // before the input
    const char* out;      // file name
    const char* subtype;  // soundfile's
    bool raw;             // headerless: read with the reference's rate and channels
    const char* ffprobe;  // ffprobe -f for raw, else ""
    bool tags;            // title and artist carried
    bool lossless;
};
// The last two rows cover the choice of container: --format wins over an unknown extension, and a
// name without one becomes WAV. Vorbis is the lossy row, and is judged by correlation instead of
// sample differences.
const ContainerCase kContainers[] = {
    {"flac_s16", "", "out.flac", "PCM_16", false, "", true, true},
    {"flac_s24", "-e s24", "out.flac", "PCM_24", false, "", true, true},
    {"aiff_s16", "", "out.aiff", "PCM_16", false, "", true, true},
    {"aif_f32", "-e f32", "out.aif", "FLOAT", false, "", true, true},
    {"au_s24", "-e s24", "out.au", "PCM_24", false, "", false, true},
    {"caf_s32", "-e s32", "out.caf", "PCM_32", false, "", false, true},
    {"ogg_vorbis", "", "out.ogg", "VORBIS", false, "", true, false},
    {"raw_s24", "-e s24", "out.raw", "PCM_24", true, "s24le", false, true},
    {"format_overrides_the_name", "--format flac", "out.bin", "PCM_16", false, "", true, true},
    {"name_without_extension_is_wav", "-e s24", "out", "PCM_24", false, "", false, true},
};

class Containers : public Conversions, public ::testing::WithParamInterface<ContainerCase> {};

TEST_P(Containers, ReadBackWithTheSamplesAndTags) {
    const ContainerCase& c = GetParam();
    const std::string input = F("mono.mp3");  // tagged Title and Artist
    const std::string ref = Reference(input);
    const std::string out = dir + "/" + c.out;
    const PlayerRun r = Player(std::string(c.args) + " -w " + Q(out) + " " + Q(input));
    // Without libsndfile the WAV and raw rows run as usual. The others must be refused with status
    // 2, and there is no file to read back.
    if (!kLibsndfile && !c.raw && std::string(c.out) != "out") {
        EXPECT_EQ(r.status, 2) << c.name;
        EXPECT_NE(r.err.find("built without libsndfile: it writes WAV and raw only"), std::string::npos) << r.err;
        return;
    }
    ASSERT_EQ(r.status, 0) << c.name << ": " << r.err;
    // The first and last match coincide, so the arrow appears no more than once in the messages.
    EXPECT_EQ(r.err.find(" -> "), r.err.rfind(" -> ")) << r.err;
    std::string raw;
    // A raw file does not tell its rate or channels, so they are taken from the reference, read
    // against itself.
    if (c.raw) {
        const std::string ref_line = ReadBack(ref, ref);
        raw = std::string(c.subtype) + " " + Field(ref_line, "rate") + " " + Field(ref_line, "channels");
    }
    const std::string line = ReadBack(out, ref, raw);
    EXPECT_EQ(Field(line, "subtype"), c.subtype) << c.name << ": " << line;
    EXPECT_EQ(Field(line, "frames"), Field(line, "ref")) << c.name << ": " << line;
    if (c.lossless)
        EXPECT_TRUE(WithinHalfAStep(line)) << c.name << ": " << line;
    else
        EXPECT_GT(std::stod(Field(line, "corr")), 0.99) << c.name << ": " << line;
    // "Title|Artist" has 12 characters; whatever further tags the container reports after them are
    // left out of the comparison.
    if (c.tags) { EXPECT_EQ(Tags(line).substr(0, 12), "Title|Artist") << c.name << ": " << line; }

    // A raw file needs its sample format and channel count named; one channel fits the mono input.
    const std::string probe =
        Output(std::string("ffprobe -v error ") + (*c.ffprobe ? std::string("-f ") + c.ffprobe + " -ac 1 " : "") +
               "-show_entries stream=codec_name -of csv=p=0 " + Q(out));
    EXPECT_FALSE(probe.empty()) << c.name << ": ffprobe cannot read it";
    if (!c.raw) {
        // Writing to sox's null output makes it read the samples and not just the header. A raw
        // file is left out because sox would have to be told its format.
        EXPECT_EQ(qvrtest::Run("sox -V1 " + Q(out) + " -n 2>/dev/null"), 0) << c.name << ": sox cannot read it";
    }
}

INSTANTIATE_TEST_SUITE_P(Names, Containers, ::testing::ValuesIn(kContainers), qvrtest::NameField());

// What cannot be written is one line before anything is decoded.
TEST_F(Conversions, RefusedOutputsAreOneLine) {
    const std::string in = Q(F("l3.mp3"));
    // The build without libsndfile refuses FLAC before it looks at the sample format, so the three
    // FLAC rows share this one line.
    const std::string kWithout =
        "qvrplay: this qvrplay is built without libsndfile: it writes WAV and raw only, not FLAC\n";
    // Each row pairs the arguments with the complete error text; an additional line or a different
    // wording fails the comparison.
    const struct {
        std::string args, message;
    } cases[] = {
        {"-w " + Q(dir + "/x.mp4") + " " + in,
         "qvrplay: qvrplay writes wav, flac, aiff (aif), au, caf, ogg and raw files, not .mp4 (--format chooses one "
         "for any name)\n"},
        {"--format mp4 -w x " + in,
         "qvrplay: --format takes wav, flac, aiff (aif), au, caf, ogg and raw, not 'mp4' (try 'qvrplay --help')\n"},
        {"-e s32 -w " + Q(dir + "/x.flac") + " " + in,
         kLibsndfile ? "qvrplay: FLAC holds samples of at most 24 bits, not s32\n" : kWithout},
        {"-e f32 -w " + Q(dir + "/x.flac") + " " + in,
         kLibsndfile ? "qvrplay: FLAC holds samples of at most 24 bits, not f32\n" : kWithout},
        {"--format flac -w - " + in,
         kLibsndfile ? "qvrplay: FLAC is written to a file; standard output takes wav or raw\n" : kWithout},
        {"-e u8 -w x.wav " + in, "qvrplay: -e takes s16, s24, s32 or f32, not 'u8' (try 'qvrplay --help')\n"},
        {"--format flac -s " + in, "qvrplay: --format sets the container of -w (try 'qvrplay --help')\n"},
        {"-w " + Q(dir + "/x.wav") + " " + in + " " + in,
         "qvrplay: -w takes one input file; -W DIR, or %n in the name, converts each to a file of its own\n"},
    };
    for (const auto& c : cases) {
        const PlayerRun r = Player(c.args);
        // Status 2 stands for a refused command line; an input that fails on its own gives 1 in
        // the tests below.
        EXPECT_EQ(r.status, 2) << c.args;
        EXPECT_EQ(r.err, c.message) << c.args;
    }
    EXPECT_NE(qvrtest::Run("test -e " + Q(dir + "/x.flac")), 0) << "a refused output is not made";
}

// The samples beyond 16 bits a precise form will hand over: integers
// rounded and clipped at full scale, float kept beyond it.
TEST(SamplePacking, FloatSamplesRoundClipOrStayBeyondFullScale) {
    using qvrplay::SampleFormat;
    // Zero, half scale, negative full scale, a value beyond each end, and one step of 24 bits.
    // That step is 1 in S24, 256 in S32 and 0.004 of a step in S16, which rounds to 0. The 1.5
    // clips to 32767 in S16 but stays 1.5 in F32.
    const float in[] = {0.0f, 0.5f, -1.0f, 1.5f, -2.0f, 1.0f / 8388608.0f};
    struct Case {
        SampleFormat format;
        std::vector<double> want;  // in units of the format's full scale
    } cases[] = {
        {SampleFormat::S16, {0, 16384, -32768, 32767, -32768, 0}},
        {SampleFormat::S24, {0, 4194304, -8388608, 8388607, -8388608, 1}},
        {SampleFormat::S32, {0, 1073741824, -2147483648.0, 2147483647, -2147483648.0, 256}},
        {SampleFormat::F32, {0, 0.5, -1, 1.5, -2, 1.0 / 8388608}},
    };
    for (const Case& c : cases) {
        const int bytes = qvrplay::SampleBytes(c.format);
        std::vector<unsigned char> out(sizeof in / sizeof in[0] * size_t(bytes));
        qvrplay::PackFloat(c.format, in, sizeof in / sizeof in[0], out.data());
        for (size_t i = 0; i < c.want.size(); ++i) {
            uint32_t v = 0;
            // Reassembles the sample from little-endian bytes, the highest first, whatever its
            // width.
            for (int b = bytes - 1; b >= 0; --b) v = v << 8 | out[i * size_t(bytes) + size_t(b)];
            double got;
            if (c.format == SampleFormat::F32) {
                float f;
                // Reinterprets the 32 bits as a float; a conversion would turn the bit pattern
                // into a large number instead.
                std::memcpy(&f, &v, 4);
                got = f;
            } else {
                // Moves the sample's top bit to bit 31 and back, which extends the sign. For S24
                // the shift is 8, and 800000 (hex) becomes -8388608 instead of 8388608; for 32
                // bits it is 0.
                const int shift = 32 - 8 * bytes;
                got = double(int32_t(v << shift) >> shift);
            }
            // Exact equality is meant: each expected value is representable in double, so no
            // tolerance is needed.
            EXPECT_EQ(got, c.want[i]) << qvrplay::SampleFormatName(c.format) << " sample " << i;
        }
    }
    // From 16 bits, wider formats are the same value exactly.
    const int16_t pcm[] = {-32768, -1, 1, 32767};
    // Room for four samples of 3 and of 4 bytes.
    unsigned char s24[12], f32[16];
    qvrplay::Pack16(SampleFormat::S24, pcm, 4, s24);
    qvrplay::Pack16(SampleFormat::F32, pcm, 4, f32);
    for (int i = 0; i < 4; ++i) {
        // The same sign extension for three bytes: -1 is stored as 00 FF FF (hex) and read back as
        // -256.
        const int32_t v = int32_t(uint32_t(s24[3 * i] | s24[3 * i + 1] << 8 | s24[3 * i + 2] << 16) << 8) >> 8;
        EXPECT_EQ(v, pcm[i] * 256) << i;
        float f;
        std::memcpy(&f, f32 + 4 * i, 4);
        // Dividing by a power of two loses nothing, since 16 bits fit into a float's 24-bit
        // significand.
        EXPECT_EQ(f, pcm[i] / 32768.0f) << i;
    }
}

// MPEG audio inside a RIFF WAVE file (ffmpeg -c:a libmp3lame, -c:a mp2)
// decodes as its plain frames do, as long as mpg123's; PCM WAVE is refused.
TEST_F(Conversions, WaveFilesHoldingMpegAudioConvert) {
    // Checked here and not in SetUp, so that a machine without mpg123 still runs the other
    // conversions.
    if (!qvrtest::HaveTool("mpg123")) GTEST_SKIP() << "mpg123 is not installed";
    const std::string tune = F("tune.wav");
    const struct {
        const char* name;
        const char* codec;
        const char* plain_format;
    } cases[] = {{"mp3", "libmp3lame -b:a 128k", "mp3 -write_xing 0 -id3v2_version 0"}, {"mp2", "mp2", "mp2"}};
    for (const auto& c : cases) {
        const std::string wave = dir + "/" + c.name + ".wav", plain = dir + "/plain." + c.name;
        ASSERT_EQ(qvrtest::Run("ffmpeg -v error -y -i " + Q(tune) + " -c:a " + c.codec + " " + Q(wave) + " </dev/null"),
                  0);
        // Copying takes the frames out of the WAVE file without encoding again, so both inputs
        // hold the same audio. For MP3 the two options keep ffmpeg from adding an information
        // frame and a tag that the WAVE file does not have.
        ASSERT_EQ(qvrtest::Run("ffmpeg -v error -y -i " + Q(wave) + " -c copy -f " + c.plain_format + " " + Q(plain) +
                               " </dev/null"),
                  0);
        const PlayerRun info = Player("--info " + Q(wave));
        EXPECT_EQ(info.status, 0) << c.name << ": " << info.err;
        const std::string out = dir + "/" + c.name + "-out.wav", want = dir + "/" + c.name + "-want.wav";
        ASSERT_EQ(Player("-w " + Q(out) + " " + Q(wave)).status, 0) << c.name;
        ASSERT_EQ(Player("-w " + Q(want) + " " + Q(plain)).status, 0) << c.name;
        // Compares the whole files, so the headers and lengths must agree as well as the samples.
        EXPECT_EQ(qvrtest::ReadFile(out), qvrtest::ReadFile(want)) << c.name << ": not the plain frames' decode";

        const std::string theirs = dir + "/" + c.name + "-mpg123.raw";
        ASSERT_EQ(qvrtest::Run("mpg123 -q -s " + Q(wave) + " > " + Q(theirs)), 0);
        const std::vector<int16_t> ours = qvrtest::ReadWav(out).pcm, ref = qvrtest::ReadPcm16(theirs);
        // The length must agree exactly, but the samples only closely, as two decoders may round
        // differently.
        EXPECT_EQ(ours.size(), ref.size()) << c.name << ": mpg123 decodes another length";
        const qvrtest::PcmDiff d = qvrtest::ComparePcm(ours, ref);
        EXPECT_LT(d.rms, 2.0) << c.name << ": RMS against mpg123";
    }
    // The tags ffmpeg keeps in its LIST INFO chunk go on into a FLAC file.
    const std::string tagged = dir + "/tagged.wav", flac = dir + "/tagged.flac";
    ASSERT_EQ(
        qvrtest::Run("ffmpeg -v error -y -i " + Q(F("mono.mp3")) + " -c:a libmp3lame " + Q(tagged) + " </dev/null"), 0);
    const PlayerRun info = Player("--info " + Q(tagged));
    // The expected text spans two lines, so it fixes the order and the layout of both fields.
    EXPECT_NE(info.out.find("  title    Title\n  artist   Artist\n"), std::string::npos) << info.out;
    if (kLibsndfile) {
        ASSERT_EQ(Player("-w " + Q(flac) + " " + Q(tagged)).status, 0);
        EXPECT_EQ(Tags(ReadBack(flac, flac)).substr(0, 12), "Title|Artist");
    }
    // The input here is the PCM tune itself. It is refused as an input, with status 1, and not as
    // a wrong command line.
    const PlayerRun pcm = Player("-w " + Q(dir + "/pcm.wav") + " " + Q(tune));
    EXPECT_EQ(pcm.status, 1);
    EXPECT_EQ(pcm.err, "qvrplay: " + tune + ": a RIFF (WAVE) file, not MPEG audio\n");
}

// A batch: every input to a file of its own, each exactly what -w makes of
// it; a failed one is its line and the rest go on.
TEST_F(Conversions, BatchConvertsEachFileAndReportsTheFailed) {
    // The text file stands second, so the two files after it show that the batch goes on past a
    // failure.
    const std::vector<std::string> inputs = {F("l3.mp3"), F("text.mp3"), F("l2.mp2"), F("mono.mp3")};
    std::string args;
    for (const std::string& in : inputs) args += " " + Q(in);
    const std::string out = dir + "/out";
    const PlayerRun r = Player("--jobs 2 -W " + Q(out) + args);
    // One failed file is enough for status 1, although three were converted.
    EXPECT_EQ(r.status, 1) << r.err;
    // Takes the first line with its newline; the summary comes after it.
    EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1), "qvrplay: " + F("text.mp3") + ": not an MPEG audio stream\n");
    EXPECT_NE(r.err.find("converted 3 of 4 files in "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(" (1 failed)"), std::string::npos) << r.err;
    for (const char* name : {"l3", "l2", "mono"}) {
        const std::string single = dir + "/" + name + "-single.wav";
        // The second character tells the extension: "l2" is the MPEG Layer II file, while "l3" and
        // "mono" end in .mp3.
        const std::string input = F(std::string(name) + (name[1] == '2' ? ".mp2" : ".mp3"));
        ASSERT_EQ(Player("-w " + Q(single) + " " + Q(input)).status, 0);
        EXPECT_EQ(qvrtest::ReadFile(out + "/" + name + ".wav"), qvrtest::ReadFile(single)) << name;
    }
    // The input that failed must leave no output file behind.
    EXPECT_NE(qvrtest::Run("test -e " + Q(out + "/text.wav")), 0);

    // A name pattern picks the container; -e and other options reach each file.
    const char* ext = kLibsndfile ? "flac" : "wav";
    const PlayerRun p =
        Player("-q -e s24 -w " + Q(dir + "/%n-24." + ext) + " " + Q(F("l3.mp3")) + " " + Q(F("l2.mp2")));
    EXPECT_EQ(p.status, 0) << p.err;
    EXPECT_EQ(p.err, "");
    for (const char* name : {"l3-24.", "l2-24."})
        EXPECT_EQ(Output("soxi -b " + Q(dir + "/" + name + ext)), "24\n") << name;

    // Two inputs of one name would write one file: nothing starts.
    const std::string again = dir + "/again";
    // The same file given twice is the simplest clash. It is found before any conversion starts
    // and counts as a refused command line.
    const PlayerRun twice = Player("-W " + Q(again) + " " + Q(F("l3.mp3")) + " " + Q(F("l3.mp3")));
    EXPECT_EQ(twice.status, 2);
    EXPECT_EQ(twice.err, "qvrplay: " + F("l3.mp3") + " and " + F("l3.mp3") + " would both be written to " + again +
                             "/l3.wav; nothing is converted\n");
}

// --jobs bounds the processes: with one, the second file waits for the
// first (a FIFO no one writes yet); with two, it does not.
TEST_F(Conversions, JobsBoundTheProcessesRunning) {
    for (int jobs : {1, 2}) {
        const std::string fifo = dir + "/held" + std::to_string(jobs) + ".mp2",
                          out = dir + "/jobs" + std::to_string(jobs);
        // Opening a FIFO for reading blocks until a writer opens it, which holds the first file's
        // process for as long as the test wants.
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        qvrtest::Spawned run = qvrtest::SpawnPlayer({"--jobs", std::to_string(jobs), "-W", out, fifo, F("l2.mp2")});
        ASSERT_GT(run.pid, 0);
        const std::string second = out + "/l2.wav";
        bool seen = false;
        // That the file does not appear can only be watched for a while, here 20 * 25 ms, or half
        // a second. With two jobs it must appear, so up to 10 seconds are allowed and the loop
        // ends as soon as it does.
        for (int i = 0; i < (jobs == 1 ? 20 : 400) && !seen; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
            struct stat st {};
            // More than 44 bytes means that there are samples after a plain WAV header, so the
            // second conversion is really running.
            seen = stat(second.c_str(), &st) == 0 && st.st_size > 44;
        }
        EXPECT_EQ(seen, jobs == 2) << "--jobs " << jobs;
        // Writing to the FIFO releases the held process. It gets the bytes of l2.mp2, which is why
        // its output must equal the second file's.
        ASSERT_EQ(qvrtest::Run("cat " + Q(F("l2.mp2")) + " > " + Q(fifo)), 0);
        EXPECT_EQ(qvrtest::WaitPlayer(run.pid, 60), 0) << "--jobs " << jobs;
        EXPECT_EQ(qvrtest::ReadFile(out + "/held" + std::to_string(jobs) + ".wav"), qvrtest::ReadFile(second));
    }
}

// An interrupt to the batch alone reaches every file's process: 130, at
// whatever point it comes.
TEST_F(Conversions, InterruptStopsTheWholeBatch) {
    // No one ever writes to this FIFO, so the batch cannot end by itself, while the missing second
    // input fails at once. The status must therefore come from the signal: 128 plus SIGINT's 2 is
    // 130.
    const std::string fifo = dir + "/never.mp2";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    qvrtest::Spawned run = qvrtest::SpawnPlayer({"--jobs", "2", "-W", dir + "/stopped", fifo, dir + "/missing.mp3"});
    ASSERT_GT(run.pid, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // The signal goes to the one process and not to its group, so the batch itself has to stop the
    // process waiting on the FIFO; otherwise the wait below would not end in time.
    kill(run.pid, SIGINT);
    EXPECT_EQ(qvrtest::WaitPlayer(run.pid, 30), 130);
}

// On a terminal the batch keeps one progress line, never wider than the
// terminal, and ends it with the sum.
TEST_F(Conversions, BatchProgressOnATerminal) {
    // A wide and a narrow terminal; the narrow one has little room for the progress text.
    for (int columns : {100, 40}) {
        qvrtest::PlayerTerminal t({"-W", dir + "/tty" + std::to_string(columns), F("l3.mp3"), F("l2.mp2")}, columns);
        EXPECT_EQ(t.Finish(60), 0) << t.Screen();
        const std::string& screen = t.Screen();
        EXPECT_NE(screen.find("\r\033[Kconverted "), std::string::npos) << screen;
        EXPECT_NE(screen.find("qvrplay: converted 2 of 2 files in "), std::string::npos) << screen;
        // Each redraw begins with a carriage return and the erase sequence, 4 bytes together, and
        // at is moved past them for the next search.
        for (size_t at = 0; (at = screen.find("\r\033[K", at)) != std::string::npos; at += 4) {
            // The search starts one character on, since at itself is a carriage return. With a
            // redraw at 10 and the next line end at 50, the text is 50 - 10 - 4 = 36 wide.
            const size_t end = screen.find_first_of("\r\n", at + 1);
            const size_t width = (end == std::string::npos ? screen.size() : end) - at - 4;
            if (screen.compare(at + 4, 9, "converted") == 0) {
                // Strictly less than the columns: text reaching the last one could wrap, and a
                // carriage return would then go back to the wrong row.
                EXPECT_LT(width, size_t(columns)) << screen.substr(at + 4, width);
            }
        }
    }
}

}  // namespace
