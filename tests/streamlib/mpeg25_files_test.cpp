// SPDX-License-Identifier: MIT
// MPEG-2.5 files made by lame at 8, 11.025 and 12 kHz: classified as audio,
// their facts and frame starts as for the other versions.
#include <cstdio>

#include "qvrsys.h"
#include "streamlib_fixtures.h"
#include "support/case_names.h"

namespace {

using slt::Lib;

const QvrsysFacts* Facts() { return reinterpret_cast<const QvrsysFacts*>(Lib().Query(QVRSYS_QUERY_FACTS, 0)); }

struct Mpeg25Case {
    const char* name;
    int32_t rate;
    int32_t channels;
    const char* lame_args;
    bool info_frame;  // lame writes one only where it fits in a frame
};

void PrintTo(const Mpeg25Case& c, std::ostream* os) { *os << c.name; }

constexpr int kSeconds = 3;

// The sox input and lame's file of it, with its Info frame or (raw) without.
std::string Encode(const Mpeg25Case& c, bool raw) {
    const std::string dir = slt::ScratchDir();
    const std::string wav = dir + "/" + c.name + ".wav";
    const std::string mp3 = dir + "/" + c.name + (raw ? "-raw" : "") + ".mp3";
    char khz[16];
    std::snprintf(khz, sizeof khz, "%g", c.rate / 1000.0);
    const std::string synth = c.channels == 2 ? "synth 3 pinknoise sine 200-3000" : "synth 3 sine 200-3000";
    if (qvrtest::Run("sox -n -r " + std::to_string(c.rate) + " -c " + std::to_string(c.channels) + " -b 16 '" + wav +
                     "' " + synth + " gain -3 2>/dev/null") != 0 ||
        qvrtest::Run(std::string("lame --quiet ") + (raw ? "-t " : "") + "--resample " + khz + " " + c.lame_args +
                     " '" + wav + "' '" + mp3 + "'") != 0)
        return "";
    return mp3;
}

// Frame starts of a delivered MPEG-2.5 Layer III stream, from its headers.
std::vector<int64_t> WalkFrames(const std::vector<uint8_t>& s) {
    static const int kbps[16] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0};
    static const int hz[4] = {11025, 12000, 8000, 0};
    std::vector<int64_t> starts;
    for (size_t at = 0; at + 4 <= s.size();) {
        if (s[at] != 0xFF || (s[at + 1] & 0xFE) != 0xE2) break;
        const int rate = hz[(s[at + 2] >> 2) & 3];
        const size_t n = rate ? size_t(72000 * kbps[s[at + 2] >> 4] / rate + ((s[at + 2] >> 1) & 1)) : 0;
        if (n == 0 || at + n > s.size()) break;
        starts.push_back(int64_t(at));
        at += n;
    }
    return starts;
}

class Mpeg25Files : public ::testing::TestWithParam<Mpeg25Case> {};

