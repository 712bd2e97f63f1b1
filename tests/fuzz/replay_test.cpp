// SPDX-License-Identifier: MIT
// Replays the committed fuzz corpus: hand-made hostile inputs (corpus/decode,
// corpus/streamlib, one test each) and the small inputs the fuzzers reached
// the most code with (corpus/*-found, one test per set). Minimised crashers
// join the hand-made ones. Only survival is asserted: no sanitizer report,
// every routine stops by itself within its frame bound, no call writes past
// a frame's samples or into the decoder state's watched neighbours, no read
// returns more than asked.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "../../fuzz/fuzz_drive.h"
#include "support/test_support.h"
#include "support/case_names.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> CorpusFiles(const char* kind) {
    std::vector<std::string> names;
    const fs::path dir = fs::path(QVR_SOURCE_DIR) / "tests" / "fuzz" / "corpus" / kind;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec))
        if (e.is_regular_file()) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string CorpusPath(const char* kind, const std::string& name) {
    return (fs::path(QVR_SOURCE_DIR) / "tests" / "fuzz" / "corpus" / kind / name).string();
}

std::string CaseName(const testing::TestParamInfo<std::string>& info) { return qvrtest::CaseName(info.param); }

// The input as it was found, then again through every routine and both
// synthesis forms, with the output channels rotating and the delivery size
// the file chose: a fault that one path hides may show on another.
void ReplayDecode(const std::string& label, std::vector<uint8_t> bytes) {
    ASSERT_FALSE(bytes.empty()) << label << ": unreadable or empty";
    const uint8_t own = bytes[0];
    std::vector<uint8_t> choices = {own};
    for (int routine = 0; routine < 3; ++routine)
        for (int mmx = 0; mmx < 2; ++mmx) {
            const int channels = (routine * 2 + mmx) & 3;
            choices.push_back(uint8_t((own & 0xE0) | channels << 3 | mmx << 2 | routine));
        }
    for (uint8_t choice : choices) {
        bytes[0] = choice;
        const qvrfuzz::DecodeChoice c = qvrfuzz::DecodeChoiceFromByte(choice);
        const qvrfuzz::DecodeOutcome out = qvrfuzz::DecodeInput(bytes.data(), bytes.size());
        const std::string where = label + " (routine " + std::to_string(c.routine) + ", mmx " + std::to_string(c.mmx) +
                                  ", channels " + std::to_string(c.channel_mode) + ", reads of at most " +
                                  std::to_string(c.max_read) + ")";
        EXPECT_FALSE(out.capped) << where << ": still taking frames after " << out.frames
                                 << " calls; the input cannot hold that many";
        EXPECT_FALSE(out.overflow) << where << ": a call wrote more than 2304 samples or moved the write position back";
        EXPECT_FALSE(out.tables_damaged) << where << ": a Layer III table built on first use changed";
        EXPECT_FALSE(out.playback_touched) << where << ": decoding wrote into the playback record";
    }
}

void ReplayStreamLib(const std::string& label, const std::vector<uint8_t>& bytes, const std::string& dir) {
    const qvrfuzz::StreamOutcome out = qvrfuzz::StreamLibInput(bytes.data(), bytes.size(), dir);
    EXPECT_FALSE(out.over_read) << label << ": a read returned more than asked or than the total of " << out.total
                                << " (read " << out.bytes_read << ")";
    EXPECT_FALSE(out.endless) << label << ": reads went on past the file's size";
    EXPECT_EQ(out.broken, nullptr) << label << ": " << (out.broken ? out.broken : "");
}

class DecodeReplay : public testing::TestWithParam<std::string> {};

TEST_P(DecodeReplay, EveryRoutineStopsWithinBounds) {
    ReplayDecode(GetParam(), qvrtest::ReadFile(CorpusPath("decode", GetParam())));
}

INSTANTIATE_TEST_SUITE_P(Corpus, DecodeReplay, testing::ValuesIn(CorpusFiles("decode")), CaseName);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(DecodeReplay);

class StreamLibReplay : public testing::TestWithParam<std::string> {};

TEST_P(StreamLibReplay, ClassifyOpenReadSeekClose) {
    const std::string dir = qvrtest::TempDir();
    ReplayStreamLib(GetParam(), qvrtest::ReadFile(CorpusPath("streamlib", GetParam())), dir);
    qvrtest::Run("rm -rf '" + dir + "'");
}

INSTANTIATE_TEST_SUITE_P(Corpus, StreamLibReplay, testing::ValuesIn(CorpusFiles("streamlib")), CaseName);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(StreamLibReplay);

TEST(FuzzFound, DecodeInputs) {
    for (const std::string& name : CorpusFiles("decode-found"))
        ReplayDecode("decode-found/" + name, qvrtest::ReadFile(CorpusPath("decode-found", name)));
}

TEST(FuzzFound, StreamLibInputs) {
    const std::string dir = qvrtest::TempDir();
    for (const std::string& name : CorpusFiles("streamlib-found"))
        ReplayStreamLib("streamlib-found/" + name, qvrtest::ReadFile(CorpusPath("streamlib-found", name)), dir);
    qvrtest::Run("rm -rf '" + dir + "'");
}

// An empty or misplaced corpus would make the replays above pass vacuously.
TEST(FuzzCorpus, IsPresent) {
    for (const char* kind : {"decode", "streamlib", "decode-found", "streamlib-found"})
        EXPECT_FALSE(CorpusFiles(kind).empty()) << "no inputs under tests/fuzz/corpus/" << kind;
}

}  // namespace
