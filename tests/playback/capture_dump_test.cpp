// WAV capture sizes and file, decoding to a file, and the raw stream dumps.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "interface/decoder_state.h"
#include "interface/entry_points.h"
#include "playback/playback.h"
#include "support/playback_fixtures.h"
#include "support/test_support.h"

namespace {

using qvr::Decoder;
using qvrtest::ReadFile;
using PlaybackCapture = qvrtest::PlaybackTest;

uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

int OpenNew(const std::string& path) { return ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644); }

std::vector<int16_t> WavData(const std::vector<uint8_t>& wav) {
    std::vector<int16_t> pcm;
    for (size_t i = 44; i + 1 < wav.size(); i += 2) pcm.push_back(int16_t(wav[i] | wav[i + 1] << 8));
    return pcm;
}

TEST_F(PlaybackCapture, HeaderTwoBuffersAndFinishGiveTheSizes) {
    qvr::WaveFormatSetup(1, 44100, 9216);
    const std::string path = qvrtest::TempDir() + "/two.wav";
    const int fd = OpenNew(path);
    ASSERT_GE(fd, 0);
    std::vector<int16_t> pcm(2304, 1234);
    EXPECT_EQ(qvr::AudioControl(2, fd), 0);
    qvr::CaptureWrite(pcm.data(), 4608);
    qvr::CaptureWrite(pcm.data(), 4608);
    EXPECT_EQ(qvr::AudioControl(3, 0), 0);
    EXPECT_EQ(Decoder.shared.CaptureFile, -1);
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

TEST_F(PlaybackCapture, FinishingWithNoPcmGivesEmptySizes) {
    const std::string path = qvrtest::TempDir() + "/empty.wav";
    const int fd = OpenNew(path);
    ASSERT_GE(fd, 0);
    qvr::AudioControl(2, fd);
    qvr::AudioControl(3, 0);
    ::close(fd);
    const auto wav = ReadFile(path);
    ASSERT_EQ(wav.size(), 44u);
    EXPECT_EQ(Le32(wav, 40), 0u);
    EXPECT_EQ(Le32(wav, 4), 36u);
}

TEST_F(PlaybackCapture, EndingWithoutACaptureTouchesNoFile) {
    EXPECT_EQ(qvr::AudioControl(3, 0), 0);
    EXPECT_EQ(qvr::AudioControl(13, -1), 0);
    qvr::CaptureWrite("abcd", 4);  // no capture open: nothing happens
}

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
    EXPECT_EQ(std::memcmp(Decoder.play.WaveBufferRecords[39].header, t, 44), 0) << "the records follow the template";
}

// Decoding without playback to a WAV file (commands 11, 12, 13): a file sox
// and ffmpeg read, holding exactly the PCM decoded.
TEST_F(PlaybackCapture, DecodeToFileMakesAWavFileOtherToolsRead) {
    const qvrtest::FakeDecodeScript fake{2304, 2, 25, 300, 0};
    PrepareFake(fake);
    const std::string dir = qvrtest::TempDir();
    const std::string path = dir + "/decoded.wav";
    const int fd = OpenNew(path);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(qvr::AudioControl(11, fd), 0);
    int32_t total = 0;
    for (int guard = 0; guard < 1000 && !qvr::AudioControl(1, 0); ++guard) total += int32_t(qvr::AudioControl(12, fd));
    EXPECT_EQ(qvr::AudioControl(13, fd), 0);
    ::close(fd);
    EXPECT_EQ(total, 2 * (25 * 2304 + 300));
    const auto wav = ReadFile(path);
    ASSERT_EQ(wav.size(), size_t(44 + total));
    EXPECT_EQ(Le32(wav, 40), uint32_t(total));
    EXPECT_EQ(Le32(wav, 4), uint32_t(total + 36));
    const auto expected = qvrtest::FakePcmSequence(total / 2);
    EXPECT_EQ(WavData(wav), expected);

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
    qvr::AudioControl(11, converted);
    const int32_t first = int32_t(qvr::AudioControl(12, converted));
    int32_t total = first;
    qvr::AudioControl(2, captured);
    for (int guard = 0; guard < 100 && !qvr::AudioControl(1, 0); ++guard)
        total += int32_t(qvr::AudioControl(12, converted));
    qvr::AudioControl(3, 0);
    qvr::AudioControl(13, converted);
    ::close(converted);
    ::close(captured);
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
    EXPECT_EQ(WavData(capt), std::vector<int16_t>(all.begin() + first / 2, all.end()));
}

