// SPDX-License-Identifier: MIT
// The decoded PCM of every conformance stream, and of a small corpus that
// lame and twolame make at test time, in every synthesis form, rate mode and
// channel mode, against checksums recorded in pcm_checksums.txt. Where the
// design fixes the output bits, a change to the decoder must keep them.
//
// To record the list anew (only when a change of the bits is intended and
// explained): QVR_RECORD_CHECKSUMS=1 build/tests/test_conformance
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "support/decode_harness.h"
#include "support/test_support.h"
#include "support/conformance_streams.h"
#include "support/case_names.h"

namespace {

// The design's two forms; the precise form of conversions in a list of its own.
const char* const kListPath = QVR_SOURCE_DIR "/tests/conformance/pcm_checksums.txt";
const char* const kPreciseListPath = QVR_SOURCE_DIR "/tests/conformance/pcm_checksums_precise.txt";

uint64_t Fnv1a(const void* data, size_t bytes) {
    const auto* p = static_cast<const uint8_t*>(data);
    uint64_t h = 0xcbf29ce484222325ull;
    for (size_t i = 0; i < bytes; ++i) h = (h ^ p[i]) * 0x100000001b3ull;
    return h;
}

std::string Hex(uint64_t v) {
    char s[17];
    std::snprintf(s, sizeof s, "%016llx", static_cast<unsigned long long>(v));
    return s;
}

// QVR_RECORD_CHECKSUMS=1 records both lists, =precise the precise form's alone.
bool Recording(bool precise = false) {
    const char* r = std::getenv("QVR_RECORD_CHECKSUMS");
    if (!r || !*r || *r == '0') return false;
    return precise || std::string(r) != "precise";
}

// The list: "stream form/rate/channels pcm-hash samples", and for files made
// at test time "stream input input-hash" first.
struct ChecksumList {
    const char* path = kListPath;
    std::map<std::string, std::string> entries;

    // The design's two forms, or the precise form's list.
    static ChecksumList& Get(bool precise = false) {
        static ChecksumList design = Load(kListPath);
        static ChecksumList conversions = Load(kPreciseListPath);
        return precise ? conversions : design;
    }

    static ChecksumList Load(const char* path) {
        ChecksumList l;
        l.path = path;
        std::ifstream in(path);
        for (std::string line; std::getline(in, line);) {
            if (line.empty() || line[0] == '#') continue;
            const size_t split = line.rfind(' ');
            if (split == std::string::npos) continue;
            l.entries[line.substr(0, split)] = line.substr(split + 1);
        }
        return l;
    }

    void Record(const std::string& key, const std::string& value) { entries[key] = value; }

