// SPDX-License-Identifier: MIT
// WAV capture sizes and file, decoding to a file, and the raw stream dumps.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "interface/decoder_state.h"
#include "interface/entry_points.h"
#include "playback/playback.h"
#include "support/case_names.h"
#include "support/playback_fixtures.h"
#include "support/test_support.h"
#include "qvraudio.h"

namespace {

using qvr::Decoder;
using qvrtest::ReadFile;
using PlaybackCapture = qvrtest::PlaybackTest;

// Builds the value from single bytes, lowest first, so the result does not depend on the host's
// byte order. Each byte is widened before its shift, which keeps a top byte of 0x80 or more out of
// a signed int. There is no range check: at + 3 must lie inside b, so the tests assert the file's
// size before they read a field.
uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// O_TRUNC drops what an earlier run left under the same name, which would otherwise spoil the
// exact size checks. The file is open for reading too, because WavSizeLimit reads back through the
// same descriptor. Gives -1 on failure; the caller closes the descriptor.
int OpenNew(const std::string& path) { return ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644); }

// Skips the 44 header bytes and joins the rest into little-endian 16-bit samples. An odd last byte
// is dropped, and a file of 44 bytes or fewer gives an empty vector.
std::vector<int16_t> WavData(const std::vector<uint8_t>& wav) {
    std::vector<int16_t> pcm;
    for (size_t i = 44; i + 1 < wav.size(); i += 2) pcm.push_back(int16_t(wav[i] | wav[i + 1] << 8));
    return pcm;
}

// Two writes of 2304 samples are 2 * 4608 = 9216 data bytes. With the 44-byte header the file has
// 9260 bytes, and the RIFF size leaves out its own first 8, giving 9252. The byte rate is 44100 *
// 4 = 176400 for 16-bit stereo.
TEST_F(PlaybackCapture, HeaderTwoBuffersAndFinishGiveTheSizes) {
    qvr::WaveFormatSetup(1, 44100, 9216);
    const std::string path = qvrtest::TempDir() + "/two.wav";
    const int fd = OpenNew(path);
    ASSERT_GE(fd, 0);
    std::vector<int16_t> pcm(2304, 1234);
    EXPECT_EQ(qvr::AudioControl(QVR_CMD_CAPTURE_START, fd), 0);
    qvr::CaptureWrite(pcm.data(), 4608);
    qvr::CaptureWrite(pcm.data(), 4608);
    EXPECT_EQ(qvr::AudioControl(QVR_CMD_CAPTURE_END, 0), 0);
    // Ending the capture forgets the handle but does not close it: the lseek below still works on
    // fd, and the test closes it itself.
    EXPECT_EQ(Decoder.shared.worker.CaptureFile, -1);
    EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), 8) << "finishing leaves the position after the RIFF size";
    ::close(fd);
    const auto wav = ReadFile(path);
    ASSERT_EQ(wav.size(), 9260u);
    EXPECT_EQ(std::memcmp(wav.data(), "RIFF", 4), 0);
    EXPECT_EQ(Le32(wav, 4), 9252u);
    EXPECT_EQ(std::memcmp(wav.data() + 8, "WAVEfmt ", 8), 0);
    EXPECT_EQ(Le32(wav, 24), 44100u);
    EXPECT_EQ(Le32(wav, 28), 176400u);
    EXPECT_EQ(Le32(wav, 40), 9216u);
}

// The file is then the header alone: the data size is 0 and the RIFF size is 44 - 8 = 36.
TEST_F(PlaybackCapture, FinishingWithNoPcmGivesEmptySizes) {
    const std::string path = qvrtest::TempDir() + "/empty.wav";
    const int fd = OpenNew(path);
    ASSERT_GE(fd, 0);
    qvr::AudioControl(QVR_CMD_CAPTURE_START, fd);
    qvr::AudioControl(QVR_CMD_CAPTURE_END, 0);
    ::close(fd);
    const auto wav = ReadFile(path);
    ASSERT_EQ(wav.size(), 44u);
    EXPECT_EQ(Le32(wav, 40), 0u);
    EXPECT_EQ(Le32(wav, 4), 36u);
}