// During playback (commands 2 and 3) every buffer filled goes to the file.
TEST_F(PlaybackCapture, CaptureDuringPlaybackHoldsWhatThDevicePlayed) {
    PrepareFake({2304, 2, 60, 0, 0});
    const std::string path = qvrtest::TempDir() + "/played.wav";
    const int fd = OpenNew(path);
    ASSERT_GE(fd, 0);
    qvr::AudioControl(2, fd);
    qvr::VirtualDeviceCapture(true);
    ASSERT_EQ(qvr::AudioPlay(), 1);
    ASSERT_TRUE(qvrtest::PlaybackWaitDrained());
    qvr::AudioControl(3, 0);
    ::close(fd);
    const auto played = qvrtest::DevicePcm();
    EXPECT_EQ(played, qvrtest::FakePcmSequence(60 * 2304));
    const auto wav = ReadFile(path);
    ASSERT_EQ(wav.size(), 44u + 2 * 60 * 2304);
    EXPECT_EQ(Le32(wav, 40), uint32_t(2 * 60 * 2304));
    EXPECT_EQ(WavData(wav), played);
}

TEST_F(PlaybackCapture, CommandsFourAndTwelveNeedADecodeRoutine) {
    Decoder.shared.DecodeRoutine = nullptr;
    int32_t count = 77;
    EXPECT_EQ(qvr::AudioControl(4, reinterpret_cast<intptr_t>(&count)), 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(qvr::AudioControl(12, 1), 0);
    EXPECT_EQ(qvr::AudioControl(1, 0), 0) << "nothing decoded, so no end of data either";
}

TEST_F(PlaybackCapture, CommandFourDecodesIntoBufferZero) {
    PrepareFake({2304, 2, 1, 0, 0});
    int32_t count = 0;
    const intptr_t area = qvr::AudioControl(4, reinterpret_cast<intptr_t>(&count));
    EXPECT_EQ(area, reinterpret_cast<intptr_t>(Decoder.play.PcmArea[0]));
    EXPECT_EQ(count, 4608);
    EXPECT_EQ(qvr::AudioControl(1, 0), 0);
    EXPECT_NE(qvr::AudioControl(4, 0), 0);
    EXPECT_EQ(qvr::AudioControl(1, 0), 1) << "the second buffer found the end";
}

class PlaybackDump : public qvrtest::PlaybackTest {
protected:
    std::vector<uint8_t> DumpWith(int command, const std::vector<uint8_t>& input, int32_t& result,
                                  int32_t sync_word = 0xFFF) {
        script.data = input;
        UseScript();
        qvr::AudioResetStream(0);
        Decoder.bits.reader.SyncWord = sync_word;
        const std::string path = qvrtest::TempDir() + "/dump";
        const int fd = OpenNew(path);
        result = int32_t(qvr::AudioControl(command, fd));
        ::close(fd);
        return ReadFile(path);
    }
};

TEST_F(PlaybackDump, FromSyncWritesTheBlockFromTheSyncWordOn) {
    std::vector<uint8_t> input = {1, 2, 3, 4, 5, 0xFF, 0xFD, 0x80, 0x00};
    input.resize(100, 0x11);
    int32_t r = 0;
    const auto out = DumpWith(10, input, r, 0xFFFD);
    EXPECT_EQ(r, 95);
    EXPECT_EQ(out, std::vector<uint8_t>(input.begin() + 5, input.end()));
}

TEST_F(PlaybackDump, FromSyncComparesTheWholeSixteenBits) {
    // The default 12-bit word 0xFFF matches the byte pair 0x0F 0xFF.
    std::vector<uint8_t> input = {0xFF, 0xF0, 0x0F, 0xFF, 9, 9, 9, 9};
    int32_t r = 0;
    const auto out = DumpWith(10, input, r);
    EXPECT_EQ(r, 6);
    EXPECT_EQ(out, std::vector<uint8_t>(input.begin() + 2, input.end()));
}

TEST_F(PlaybackDump, FromSyncAtTheEndReturnsZero) {
    int32_t r = -1;
    const auto out = DumpWith(10, {}, r);
    EXPECT_EQ(r, 0);
    EXPECT_TRUE(out.empty());
}

TEST_F(PlaybackDump, FromSyncGivesUpAfterEightReadsWithoutAMatch) {
    script.max_read = 3;  // every read delivers three bytes, none of them a match
    int32_t r = -1;
    const auto out = DumpWith(10, std::vector<uint8_t>(64, 0x22), r);
    EXPECT_EQ(r, 0);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(script.read_calls, 8);
}

TEST_F(PlaybackDump, DumpKeepsEveryByteAndLeavesTheReaderAlone) {
    std::vector<uint8_t> input(2051);
    for (size_t i = 0; i < input.size(); ++i) input[i] = uint8_t(i * 7);
    script.data = input;
    UseScript();
    qvr::AudioResetStream(0);
    Decoder.bits.reader.InputRing[0] = 0xDEADBEEF;
    const std::string path = qvrtest::TempDir() + "/raw";
    const int fd = OpenNew(path);
    EXPECT_EQ(qvr::AudioControl(9, fd), 2048);
    EXPECT_EQ(qvr::AudioControl(9, fd), 3) << "the last bytes of a stream that is not whole words";
    EXPECT_EQ(qvr::AudioControl(9, fd), 0);
    ::close(fd);
    EXPECT_EQ(ReadFile(path), input);
    EXPECT_EQ(Decoder.bits.reader.InputRing[0], 0xDEADBEEFu);
}

}  // namespace