    void Save() {
        std::ofstream out(path);
        out << "# SPDX-License-Identifier: MIT\n"
               "# PCM checksums (FNV-1a 64 of the little-endian samples) and sample counts.\n"
               "# Recorded with QVR_RECORD_CHECKSUMS=1 build/tests/test_conformance.\n";
        for (const auto& [k, v] : entries) out << k << ' ' << v << '\n';
    }
};

struct Mode {
    std::string name;  // form/rate/channels
    qvrtest::Routine routine;
    int mmx;
    int channel_mode;
};

const std::vector<Mode>& AllModes() {
    static const std::vector<Mode> modes = [] {
        const std::pair<const char*, qvrtest::Routine> routines[] = {{"full", qvrtest::Routine::Full},
                                                                     {"half", qvrtest::Routine::Half},
                                                                     {"interpolated", qvrtest::Routine::Interpolated}};
        const char* const channels[] = {"left", "right", "stereo", "mix"};
        std::vector<Mode> m;
        const char* const forms[] = {"float/", "mmx/", "precise/"};
        for (int mmx = 0; mmx < 3; ++mmx)
            for (const auto& [rname, routine] : routines)
                for (int c = 0; c < 4; ++c)
                    m.push_back({forms[mmx] + std::string(rname) + "/" + channels[c], routine, mmx, c});
        return m;
    }();
    return modes;
}

// Decodes the audio bytes in every mode and checks (or records) each checksum.
void CheckEveryMode(const std::string& stream, const std::vector<uint8_t>& audio) {
    for (const Mode& m : AllModes()) {
        const bool precise = m.mmx == 2;
        ChecksumList& list = ChecksumList::Get(precise);
        qvrtest::DecodeOptions o;
        o.routine = m.routine;
        o.mmx = m.mmx;
        o.channel_mode = m.channel_mode;
        const qvrtest::DecodeResult r = qvrtest::DecodeBytes(audio, o);
        const std::string value = Hex(Fnv1a(r.pcm.data(), r.pcm.size() * 2)) + ":" + std::to_string(r.pcm.size());
        const std::string key = stream + " " + m.name;
        if (Recording(precise)) {
            list.Record(key, value);
            continue;
        }
        auto it = list.entries.find(key);
        if (it == list.entries.end()) {
            ADD_FAILURE() << key << ": no checksum recorded (QVR_RECORD_CHECKSUMS=1 records the list)";
            continue;
        }
        EXPECT_EQ(it->second, value) << key << ": the PCM differs from the recorded bits (hash:samples)";
    }
}

class PcmChecksums : public ::testing::TestWithParam<qvrtest::ConformanceStream> {
public:
    static void TearDownTestSuite() {
        if (Recording()) ChecksumList::Get().Save();
        if (Recording(true)) ChecksumList::Get(true).Save();
    }
};

TEST_P(PcmChecksums, ConformanceStreamKeepsItsBitsInEveryMode) {
    QVR_REQUIRE_SHARED();
    const std::string bit = qvrtest::VectorPath(std::string(GetParam().name) + ".bit");
    if (!std::filesystem::exists(bit)) GTEST_SKIP() << bit << " is missing";
    CheckEveryMode(GetParam().name, qvrtest::ReadFile(bit));
}

INSTANTIATE_TEST_SUITE_P(Vectors, PcmChecksums, ::testing::ValuesIn(qvrtest::ConformanceStreams()),
                         qvrtest::NameField());

// Files an encoder makes from a fixed signal. An encoder of another version may
// make other bytes; then the recorded checksums do not apply and the case skips.
struct EncodedCase {
    const char* name;
    const char* sox_input;  // sox arguments after "-R -n" (repeatable noise): format and synth
    const char* encoder;    // command with IN and OUT
};

const EncodedCase kEncoded[] = {
    {"lame_128_joint", "-r 44100 -c 2 -b 16 IN synth 3 pinknoise sine 100-8000 tremolo 4 60 gain -4",
     "lame --quiet -b 128 IN OUT"},
    {"lame_v2", "-r 44100 -c 2 -b 16 IN synth 3 pinknoise sine 100-8000 tremolo 4 60 gain -4",
     "lame --quiet -V 2 IN OUT"},
    {"lame_320_stereo", "-r 48000 -c 2 -b 16 IN synth 3 pinknoise sine 100-12000 gain -3",
     "lame --quiet -b 320 -m s IN OUT"},
    {"lame_22k_64", "-r 22050 -c 2 -b 16 IN synth 3 pinknoise sine 100-8000 gain -4",
     "lame --quiet -b 64 --resample 22.05 IN OUT"},
    {"lame_16k_mono", "-r 16000 -c 1 -b 16 IN synth 3 sine 100-6000 gain -4",
     "lame --quiet -b 32 -m m --resample 16 IN OUT"},
    {"twolame_192", "-r 44100 -c 2 -b 16 IN synth 3 pinknoise sine 100-8000 tremolo 4 60 gain -4",
     "twolame --quiet -b 192 IN OUT"},
    {"twolame_384_stereo", "-r 48000 -c 2 -b 16 IN synth 3 pinknoise sine 100-12000 gain -3",
     "twolame --quiet -b 384 -m s IN OUT"},
    {"twolame_24k_mono", "-r 24000 -c 1 -b 16 IN synth 3 sine 100-8000 gain -4", "twolame --quiet -b 64 -m m IN OUT"},
};

// The command with its IN and OUT words replaced by the quoted paths.
std::string Substitute(const std::string& command, const std::string& in, const std::string& out) {
    std::istringstream words(command);
    std::string result;
    for (std::string w; words >> w;) {
        if (w == "IN")
            w = "'" + in + "'";
        else if (w == "OUT")
            w = "'" + out + "'";
        result += (result.empty() ? "" : " ") + w;
    }
    return result;
}

class EncodedChecksums : public ::testing::TestWithParam<EncodedCase> {
public:
    static void TearDownTestSuite() {
        if (Recording()) ChecksumList::Get().Save();
        if (Recording(true)) ChecksumList::Get(true).Save();
    }
};

TEST_P(EncodedChecksums, EncodedFileKeepsItsBitsInEveryMode) {
    const EncodedCase& c = GetParam();
    QVR_REQUIRE_TOOL("sox");
    const std::string encoder = std::string(c.encoder).substr(0, std::string(c.encoder).find(' '));
    if (!qvrtest::HaveTool(encoder)) GTEST_SKIP() << encoder << " is not installed";
    const std::string dir = qvrtest::TempDir();
    const std::string wav = dir + "/in.wav", coded = dir + "/out.mp";
    ASSERT_EQ(qvrtest::Run("sox -R -n " + Substitute(c.sox_input, wav, "") + " 2>/dev/null"), 0) << c.name;
    ASSERT_EQ(qvrtest::Run(Substitute(c.encoder, wav, coded)), 0) << c.name;
    const std::vector<uint8_t> file = qvrtest::ReadFile(coded);
    ASSERT_FALSE(file.empty()) << c.name;
    const std::string input_hash = Hex(Fnv1a(file.data(), file.size()));
    ChecksumList& list = ChecksumList::Get();
    const std::string key = std::string(c.name) + " input";
    if (Recording()) {
        list.Record(key, input_hash);
    } else {
        auto it = list.entries.find(key);
        if (it == list.entries.end()) FAIL() << key << ": no input checksum recorded";
        if (it->second != input_hash)
            GTEST_SKIP() << c.name << ": " << encoder << " made other bytes than when the list was recorded "
                         << "(another version?); its PCM checksums do not apply";
    }
    const std::vector<uint8_t> audio = qvrtest::StreamLibraryBytes(coded);
    ASSERT_FALSE(audio.empty()) << c.name << ": the stream library refused it";
    CheckEveryMode(c.name, audio);
}

INSTANTIATE_TEST_SUITE_P(Encoders, EncodedChecksums, ::testing::ValuesIn(kEncoded),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