// Both ending commands must accept being called with nothing to end and report 0, which is also
// what an uncut capture reports. The write at the end has no result to check; it only has to
// return.
TEST_F(PlaybackCapture, EndingWithoutACaptureTouchesNoFile) {
    EXPECT_EQ(qvr::AudioControl(QVR_CMD_CAPTURE_END, 0), 0);
    EXPECT_EQ(qvr::AudioControl(QVR_CMD_CAPTURE_FINISH, -1), 0);
    qvr::CaptureWrite("abcd", 4);  // no capture open: nothing happens
}

// A first argument of 0 selects one channel, so a frame is 2 bytes and the byte rate is 22050 * 2
// = 44100. The sizes come from the third argument: 9216 of data and 9216 + 36 = 9252 for RIFF.
TEST_F(PlaybackCapture, MonoHeaderFollowsTheFormat) {
    qvr::WaveFormatSetup(0, 22050, 9216);
    const uint8_t* t = Decoder.play.WavHeaderTemplate;
    std::vector<uint8_t> h(t, t + 44);
    EXPECT_EQ(h[22], 1);
    EXPECT_EQ(Le32(h, 24), 22050u);
    EXPECT_EQ(Le32(h, 28), 44100u);
    EXPECT_EQ(h[32], 2);
    EXPECT_EQ(Le32(h, 40), 9216u);
    EXPECT_EQ(Le32(h, 4), 9252u);
    EXPECT_EQ(Decoder.play.WaveFormat.nChannels, 1);
    EXPECT_EQ(Decoder.play.WaveFormat.nAvgBytesPerSec, 44100u);
    // Record 39 stands for the buffer records: a format change has to reach their headers as well
    // as the template.
    EXPECT_EQ(std::memcmp(Decoder.play.WaveBufferRecords[39].header, t, 44), 0) << "the records follow the template";
}

// Decoding without playback to a WAV file (commands 11, 12, 13): a file sox
// and ffmpeg read, holding exactly the PCM decoded.
TEST_F(PlaybackCapture, DecodeToFileMakesAWavFileOtherToolsRead) {
    // The script yields 25 passes of 2304 samples and a last one of 300, so 57900 samples or
    // 115800 bytes. The short last pass shows that the sizes count what was decoded and not whole
    // buffers.
    const qvrtest::FakeDecodeScript fake{2304, 2, 25, 300, 0};
    PrepareFake(fake);
    const std::string dir = qvrtest::TempDir();
    const std::string path = dir + "/decoded.wav";
    const int fd = OpenNew(path);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(qvr::AudioControl(QVR_CMD_CAPTURE_WRITE_HEADER, fd), 0);
    int32_t total = 0;
    // End of data is asked before each pass, and the guard bounds the loop should the end never be
    // reported. Each pass returns the bytes it wrote, so total can be checked against the script,
    // the file's length and both header sizes.
    for (int guard = 0; guard < 1000 && !qvr::AudioControl(QVR_CMD_END_OF_DATA, 0); ++guard)
        total += int32_t(qvr::AudioControl(QVR_CMD_DECODE_BUFFER_TO_FILE, fd));
    EXPECT_EQ(qvr::AudioControl(QVR_CMD_CAPTURE_FINISH, fd), 0);
    ::close(fd);
    EXPECT_EQ(total, 2 * (25 * 2304 + 300));
    const auto wav = ReadFile(path);
    ASSERT_EQ(wav.size(), size_t(44 + total));
    EXPECT_EQ(Le32(wav, 40), uint32_t(total));
    EXPECT_EQ(Le32(wav, 4), uint32_t(total + 36));
    // total counts bytes while the sequence is asked for in samples, hence the division by 2.
    const auto expected = qvrtest::FakePcmSequence(total / 2);
    EXPECT_EQ(WavData(wav), expected);

    // The outside tools are optional: where one is not installed its check is skipped and the
    // comparisons above still hold the file to the expected PCM.
    if (qvrtest::HaveTool("sox")) {
        EXPECT_EQ(qvrtest::Run("sox '" + path + "' -t raw '" + dir + "/sox.raw' 2>/dev/null"), 0);
        EXPECT_EQ(qvrtest::ReadPcm16(dir + "/sox.raw"), expected) << "sox reads other samples";
    }
    if (qvrtest::HaveTool("ffmpeg")) {
        EXPECT_EQ(qvrtest::Run("ffmpeg -loglevel error -y -i '" + path + "' -f s16le '" + dir + "/ff.raw'"), 0);
        EXPECT_EQ(qvrtest::ReadPcm16(dir + "/ff.raw"), expected) << "ffmpeg reads other samples";
    }
}

