// SPDX-License-Identifier: MIT
// Reading, seeking, totals and reopening: the operations a player drives.
#include <cstdio>
#include <cstring>

#include "interface/stream_lib.h"
#include "qvrsys.h"
#include "streamlib_fixtures.h"

namespace {

using slt::Lib;

// Reads count bytes (or to the end) in blocks of `block`.
std::vector<uint8_t> ReadSome(size_t count, int32_t block = 2048) {
    std::vector<uint8_t> out, buf(static_cast<size_t>(block));
    while (out.size() < count) {
        int32_t want = int32_t(std::min<size_t>(size_t(block), count - out.size()));
        int32_t n = Lib().Read(buf.data(), want);
        if (n <= 0) break;
        out.insert(out.end(), buf.begin(), buf.begin() + n);
    }
    return out;
}

std::vector<uint8_t> Slice(const std::vector<uint8_t>& v, size_t from, size_t n) {
    from = std::min(from, v.size());
    n = std::min(n, v.size() - from);
    return std::vector<uint8_t>(v.begin() + long(from), v.begin() + long(from + n));
}

// Seeks (command 1), position (3) and total (2) on a source whose delivered
// stream is `want`.
void ExerciseSeeks(const std::string& path, const std::vector<uint8_t>& want, const std::string& what) {
    ASSERT_GE(Lib().Open(path.c_str(), 0), 1) << what << ": " << slt::LastError();
    const intptr_t total = intptr_t(want.size());
    EXPECT_EQ(Lib().Command(QVRSYS_CMD_TOTAL_BYTES, 0), total) << what;
    EXPECT_EQ(Lib().Command(QVRSYS_CMD_BYTES_READ, 0), 0) << what;
    EXPECT_EQ(slt::FirstDifference(ReadSome(5000), Slice(want, 0, 5000)), "") << what << " from the start";
    EXPECT_EQ(Lib().Command(QVRSYS_CMD_BYTES_READ, 0), 5000) << what;
    // Forward, back, into the last bytes, and across seek-point spacing.
    for (intptr_t to : {intptr_t(100000), intptr_t(7), total - 3, intptr_t(300001), total / 2, intptr_t(0)}) {
        if (to > total) continue;
        ASSERT_EQ(Lib().Command(QVRSYS_CMD_SEEK, to), 1) << what << ": seek to " << to;
        EXPECT_EQ(Lib().Command(QVRSYS_CMD_BYTES_READ, 0), to) << what;
        EXPECT_EQ(slt::FirstDifference(ReadSome(3000, 1024), Slice(want, size_t(to), 3000)), "")
            << what << " after a seek to " << to;
    }
    ASSERT_EQ(Lib().Command(QVRSYS_CMD_SEEK, total), 1) << what;
    std::vector<uint8_t> buf(16);
    EXPECT_EQ(Lib().Read(buf.data(), 16), 0) << what << ": read at the end";
    // Out of range: refused, and the position stays.
    ASSERT_EQ(Lib().Command(QVRSYS_CMD_SEEK, 1000), 1);
    EXPECT_EQ(Lib().Command(QVRSYS_CMD_SEEK, total + 1), 0) << what;
    EXPECT_EQ(Lib().Command(QVRSYS_CMD_SEEK, -1), 0) << what;
    EXPECT_NE(slt::LastError(), "") << what;
    EXPECT_EQ(Lib().Command(QVRSYS_CMD_BYTES_READ, 0), 1000) << what;
    EXPECT_EQ(Lib().Command(99, 0), 0) << what;
    Lib().Close();
}

TEST(Seeking, PlainAudio) {
    SLT_MEDIA(tagged, "tagged.mp3");
    SLT_MEDIA(plain, "plain.mp3");
    ExerciseSeeks(tagged, qvrtest::ReadFile(plain), "tagged.mp3");
}

TEST(Seeking, SystemStreams) {
    SLT_MEDIA(mp2, "long.mp2");
    const auto want = qvrtest::ReadFile(mp2);
    ASSERT_GT(want.size(), 300001u);  // long enough for several seek points
    for (const char* name : {"av1.mpg", "ps2.vob"}) {
        SLT_MEDIA(mux, name);
        ExerciseSeeks(mux, want, name);
    }
}

TEST(Commands, NothingOpen) {
    Lib().Close();
    std::vector<uint8_t> buf(16);
    EXPECT_EQ(Lib().Read(buf.data(), 16), 0);
    EXPECT_EQ(Lib().Command(QVRSYS_CMD_TOTAL_BYTES, 0), 0);
    EXPECT_EQ(Lib().Command(QVRSYS_CMD_SEEK, 0), 0);
    EXPECT_EQ(Lib().Buffered(), 0u);
    EXPECT_EQ(Lib().Close(), 0);
    EXPECT_EQ(Lib().IsBusy(), 0);
}

// Every block size gives the same stream, however the blocks fall on tags,
// packets and the library's own buffer.
TEST(Reading, AnyBlockSizeGivesTheSameBytes) {
    const auto frames = slt::SyntheticFrames(400);  // 166 kB: beyond the read buffer
    const std::string path =
        slt::WriteScratch("blocks.mp3", slt::Concat({slt::Id3v2Tag(3, 70001, false, false), frames, slt::Id3v1Tag()}));
    for (int32_t block : {1, 3, 4, 2047, 2048, 65536, 65537, 200000}) {
        std::vector<uint8_t> got;
        ASSERT_TRUE(slt::Deliver(path, &got, block)) << "block " << block;
        EXPECT_EQ(slt::FirstDifference(got, frames), "") << "block " << block;
    }
}

// Tiny requests are served from memory, not by a system call each.
TEST(Reading, TinyRequestsDoNotEachReadTheFile) {
    const auto frames = slt::SyntheticFrames(400);
    const std::string path = slt::WriteScratch("tiny.mp3", frames);
    ASSERT_GE(Lib().Open(path.c_str(), 0), 1);
    const long before = slt::ReadSyscalls();
    if (before < 0) GTEST_SKIP() << "/proc/self/io is not available";
    uint8_t byte = 0;
    size_t n = 0;
    while (Lib().Read(&byte, 1) == 1) ++n;
    const long calls = slt::ReadSyscalls() - before;
    Lib().Close();
    EXPECT_EQ(n, frames.size());
    EXPECT_LT(calls, 40) << calls << " reads for " << n << " one-byte requests";
}

// A system stream full of broken start codes: each is passed over in what
// the library holds, not by reading 64 KiB of the file again from there.
TEST(Reading, BrokenStartCodesDoNotEachRereadTheFile) {
    std::vector<uint8_t> file = {0, 0, 1, 0xBA, 0x21, 0, 1, 0, 1, 0x80, 0x04, 0x23};
    for (int i = 0; i < 100000; ++i) file.insert(file.end(), {0, 0, 1, 0xBA, 0xFF});
    const std::string path = slt::WriteScratch("broken-packs.mpg", file);
    const long before = slt::ReadBytes();
    if (before < 0) GTEST_SKIP() << "/proc/self/io is not available";
    EXPECT_EQ(Lib().Classify(path.c_str(), 0), 1) << slt::LastError();
    const long bytes = slt::ReadBytes() - before;
    EXPECT_LT(bytes, long(4 * file.size())) << bytes << " bytes read to classify a file of " << file.size();
}

TEST(Reading, OddRequestsReadNothing) {
    const std::string path = slt::WriteScratch("odd.mp3", slt::SyntheticFrames(4));
    ASSERT_GE(Lib().Open(path.c_str(), 0), 1);
    std::vector<uint8_t> buf(8);
    EXPECT_EQ(Lib().Read(buf.data(), 0), 0);
    EXPECT_EQ(Lib().Read(buf.data(), -5), 0);
    EXPECT_EQ(Lib().Read(nullptr, 8), 0);
    EXPECT_EQ(Lib().Command(QVRSYS_CMD_BYTES_READ, 0), 0);
    EXPECT_EQ(Lib().Read(buf.data(), 8), 8);
    Lib().Close();
}

// Buffered tells the audio held in memory: some after a read, none at the
// end, never more than is left.
TEST(Reading, BufferedIsWhatIsHeldAndLeft) {
    const auto frames = slt::SyntheticFrames(10);
    const std::string path = slt::WriteScratch("held.mp3", slt::Concat({frames, slt::Id3v1Tag()}));
    ASSERT_GE(Lib().Open(path.c_str(), 0), 1);
    std::vector<uint8_t> buf(1000);
    ASSERT_EQ(Lib().Read(buf.data(), 1000), 1000);
    const uint32_t held = Lib().Buffered();
    EXPECT_GT(held, 0u);
    EXPECT_LE(held, frames.size() - 1000) << "counts tag bytes as audio";
    ReadSome(frames.size());
    EXPECT_EQ(Lib().Buffered(), 0u);
    Lib().Close();
}

// Open again after close, or over an open stream; classify does not
// disturb the stream being read.
TEST(Reopening, EachOpenStartsTheNewFile) {
    const auto a = slt::SyntheticFrames(30, 0x11), b = slt::SyntheticFrames(12, 0x22);
    const std::string pa = slt::WriteScratch("a.mp3", a),
                      pb = slt::WriteScratch("b.mp3", slt::Concat({slt::Id3v2Tag(4, 50, true, false), b}));
    const int32_t h1 = Lib().Open(pa.c_str(), 0);
    ASSERT_GE(h1, 1);
    EXPECT_EQ(slt::FirstDifference(ReadSome(1000), Slice(a, 0, 1000)), "");
    EXPECT_EQ(Lib().Classify(pb.c_str(), 0), 0);  // another name, while a is open
    EXPECT_EQ(slt::FirstDifference(ReadSome(1000), Slice(a, 1000, 1000)), "") << "classify moved the stream";
    EXPECT_EQ(Lib().Close(), 1);

    const int32_t h2 = Lib().Open(pb.c_str(), 0);
    ASSERT_GE(h2, 1);
    EXPECT_NE(h2, h1);
    EXPECT_EQ(slt::FirstDifference(ReadSome(500), Slice(b, 0, 500)), "");
    ASSERT_GE(Lib().Open(pa.c_str(), 0), 1);  // over the open one
    EXPECT_EQ(Lib().Command(QVRSYS_CMD_TOTAL_BYTES, 0), intptr_t(a.size()));
    EXPECT_EQ(slt::FirstDifference(ReadSome(a.size() + 10), a), "");
    // A refused open leaves nothing open.
    EXPECT_EQ(Lib().Open((slt::ScratchDir() + "/missing").c_str(), 0), -1);
    std::vector<uint8_t> buf(8);
    EXPECT_EQ(Lib().Read(buf.data(), 8), 0);
    EXPECT_EQ(Lib().Close(), 0);
}

TEST(Ordinals, OnlyTheTenResolve) {
    for (int ordinal = -1; ordinal <= 300; ++ordinal) {
        const bool expected = ordinal == 31 || ordinal == 32 || ordinal == 34 || ordinal == 38 || ordinal == 39 ||
                              ordinal == 41 || ordinal == 42 || ordinal == 43 || ordinal == 46 || ordinal == 51;
        EXPECT_EQ(qvr::StreamLibImport(ordinal) != nullptr, expected) << "ordinal " << ordinal;
    }
}

TEST(States, EveryCodeIsTaken) {
    for (int32_t code : {QVRSYS_STATE_NEW_STREAM, QVRSYS_STATE_PLAYING, QVRSYS_STATE_PAUSED, QVRSYS_STATE_RESUMED,
                         QVRSYS_STATE_PLAYING})
        Lib().SetState(code);
    EXPECT_EQ(Lib().SetState(QVRSYS_STATE_NEW_STREAM), QVRSYS_STATE_PLAYING);
}

}  // namespace