// A plain audio file of 576 samples a frame at its own rate: lame's Info
// frame gives the original length; without it the scan counts the same
// frames, and command 4 finds every frame a walk of the headers finds.
TEST_P(Mpeg25Files, OpenWithTheirRateLengthAndFrames) {
    QVR_REQUIRE_TOOL("lame");
    QVR_REQUIRE_TOOL("sox");
    const Mpeg25Case& c = GetParam();
    const std::string mp3 = Encode(c, false);
    const std::string raw = Encode(c, true);
    ASSERT_FALSE(mp3.empty() || raw.empty()) << c.name << ": sox or lame failed";

    EXPECT_EQ(Lib().Classify(mp3.c_str(), 0), 0) << c.name << ": " << slt::LastError();
    ASSERT_GE(Lib().Open(mp3.c_str(), 0), 1) << c.name << ": " << slt::LastError();
    const QvrsysFacts* f = Facts();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->sample_rate, c.rate) << c.name;
    EXPECT_EQ(f->channels, c.channels) << c.name;
    EXPECT_EQ(f->samples_per_frame, 576) << c.name;
    if (c.info_frame) {
        EXPECT_EQ(f->frames_source, QVRSYS_FRAMES_XING) << c.name;
        EXPECT_EQ(f->frames * f->samples_per_frame - f->encoder_delay - f->encoder_padding, int64_t(c.rate) * kSeconds)
            << c.name;
    } else {
        EXPECT_EQ(f->frames_source, QVRSYS_FRAMES_SCAN) << c.name;
    }
    const int64_t frames = f->frames;
    Lib().Close();

    EXPECT_EQ(Lib().Classify(raw.c_str(), 0), 0) << c.name << " without its Info frame: " << slt::LastError();
    std::vector<uint8_t> stream;
    ASSERT_TRUE(slt::Deliver(raw, &stream)) << c.name;
    EXPECT_EQ(stream, qvrtest::ReadFile(raw)) << c.name << ": delivered whole";
    const std::vector<int64_t> starts = WalkFrames(stream);
    ASSERT_EQ(int64_t(starts.size()), frames) << c.name;
    ASSERT_GE(Lib().Open(raw.c_str(), 0), 1) << c.name;
    EXPECT_EQ(Facts()->frames_source, QVRSYS_FRAMES_SCAN) << c.name;
    EXPECT_EQ(Facts()->frames, frames) << c.name;
    EXPECT_EQ(Facts()->sample_rate, c.rate) << c.name;
    for (size_t b = 0; b < starts.size(); ++b)
        ASSERT_EQ(Lib().Command(4, intptr_t(b)), starts[b]) << c.name << " frame " << b;
    Lib().Close();
}

INSTANTIATE_TEST_SUITE_P(Lame, Mpeg25Files,
                         ::testing::Values(Mpeg25Case{"8k mono", 8000, 1, "-m m -b 24", true},
                                           Mpeg25Case{"8k stereo", 8000, 2, "-b 32", true},
                                           Mpeg25Case{"11k mono", 11025, 1, "-m m -b 32", true},
                                           Mpeg25Case{"11k stereo", 11025, 2, "-b 32", true},
                                           Mpeg25Case{"12k mono VBR", 12000, 1, "-m m -V 6", true},
                                           Mpeg25Case{"12k stereo", 12000, 2, "-b 40", true},
                                           Mpeg25Case{"8k mono at 8 kbps, no room for an Info frame", 8000, 1,
                                                      "-m m -b 8", false}),
                         qvrtest::NameField());

// Junk before the first frame, with a lone header pattern in it, is left out
// as for the other versions, and such patterns alone are no stream.
TEST(Mpeg25Files, JunkBeforeTheFirstFrameAndLonePatterns) {
    QVR_REQUIRE_TOOL("lame");
    QVR_REQUIRE_TOOL("sox");
    const std::string raw = Encode(Mpeg25Case{"8k junk", 8000, 1, "-m m -b 8", false}, true);
    ASSERT_FALSE(raw.empty());
    const std::vector<uint8_t> audio = qvrtest::ReadFile(raw);
    std::vector<uint8_t> junk(700, 0x42);
    const uint8_t lone[4] = {0xFF, 0xE3, 0x28, 0x00};  // a valid header with no frame after it
    std::copy(lone, lone + 4, junk.begin() + 100);
    const std::string junked = slt::WriteScratch("mpeg25-junked.mp3", slt::Concat({junk, audio}));
    std::vector<uint8_t> stream;
    ASSERT_TRUE(slt::Deliver(junked, &stream)) << slt::LastError();
    EXPECT_EQ(stream, audio) << "delivered from the first frame: " << slt::FirstDifference(stream, audio);
    ASSERT_GE(Lib().Open(junked.c_str(), 0), 1);
    EXPECT_EQ(Facts()->sample_rate, 8000);
    EXPECT_EQ(Facts()->frames, int64_t(WalkFrames(audio).size()));
    Lib().Close();

    std::vector<uint8_t> patterns(20000, 0x42);
    for (size_t at = 0; at + 4 < patterns.size(); at += 997) std::copy(lone, lone + 4, patterns.begin() + at);
    const std::string only = slt::WriteScratch("mpeg25-patterns.bin", patterns);
    EXPECT_EQ(Lib().Classify(only.c_str(), 0), QVRSYS_KIND_NOT_AUDIO) << slt::LastError();
}

}  // namespace