// A capture (commands 2, 3) started part way through decoding to a file
// (commands 11-13): each file's header counts its own bytes.
TEST_F(PlaybackCapture, CaptureAndDecodeToFileAtOnceKeepTheirOwnSizes) {
    PrepareFake({2304, 2, 9, 0, 0});
    const std::string dir = qvrtest::TempDir();
    const int converted = OpenNew(dir + "/converted.wav");
    const int captured = OpenNew(dir + "/captured.wav");
    ASSERT_GE(converted, 0);
    ASSERT_GE(captured, 0);
    qvr::AudioControl(QVR_CMD_CAPTURE_WRITE_HEADER, converted);
    // This pass runs before the capture starts, so its bytes belong to the converted file alone.
    // They are kept in first to work out what the capture should hold.
    const int32_t first = int32_t(qvr::AudioControl(QVR_CMD_DECODE_BUFFER_TO_FILE, converted));
    int32_t total = first;
    qvr::AudioControl(QVR_CMD_CAPTURE_START, captured);
    for (int guard = 0; guard < 100 && !qvr::AudioControl(QVR_CMD_END_OF_DATA, 0); ++guard)
        total += int32_t(qvr::AudioControl(QVR_CMD_DECODE_BUFFER_TO_FILE, converted));
    // The capture is ended without naming its file, while the conversion is finished by handle.
    // Each has to patch the header of its own file even though both were being written during the
    // same passes.
    qvr::AudioControl(QVR_CMD_CAPTURE_END, 0);
    qvr::AudioControl(QVR_CMD_CAPTURE_FINISH, converted);
    ::close(converted);
    ::close(captured);
    // Nine passes of 4608 bytes make 41472. The check on first makes sure that the capture really
    // began part way; with 0 the two files would be equal and the test would prove nothing.
    ASSERT_EQ(total, 9 * 4608);
    ASSERT_GT(first, 0);
    const auto conv = ReadFile(dir + "/converted.wav");
    const auto capt = ReadFile(dir + "/captured.wav");
    ASSERT_EQ(conv.size(), size_t(44 + total));
    EXPECT_EQ(Le32(conv, 40), uint32_t(total));
    EXPECT_EQ(Le32(conv, 4), uint32_t(total + 36));
    ASSERT_EQ(capt.size(), size_t(44 + total - first)) << "the capture missed the first pass";
    EXPECT_EQ(Le32(capt, 40), uint32_t(total - first));
    EXPECT_EQ(Le32(capt, 4), uint32_t(total - first + 36));
    const auto all = WavData(conv);
    // The capture must be the tail of the conversion. first is in bytes and the vector holds
    // samples, so the tail begins at first / 2.
    EXPECT_EQ(WavData(capt), std::vector<int16_t>(all.begin() + first / 2, all.end()));
}

struct LimitCase {
    const char* name;
    bool capture;  // commands 2 and 3, else decoding to the file (11-13)
    int stereo;
    // The RIFF size is the data plus 36 and must fit in 32 bits, so the data can be at most
    // 4294967295 - 36 = 4294967259. Rounded down to 4-byte stereo frames that is 4294967256, and
    // to 2-byte mono frames 4294967258.
    uint32_t limit;  // the most PCM bytes in whole sample frames below the RIFF limit
};

