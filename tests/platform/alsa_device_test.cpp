// SPDX-License-Identifier: MIT
// The wave device layer over a real ALSA PCM: a file plugin over the null
// device, defined in a test configuration, must receive exactly the PCM that
// was queued.
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "platform/system.h"
#include "platform/wave_out.h"
#include "support/test_support.h"
#include "wave_test_support.h"

namespace {

using namespace qvr;
using wavetest::Buffers;
using wavetest::Format;
using wavetest::Recorder;

// Plays PCM through the wave device layer into an ALSA file plugin and compares the raw file with
// what was queued. The fixture writes a private configuration, points ALSA at it and selects the
// qvrtest PCM. The playback tests then open the device, prepare and write headers, wait on the
// recorder for WOM_DONE, and read the file only after the close. Backend and volume outlast a
// single handle, so TearDown puts both back.
constexpr const char* kSystemAlsaConf = "/usr/share/alsa/alsa.conf";

class AlsaDevice : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp also skips the test body, so a machine without ALSA reports a skip
        // rather than a failure.
        if (!std::ifstream(kSystemAlsaConf).good()) GTEST_SKIP() << kSystemAlsaConf << " not found: no ALSA";
        const std::string dir = qvrtest::TempDir();
        output_ = dir + "/out.raw";
        const std::string conf = dir + "/asound.conf";
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before ALSA can read it. The raw format adds no header, so the output can be
        // compared byte for byte.
        std::ofstream(conf) << "<" << kSystemAlsaConf << ">\n"
                            << "pcm.qvrtest {\n  type file\n  slave.pcm \"null\"\n"
                            << "  file \"" << output_ << "\"\n  format \"raw\"\n}\n";
        // Set before the selection below, because ALSA looks at this variable when it loads its
        // configuration.
        setenv("ALSA_CONFIG_PATH", conf.c_str(), 1);
        if (!WaveOutSelect("alsa:qvrtest"))
            GTEST_SKIP() << "alsa:qvrtest refused: the library was built without ALSA (libasound2-dev)";
        // 0xFFFF in each 16-bit half is full volume, which leaves samples unscaled.
        WaveOutSetVolume(nullptr, 0xFFFFFFFFu);
    }
    void TearDown() override {
        WaveOutSetVolume(nullptr, 0xFFFFFFFFu);
        WaveOutSelect("virtual");
    }
    WaveOutHandle Open(const WaveFormatEx& format) {
        WaveOutHandle device = nullptr;
        EXPECT_EQ(WaveOutOpen(&device, WAVE_MAPPER, &format, Recorder::Callback, reinterpret_cast<uintptr_t>(&recorder),
                              CALLBACK_FUNCTION),
                  MMSYSERR_NOERROR);
        return device;
    }
    static uint32_t Position(WaveOutHandle device, uint32_t type) {
        WaveTime t{type, 0};
        EXPECT_EQ(WaveOutGetPosition(device, &t, 12), MMSYSERR_NOERROR);
        return t.value;
    }
    std::string output_;
    Recorder recorder;
};

// samples counts 16-bit values over all channels, not frames: 4608 in stereo are 2304 frames.
struct AlsaCase {
    const char* name;
    uint32_t rate;
    int channels;
    int buffers;
    size_t samples;  // per buffer; odd sizes end buffers off period boundaries
};

class AlsaPlayback : public AlsaDevice, public ::testing::WithParamInterface<AlsaCase> {};

TEST_P(AlsaPlayback, OutputFileHoldsExactlyTheQueuedPcm) {
    const AlsaCase& c = GetParam();
    // Must outlive the queue, because the device hands back pointers to these same headers.
    Buffers buffers(c.buffers, c.samples);
    const WaveFormatEx format = Format(c.rate, c.channels);
    // A query opens nothing, so it needs neither a handle pointer nor a callback.
    ASSERT_EQ(WaveOutOpen(nullptr, WAVE_MAPPER, &format, nullptr, 0, WAVE_FORMAT_QUERY), MMSYSERR_NOERROR) << c.name;
    WaveOutHandle device = Open(format);
    ASSERT_NE(device, nullptr) << c.name;
    for (auto& h : buffers.headers) {
        ASSERT_EQ(WaveOutPrepareHeader(device, &h, 32), MMSYSERR_NOERROR);
        ASSERT_EQ(WaveOutWrite(device, &h, 32), MMSYSERR_NOERROR);
    }
    ASSERT_TRUE(recorder.WaitDone(c.buffers)) << c.name << ": buffers did not all come back";
    // Widened before multiplying. For stereo_44k1 this is 6 * 4608 * 2 = 55296 bytes; divided by a
    // block of 4 bytes, the sample position is 13824 frames.
    const uint64_t bytes = uint64_t(c.buffers) * c.samples * 2;
    EXPECT_EQ(Position(device, TIME_BYTES), bytes) << c.name;
    EXPECT_EQ(Position(device, TIME_SAMPLES), bytes / format.nBlockAlign) << c.name;
    ASSERT_EQ(WaveOutClose(device), MMSYSERR_NOERROR);

    const auto records = recorder.Snapshot();
    int k = 0;
    // k advances only on WOM_DONE, so the open and close messages are checked for their thread but
    // not for order.
    for (const auto& r : records) {
        EXPECT_FALSE(r.on_caller_thread) << c.name << ": message " << r.message;
        if (r.message == WOM_DONE) {
            EXPECT_EQ(r.header, &buffers.headers[k]) << c.name << ": buffer " << k << " out of order";
            ++k;
        }
    }
    const std::vector<uint8_t> got = qvrtest::ReadFile(output_);
    const std::vector<uint8_t> expected = buffers.Bytes(0, c.buffers);
    EXPECT_EQ(wavetest::FirstDifference(got, expected), -1)
        << c.name << ": file has " << got.size() << " bytes, queued " << expected.size();
}