class WavSizeLimit : public qvrtest::PlaybackTest, public ::testing::WithParamInterface<LimitCase> {};

// A file that reaches the 32-bit RIFF size stops at the last whole sample
// frame that fits: the sizes stay exact and finishing reports the cut. The
// count starts 10004 bytes short of the limit (two passes of 4608 bytes and
// 788 more) in a sparse file, so that no 4 GiB are written.
TEST_P(WavSizeLimit, StopsAtTheLastWholeFrameAndReportsIt) {
    const LimitCase& c = GetParam();
    PrepareFake({2304, 2, 1000, 0, 0});
    qvr::WaveFormatSetup(c.stereo, 44100, 9216);
    const std::string path = qvrtest::TempDir() + "/big.wav";
    const int fd = OpenNew(path);
    ASSERT_GE(fd, 0);
    constexpr uint32_t kGap = 10004;
    const uint32_t preset = c.limit - kGap;
    // Tries the full length first, with 8 bytes to spare, so that a file system that cannot hold
    // such a file skips the test instead of failing it. The file is then emptied again before the
    // header is written.
    if (::ftruncate(fd, off_t(44) + off_t(c.limit) + 8) != 0) GTEST_SKIP() << "no files of 4 GiB here";
    ASSERT_EQ(::ftruncate(fd, 0), 0);
    qvr::AudioControl(c.capture ? QVR_CMD_CAPTURE_START : QVR_CMD_CAPTURE_WRITE_HEADER, fd);
    // The preset finds its target by handle, so it comes after the command that registers fd. The
    // count and the file position must be moved together: the count decides where the cut falls,
    // the position where the bytes land.
    qvr::CaptureTargetPreset(fd, preset);
    ASSERT_EQ(::lseek(fd, off_t(44) + off_t(preset), SEEK_SET), off_t(44) + off_t(preset));
    const std::vector<int16_t> pcm = qvrtest::FakePcmSequence(2304);
    std::vector<int32_t> took;
    // One pass more than fits: the third is cut to 788 bytes and the fourth must write nothing and
    // leave the file's length alone.
    for (int i = 0; i < 4; ++i) {
        if (c.capture)
            qvr::CaptureWrite(pcm.data(), 4608);
        else
            took.push_back(int32_t(qvr::AudioControl(QVR_CMD_DECODE_BUFFER_TO_FILE, fd)));
    }
    // 1 is the report for a file cut at the size limit; a capture cut by a format change reports
    // 2, and a complete one 0.
    const intptr_t cut =
        c.capture ? qvr::AudioControl(QVR_CMD_CAPTURE_END, 0) : qvr::AudioControl(QVR_CMD_CAPTURE_FINISH, fd);
    EXPECT_EQ(cut, 1) << c.name << ": the cut is reported";
    struct stat st {};
    ASSERT_EQ(::fstat(fd, &st), 0);
    EXPECT_EQ(uint64_t(st.st_size), 44u + uint64_t(c.limit)) << c.name;
    // Reads only the header and the last 10004 bytes, by offset, since loading the whole sparse
    // file would take 4 GiB of memory.
    uint8_t h[44] = {};
    ASSERT_EQ(::pread(fd, h, 44, 0), 44);
    const std::vector<uint8_t> header(h, h + 44);
    EXPECT_EQ(Le32(header, 40), c.limit) << c.name;
    EXPECT_EQ(Le32(header, 4), c.limit + 36) << c.name;
    if (!c.capture) {
        EXPECT_EQ(took, (std::vector<int32_t>{4608, 4608, 788, 0})) << c.name << ": what each pass wrote";
    }
    std::vector<uint8_t> written(kGap);
    ASSERT_EQ(::pread(fd, written.data(), kGap, off_t(44) + off_t(preset)), ssize_t(kGap));
    for (uint32_t i = 0; i < kGap; ++i) {
        // The capture is handed the same 2304 samples on each pass, so its expected values repeat,
        // while decoding runs on through one continuous sequence. Byte 4608 is sample 2304: the
        // capture expects pcm[0] again, the decoder value 2304.
        const int16_t expected = c.capture ? pcm[(i / 2) % 2304] : qvrtest::FakePcmValue(i / 2);
        // Clearing and setting the lowest bit of i finds both bytes of its sample: for i = 5 they
        // are bytes 4 and 5. kGap is even, so i | 1 stays inside the buffer.
        ASSERT_EQ(int16_t(written[i & ~1u] | written[i | 1u] << 8), expected) << c.name << ": byte " << i;
    }
    ::close(fd);
    ::unlink(path.c_str());
}

// The mono limit is 2 bytes higher than the stereo one, so a cut rounded to 4 bytes whatever the
// channel count would fail there.
INSTANTIATE_TEST_SUITE_P(Targets, WavSizeLimit,
                         ::testing::Values(LimitCase{"decoding to a stereo file", false, 1, 4294967256u},
                                           LimitCase{"decoding to a mono file", false, 0, 4294967258u},
                                           LimitCase{"capturing stereo", true, 1, 4294967256u}),
                         qvrtest::NameField());

// During playback (commands 2 and 3) every buffer filled goes to the file.
TEST_F(PlaybackCapture, CaptureDuringPlaybackHoldsWhatThDevicePlayed) {
    PrepareFake({2304, 2, 60, 0, 0});
    const std::string path = qvrtest::TempDir() + "/played.wav";
    const int fd = OpenNew(path);
    ASSERT_GE(fd, 0);
    // The capture and the device's recording are both switched on before playback starts, and the
    // capture ends only after the wait for draining. Otherwise the file could lack buffers at
    // either end and differ from what the device got.
    qvr::AudioControl(QVR_CMD_CAPTURE_START, fd);
    qvr::VirtualDeviceCapture(true);
    ASSERT_EQ(qvr::AudioPlay(), 1);
    ASSERT_TRUE(qvrtest::PlaybackWaitDrained());
    qvr::AudioControl(QVR_CMD_CAPTURE_END, 0);
    ::close(fd);
    const auto played = qvrtest::DevicePcm();
    EXPECT_EQ(played, qvrtest::FakePcmSequence(60 * 2304));
    const auto wav = ReadFile(path);
    // 60 passes of 2304 samples are 138240 samples, or 276480 bytes after the header.
    ASSERT_EQ(wav.size(), 44u + 2 * 60 * 2304);
    EXPECT_EQ(Le32(wav, 40), uint32_t(2 * 60 * 2304));
    EXPECT_EQ(WavData(wav), played);
}