const AlsaCase kAlsaCases[] = {
    {"stereo_44k1", 44100, 2, 6, 4608},
    {"mono_22k05", 22050, 1, 5, 1152},
    {"stereo_48k_short_tail", 48000, 2, 3, 1000},
    {"mono_11k025_one_small_buffer", 11025, 1, 1, 100},
};

INSTANTIATE_TEST_SUITE_P(Formats, AlsaPlayback, ::testing::ValuesIn(kAlsaCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AlsaDevice, ResetPauseAndVolume) {
    const WaveFormatEx format = Format(44100, 2);
    Buffers buffers(8, 4608);
    WaveOutHandle device = Open(format);
    ASSERT_NE(device, nullptr);
    for (auto& h : buffers.headers) WaveOutPrepareHeader(device, &h, 32);

    // Paused before anything is written: nothing plays, reset returns all.
    ASSERT_EQ(WaveOutPause(device), MMSYSERR_NOERROR);
    for (auto& h : buffers.headers) ASSERT_EQ(WaveOutWrite(device, &h, 32), MMSYSERR_NOERROR);
    EXPECT_EQ(Position(device, TIME_BYTES), 0u);
    EXPECT_EQ(WaveOutClose(device), WAVERR_STILLPLAYING);
    ASSERT_EQ(WaveOutReset(device), MMSYSERR_NOERROR);
    EXPECT_EQ(recorder.Count(WOM_DONE), 8) << "reset returned before every buffer came back";
    // Compared for equality, so a leftover WHDR_INQUEUE fails too. The headers stay prepared and
    // can be written again below.
    for (auto& h : buffers.headers) EXPECT_EQ(h.dwFlags, WHDR_PREPARED | WHDR_DONE);
    EXPECT_EQ(Position(device, TIME_BYTES), 0u);

    // Half volume on both channels, then play two buffers.
    ASSERT_EQ(WaveOutSetVolume(device, 0x80008000u), MMSYSERR_NOERROR);
    ASSERT_EQ(WaveOutRestart(device), MMSYSERR_NOERROR);
    for (int i = 0; i < 2; ++i) ASSERT_EQ(WaveOutWrite(device, &buffers.headers[i], 32), MMSYSERR_NOERROR);
    // The recorder counts over the whole test: eight buffers returned by the reset plus the two
    // played now.
    ASSERT_TRUE(recorder.WaitDone(10));
    EXPECT_EQ(Position(device, TIME_BYTES), 2u * 4608 * 2);
    ASSERT_EQ(WaveOutClose(device), MMSYSERR_NOERROR);

    const std::vector<uint8_t> got = qvrtest::ReadFile(output_);
    // Two buffers make 18432 bytes; the eight reset ones would have added 73728.
    ASSERT_EQ(got.size(), 2u * 4608 * 2) << "the reset buffers reached the device";
    for (size_t i = 0; i < 2 * 4608; ++i) {
        int16_t s;
        std::memcpy(&s, got.data() + 2 * i, 2);
        const int16_t in = buffers.pcm[i / 4608][i % 4608];
        // The product fits in 32 bits and the division truncates toward zero: 1000 * 32768 / 65535
        // gives 500.
        ASSERT_EQ(s, int16_t(int32_t(in) * 0x8000 / 0xFFFF)) << "sample " << i;
    }
}

TEST_F(AlsaDevice, CapsAndUnknownPcm) {
    EXPECT_EQ(WaveOutGetNumDevs(), 1u);
    WaveOutCaps caps{};
    ASSERT_EQ(WaveOutGetDevCaps(0, &caps, sizeof caps), MMSYSERR_NOERROR);
    // The mask keeps the two 16-bit flags, mono and stereo, in each group of four flags for one
    // rate.
    EXPECT_EQ(caps.dwFormats & 0xCCCu, 0xCCCu) << "the file plugin plays every 16-bit format";
    EXPECT_STREQ(WaveOutBackendName(), "alsa:qvrtest");
    EXPECT_EQ(WaveOutSelect("alsa:qvr_no_such_pcm"), 0);
    EXPECT_STREQ(WaveOutBackendName(), "alsa:qvrtest") << "a refused PCM changed the selection";
}

}  // namespace