TEST_F(PlaybackCapture, CommandsFourAndTwelveNeedADecodeRoutine) {
    Decoder.shared.settings.DecodeRoutine = nullptr;
    // Starts at a value the command would not produce, so the 0 below shows that the count is
    // written even when nothing can be decoded.
    int32_t count = 77;
    EXPECT_EQ(qvr::AudioControl(QVR_CMD_DECODE_BUFFER, reinterpret_cast<intptr_t>(&count)), 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(qvr::AudioControl(QVR_CMD_DECODE_BUFFER_TO_FILE, 1), 0);
    EXPECT_EQ(qvr::AudioControl(QVR_CMD_END_OF_DATA, 0), 0) << "nothing decoded, so no end of data either";
}

// The script holds one pass of 2304 samples, 4608 bytes. The end is not known once that pass is
// delivered; it takes a further decode that finds no data to set it.
TEST_F(PlaybackCapture, DecodeBufferCommandDecodesIntoBufferZero) {
    PrepareFake({2304, 2, 1, 0, 0});
    int32_t count = 0;
    const intptr_t area = qvr::AudioControl(QVR_CMD_DECODE_BUFFER, reinterpret_cast<intptr_t>(&count));
    EXPECT_EQ(area, reinterpret_cast<intptr_t>(Decoder.play.PcmArea[0]));
    EXPECT_EQ(count, 4608);
    EXPECT_EQ(qvr::AudioControl(QVR_CMD_END_OF_DATA, 0), 0);
    // The count pointer may be null. The command still returns a buffer address here, although
    // this decode meets the end of the data, so the address alone does not tell whether PCM was
    // produced.
    EXPECT_NE(qvr::AudioControl(QVR_CMD_DECODE_BUFFER, 0), 0);
    EXPECT_EQ(qvr::AudioControl(QVR_CMD_END_OF_DATA, 0), 1) << "the second buffer found the end";
}

class PlaybackDump : public qvrtest::PlaybackTest {
protected:
    // Runs one dump command over the given input and returns the file's contents, with the
    // command's own return value in result. A test that changes other script settings, such as
    // max_read, does so before the call.
    std::vector<uint8_t> DumpWith(int command, const std::vector<uint8_t>& input, int32_t& result,
                                  int32_t sync_word = 0xFFF) {
        script.data = input;
        UseScript();
        qvr::AudioResetStream(0);
        // Set after the stream reset, so that nothing the reset does to the reader can replace the
        // word under test.
        Decoder.bits.reader.SyncWord = sync_word;
        const std::string path = qvrtest::TempDir() + "/dump";
        const int fd = OpenNew(path);
        result = int32_t(qvr::AudioControl(command, fd));
        ::close(fd);
        return ReadFile(path);
    }
};

// The sync pair 0xFF 0xFD sits at index 5, so the five bytes before it are dropped and 100 - 5 =
// 95 are written, the pair included.
TEST_F(PlaybackDump, FromSyncWritesTheBlockFromTheSyncWordOn) {
    std::vector<uint8_t> input = {1, 2, 3, 4, 5, 0xFF, 0xFD, 0x80, 0x00};
    input.resize(100, 0x11);
    int32_t r = 0;
    const auto out = DumpWith(QVR_CMD_DUMP_STREAM_FROM_SYNC, input, r, 0xFFFD);
    EXPECT_EQ(r, 95);
    EXPECT_EQ(out, std::vector<uint8_t>(input.begin() + 5, input.end()));
}

// The pair 0xFF 0xF0 at the start has the twelve set bits at its top but is 0xFFF0 as a 16-bit
// value, so it is passed over. The match is 0x0FFF at index 2, leaving 8 - 2 = 6 bytes.
TEST_F(PlaybackDump, FromSyncComparesTheWholeSixteenBits) {
    // The default 12-bit word 0xFFF matches the byte pair 0x0F 0xFF.
    std::vector<uint8_t> input = {0xFF, 0xF0, 0x0F, 0xFF, 9, 9, 9, 9};
    int32_t r = 0;
    const auto out = DumpWith(QVR_CMD_DUMP_STREAM_FROM_SYNC, input, r);
    EXPECT_EQ(r, 6);
    EXPECT_EQ(out, std::vector<uint8_t>(input.begin() + 2, input.end()));
}

TEST_F(PlaybackDump, FromSyncAtTheEndReturnsZero) {
    int32_t r = -1;
    const auto out = DumpWith(QVR_CMD_DUMP_STREAM_FROM_SYNC, {}, r);
    EXPECT_EQ(r, 0);
    EXPECT_TRUE(out.empty());
}

// Eight reads of 3 bytes use 24 of the 64, so it is the number of reads that ends the search and
// not the end of the input.
TEST_F(PlaybackDump, FromSyncGivesUpAfterEightReadsWithoutAMatch) {
    script.max_read = 3;  // every read delivers three bytes, none of them a match
    int32_t r = -1;
    const auto out = DumpWith(QVR_CMD_DUMP_STREAM_FROM_SYNC, std::vector<uint8_t>(64, 0x22), r);
    EXPECT_EQ(r, 0);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(script.read_calls, 8);
}

TEST_F(PlaybackDump, DumpKeepsEveryByteAndLeavesTheReaderAlone) {
    // 2051 is one full dump of 2048 bytes and 3 more, a remainder that does not fill a 4-byte
    // word.
    std::vector<uint8_t> input(2051);
    for (size_t i = 0; i < input.size(); ++i) input[i] = uint8_t(i * 7);
    script.data = input;
    UseScript();
    qvr::AudioResetStream(0);
    // A marker placed after the reset: if the dump went through the reader's ring, this first word
    // would be overwritten.
    Decoder.bits.reader.InputRing[0] = 0xDEADBEEF;
    const std::string path = qvrtest::TempDir() + "/raw";
    const int fd = OpenNew(path);
    EXPECT_EQ(qvr::AudioControl(QVR_CMD_DUMP_STREAM, fd), 2048);
    EXPECT_EQ(qvr::AudioControl(QVR_CMD_DUMP_STREAM, fd), 3) << "the last bytes of a stream that is not whole words";
    EXPECT_EQ(qvr::AudioControl(QVR_CMD_DUMP_STREAM, fd), 0);
    ::close(fd);
    EXPECT_EQ(ReadFile(path), input);
    EXPECT_EQ(Decoder.bits.reader.InputRing[0], 0xDEADBEEFu);
}

}  // namespace

namespace {

// Each case changes either the channel mode or the rate mode and leaves the other at its skip
// value, so a failure points to one setting.
struct FormatChangeCase {
    const char* name;
    int32_t channel_mode;  // after the change, -1 to leave it
    int32_t rate_mode;     // after the change, 99 to leave it
    int32_t cut;           // what ending the capture reports
};

class CaptureAcrossAChange : public qvrtest::PlaybackTest, public ::testing::WithParamInterface<FormatChangeCase> {};

// The capture's count of the file, found by its handle.
const qvr::PlaybackState::CaptureTarget* CaptureTargetOf(int fd) {
    // The fields are read with load() because playback may update them while the test polls. The
    // result is null when no target holds the handle.
    for (const auto& t : Decoder.play.CaptureTargets)
        if (t.file.load() == fd) return &t;
    return nullptr;
}

// Waits (bounded, so that a fault fails instead of hanging) until the file's
// count passes `bytes`, or it is cut.
bool CaptureGrowsPast(int fd, uint32_t bytes) {
    for (int ms = 0; ms < 20000; ++ms) {
        const auto* t = CaptureTargetOf(fd);
        // A cut counts as success because the count of a cut file stops growing. Without it the
        // wait after a format change would run to its time limit in each case that expects a cut.
        if (t && (t->bytes.load() > bytes || t->cut.load())) return true;
        ::usleep(1000);
    }
    return false;
}

}  // namespace

// A change of the output's channels or rate during a capture ends the file
// at the change, its header exact for the PCM it holds, and ending the
// capture says so; a restart in the same format goes on in the same file.
TEST_P(CaptureAcrossAChange, EndsAtTheChangeWithAnExactHeader) {
    const FormatChangeCase& c = GetParam();
    qvr::VirtualDeviceConfigure({0xFFF, true, 1});  // paced: the change comes while it plays
    script.data = qvrtest::SilentLayer2Stream(400);
    UseScript();
    qvr::AudioResetStream(0);
    ASSERT_EQ(qvr::AudioInitialise(0), 1);
    const std::string path = qvrtest::TempDir() + "/change.wav";
    const int fd = OpenNew(path);
    ASSERT_GE(fd, 0);
    qvr::AudioControl(QVR_CMD_CAPTURE_START, fd);
    ASSERT_EQ(qvr::AudioPlay(), 1);
    ASSERT_TRUE(CaptureGrowsPast(fd, 0)) << "nothing captured";
    if (c.channel_mode >= 0) qvr::AudioSetChannelMode(c.channel_mode);
    if (c.rate_mode != 99) qvr::AudioSetRateMode(c.rate_mode);
    // Read after the mode calls have returned, so it is an upper bound for a file cut at the
    // change and a lower bound for one that goes on. The wait above has already found the target,
    // so the lookup is not null.
    const uint32_t at_change = CaptureTargetOf(fd)->bytes.load();
    ASSERT_TRUE(CaptureGrowsPast(fd, at_change + 9216)) << c.name << ": nothing decoded after the change";
    qvr::AudioStop();
    EXPECT_EQ(qvr::AudioControl(QVR_CMD_CAPTURE_END, 0), c.cut) << c.name;
    ::close(fd);
    const auto wav = ReadFile(path);
    ASSERT_GE(wav.size(), 44u);
    // The header has to describe the PCM from before the change. The cases that switch to one
    // channel or half rate therefore still expect 2 channels at 44100.
    EXPECT_EQ(wav[22] | wav[23] << 8, 2) << c.name << ": the channels the file holds";
    EXPECT_EQ(Le32(wav, 24), 44100u) << c.name << ": the rate the file holds";
    EXPECT_EQ(Le32(wav, 40), wav.size() - 44) << c.name << ": the data size is the data";
    EXPECT_EQ(Le32(wav, 4), wav.size() - 8) << c.name;
    EXPECT_EQ((wav.size() - 44) % 4, 0u) << c.name << ": whole stereo frames";
    if (c.cut) {
        EXPECT_LE(wav.size() - 44, at_change) << c.name << ": nothing after the change";
    } else {
        EXPECT_GT(wav.size() - 44, at_change) << c.name;
    }
}

// The last two cases apply a setting that gives the format already playing. They must report 0 and
// keep growing, which shows that a mode call alone does not end a capture.
INSTANTIATE_TEST_SUITE_P(Changes, CaptureAcrossAChange,
                         ::testing::Values(FormatChangeCase{"mixed to one channel", QVR_CHANNEL_MIX, 99, 2},
                                           FormatChangeCase{"left channel only", QVR_CHANNEL_LEFT, 99, 2},
                                           FormatChangeCase{"half rate", -1, QVR_RATE_HALF, 2},
                                           FormatChangeCase{"stereo again, same format", QVR_CHANNEL_STEREO, 99, 0},
                                           FormatChangeCase{"full rate from interpolated, same format", -1,
                                                            QVR_RATE_FULL, 0}),
                         qvrtest::NameField());

// A capture started before the stream's format was chosen has written no PCM
// yet: its header is written again for the format that plays.
TEST_F(PlaybackCapture, CaptureStartedBeforeInitialisingTakesTheStreamsFormat) {
    script.data = qvrtest::SilentLayer2Stream(40, true);
    UseScript();
    qvr::AudioResetStream(0);
    const std::string path = qvrtest::TempDir() + "/early.wav";
    const int fd = OpenNew(path);
    ASSERT_GE(fd, 0);
    // Sets a stereo format on purpose for a single channel stream. A header left as it was at the
    // start of the capture would show 2 channels and 176400 bytes a second.
    qvr::WaveFormatSetup(1, 44100, 9216);
    qvr::AudioControl(QVR_CMD_CAPTURE_START, fd);
    ASSERT_EQ(qvr::AudioInitialise(0), 1);
    ASSERT_EQ(qvr::AudioPlay(), 1);
    ASSERT_TRUE(qvrtest::PlaybackWaitDrained());
    // The format changed during the capture, yet 0 is expected: with no PCM written before the
    // change there is nothing to cut.
    EXPECT_EQ(qvr::AudioControl(QVR_CMD_CAPTURE_END, 0), 0);
    ::close(fd);
    const auto wav = ReadFile(path);
    ASSERT_GT(wav.size(), 44u);
    EXPECT_EQ(wav[22] | wav[23] << 8, 1) << "the stream is single channel";
    EXPECT_EQ(Le32(wav, 40), wav.size() - 44);
    // One channel of 16-bit samples at 44100 gives 44100 * 2 = 88200 bytes a second.
    EXPECT_EQ(Le32(wav, 28), 88200u);
}
