// SPDX-License-Identifier: MIT
// AudioControl: unknown commands, the clamps of frames per buffer, echo and
// queue depth, the header and device queries, the commands that need playback.
#include <gtest/gtest.h>

#include "interface/decoder_state.h"
#include "interface/entry_points.h"
#include "playback/playback.h"
#include "support/playback_fixtures.h"
#include "qvraudio.h"
#include "support/case_names.h"
#include "support/test_support.h"

namespace {

using qvr::Decoder;
using PlaybackControlCommand = qvrtest::PlaybackTest;

// The commands sit just outside both ends of the known range, further out, and at the two extremes
// of int32_t, so a lookup that checks only one end or overflows while offsetting the number would
// show.
TEST_F(PlaybackControlCommand, UnknownCommandsReturnZeroAndChangeNothing) {
    // The flag starts at 1 so that a command clearing it is noticed; a starting value of 0 would
    // hide that.
    Decoder.shared.control.EndOfData = 1;
    for (int32_t command :
         {QVR_CMD_END_OF_DATA - 1, QVR_CMD_QUEUE_DEPTH + 1, -1, QVR_CMD_QUEUE_DEPTH + 2, 1000, INT32_MIN, INT32_MAX}) {
        // 12345 would leave a mark in whichever setting took it: the clamps would turn it into 2
        // frames, a queue depth of 40 or echo block 8, and the discard threshold would hold 12345
        // itself. None of these equals the values expected below.
        EXPECT_EQ(qvr::AudioControl(command, 12345), 0) << "command " << command;
        EXPECT_EQ(Decoder.shared.settings.FramesPerBuffer, 1) << "command " << command;
        EXPECT_EQ(Decoder.shared.settings.TargetQueueDepth, 10) << "command " << command;
        EXPECT_EQ(Decoder.shared.settings.DiscardThreshold, 4096u) << "command " << command;
        EXPECT_EQ(Decoder.shared.worker.EchoWriteBlock, 0) << "command " << command;
        EXPECT_EQ(Decoder.shared.worker.CaptureFile, -1) << "command " << command;
        EXPECT_EQ(Decoder.shared.control.EndOfData, 1) << "command " << command;
    }
}

// One row is a command, the raw argument and the value the setting must hold afterwards. The
// argument is an intptr_t, as in AudioControl, so a row can pass more than 32 bits where the
// platform has them.
struct ClampCase {
    int32_t command;
    intptr_t argument;
    int32_t expected;
};

// The parameter comes in through WithParamInterface because PlaybackTest already brings the gtest
// Test base; TestWithParam would add a second one.
class PlaybackControlClamp : public qvrtest::PlaybackTest, public ::testing::WithParamInterface<ClampCase> {};

TEST_P(PlaybackControlClamp, KeepsTheSettingInItsRange) {
    const ClampCase& c = GetParam();
    // The command answers 0 whether or not it had to clamp, so the outcome can only be read from
    // the decoder state.
    EXPECT_EQ(qvr::AudioControl(c.command, c.argument), 0);
    // A command that is neither of the first two is read as echo, so a row for a further setting
    // needs its own branch here and in the name generator below.
    const int32_t got = c.command == QVR_CMD_FRAMES_PER_BUFFER ? Decoder.shared.settings.FramesPerBuffer.load()
                        : c.command == QVR_CMD_QUEUE_DEPTH     ? Decoder.shared.settings.TargetQueueDepth.load()
                                                               : Decoder.shared.worker.EchoWriteBlock.load();
    EXPECT_EQ(got, c.expected) << "command " << c.command << " with " << c.argument;
    // Setting the echo also leaves the read block at 0, whatever write block was asked for: 12
    // gives write block 8 and read block 0.
    if (c.command == QVR_CMD_ECHO) { EXPECT_EQ(Decoder.shared.worker.EchoReadBlock, 0); }
}

// The rows pin the ranges 1 to 2 for frames per buffer, 1 to 40 for queue depth and 0 to 8 for
// echo, with values inside, on and beyond the limits. The wide arguments must end at the limit on
// their own side, 2 for the positive one and 1 for the negated one.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlaybackControlClamp,
    ::testing::Values(ClampCase{QVR_CMD_FRAMES_PER_BUFFER, 5, 2}, ClampCase{QVR_CMD_FRAMES_PER_BUFFER, 0, 1},
                      ClampCase{QVR_CMD_FRAMES_PER_BUFFER, 1, 1}, ClampCase{QVR_CMD_FRAMES_PER_BUFFER, 2, 2},
                      ClampCase{QVR_CMD_FRAMES_PER_BUFFER, -7, 1},
                      ClampCase{QVR_CMD_FRAMES_PER_BUFFER, qvrtest::WideArgument(33), 2},
                      ClampCase{QVR_CMD_QUEUE_DEPTH, 100, 40}, ClampCase{QVR_CMD_QUEUE_DEPTH, -3, 1},
                      ClampCase{QVR_CMD_QUEUE_DEPTH, 7, 7}, ClampCase{QVR_CMD_QUEUE_DEPTH, 40, 40},
                      ClampCase{QVR_CMD_QUEUE_DEPTH, 0, 1},
                      ClampCase{QVR_CMD_QUEUE_DEPTH, -(qvrtest::WideArgument(33)), 1}, ClampCase{QVR_CMD_ECHO, 12, 8},
                      ClampCase{QVR_CMD_ECHO, 0, 0}, ClampCase{QVR_CMD_ECHO, 3, 3}, ClampCase{QVR_CMD_ECHO, 9, 8},
                      ClampCase{QVR_CMD_ECHO, -2, 0}),
    [](const ::testing::TestParamInfo<ClampCase>& info) {
        // gtest wants unique names of letters, digits and underscores, so a minus sign cannot
        // appear as it is, and no two rows may share both setting and argument.
        const int32_t c = info.param.command;
        const char* setting = c == QVR_CMD_FRAMES_PER_BUFFER ? "frames_per_buffer"
                              : c == QVR_CMD_QUEUE_DEPTH     ? "queue_depth"
                                                             : "echo";
        return std::string(setting) + "_with_" + qvrtest::NumberName(info.param.argument);
    });

TEST_F(PlaybackControlCommand, HeaderQueriesReadTheCurrentHeader) {
    script.data = qvrtest::SilentLayer2Stream(4);
    UseScript();
    qvr::AudioResetStream(0);
    ASSERT_EQ(qvr::AudioInitialise(0), 1);
    EXPECT_EQ(qvr::AudioControl(QVR_CMD_LAYER, 0), 2);
    // The command gives two answers: the frequency index as its result, 0 for this stream, and the
    // rate in Hz through the address.
    int32_t rate = 0;
    EXPECT_EQ(qvr::AudioControl(QVR_CMD_SAMPLING_FREQUENCY, reinterpret_cast<intptr_t>(&rate)), 0);
    EXPECT_EQ(rate, 44100);
    EXPECT_EQ(qvr::AudioControl(QVR_CMD_SAMPLING_FREQUENCY, 0), 0) << "a null address still gives the index";
    EXPECT_EQ(qvr::AudioControl(QVR_CMD_MODE, 0), 0);
    EXPECT_EQ(qvr::AudioControl(QVR_CMD_BITS_PER_SAMPLE, 0), 16);
    EXPECT_EQ(qvr::AudioControl(QVR_CMD_WAVE_OUT, 0), 0) << "no device open";
    ASSERT_EQ(qvr::AudioPlay(), 1);
    EXPECT_EQ(qvr::AudioControl(QVR_CMD_WAVE_OUT, 0),
              reinterpret_cast<intptr_t>(Decoder.shared.control.WaveOut.load()));
    // The comparison above would also hold if both sides were null, so the handle is checked to be
    // non-zero as well.
    EXPECT_NE(qvr::AudioControl(QVR_CMD_WAVE_OUT, 0), 0);
    // While the worker decodes, the answers come from the header it published.
    EXPECT_EQ(qvr::AudioControl(QVR_CMD_LAYER, 0), 2);
    // Cleared again, since the 44100 left by the earlier query would pass even if nothing were
    // written this time.
    rate = 0;
    EXPECT_EQ(qvr::AudioControl(QVR_CMD_SAMPLING_FREQUENCY, reinterpret_cast<intptr_t>(&rate)), 0);
    EXPECT_EQ(rate, 44100);
    EXPECT_EQ(qvr::AudioControl(QVR_CMD_MODE, 0), 0);
    EXPECT_EQ(qvr::PlayingBitRateKbps(), 128);
}

TEST_F(PlaybackControlCommand, PlaybackCommandsNeedPlaybackReady) {
    // With nothing prepared, each of the four returns 0 and play must not open a device.
    EXPECT_EQ(qvr::AudioControl(QVR_CMD_PLAY, 0), 0);
    EXPECT_EQ(qvr::AudioControl(QVR_CMD_STOP, 0), 0);
    EXPECT_EQ(qvr::AudioControl(QVR_CMD_DEVICE_PAUSE, 0), 0);
    EXPECT_EQ(qvr::AudioControl(QVR_CMD_DEVICE_RESTART, 0), 0);
    EXPECT_EQ(Decoder.shared.control.WaveOut.load(), nullptr);
    PrepareFake({2304, 2, 1 << 30, 0, 0});
    EXPECT_EQ(qvr::AudioControl(QVR_CMD_PLAY, 0), 1);
    EXPECT_EQ(qvr::AudioControl(QVR_CMD_PLAY, 0), 1) << "starting while playing keeps the device";
    EXPECT_EQ(qvr::AudioControl(QVR_CMD_DECODE_BUFFER, 0), 0) << "no decoding into buffer 0 while it may be playing";
    EXPECT_EQ(qvr::AudioControl(QVR_CMD_DECODE_BUFFER_TO_FILE, 1), 0);
    EXPECT_EQ(qvr::AudioControl(QVR_CMD_DUMP_STREAM, 1), 0) << "no dump of the stream the worker reads";
    EXPECT_EQ(qvr::AudioControl(QVR_CMD_DUMP_STREAM_FROM_SYNC, 1), 0) << "no dump of the stream the worker reads";
    // Stop returned 0 before playback was ready too, so its result proves nothing; the null
    // WaveOut afterwards shows that the device was given up.
    EXPECT_EQ(qvr::AudioControl(QVR_CMD_STOP, 0), 0);
    EXPECT_EQ(Decoder.shared.control.WaveOut.load(), nullptr);
    EXPECT_EQ(qvrtest::PlaybackInvariantViolation(), "");
}

TEST_F(PlaybackControlCommand, SettingsCommandsStoreTheirArgument) {
    // 100000 does not fit in 16 bits: a store that narrow would leave 34464.
    EXPECT_EQ(qvr::AudioControl(QVR_CMD_DISCARD_THRESHOLD, 100000), 0);
    EXPECT_EQ(Decoder.shared.settings.DiscardThreshold, 100000u);
    // Both values of the flag are tried, so a constant answer cannot pass.
    Decoder.shared.control.EndOfData = 1;
    EXPECT_EQ(qvr::AudioControl(QVR_CMD_END_OF_DATA, 0), 1);
    Decoder.shared.control.EndOfData = 0;
    EXPECT_EQ(qvr::AudioControl(QVR_CMD_END_OF_DATA, 0), 0);
    EXPECT_EQ(qvr::AudioControl(QVR_CMD_EQUALIZER_GET, 0), 0) << "a null address is not read";
    EXPECT_EQ(qvr::AudioControl(QVR_CMD_EQUALIZER_SET, 0), 0);
}

TEST_F(PlaybackControlCommand, EqualizerGainsGoInAndComeOut) {
    float gains[32];
    // The gains run from 0.5 to 0.81 and differ in each band, so swapped or shifted bands show.
    // None is 0, so a band that the later read leaves untouched in the zeroed array shows too.
    for (int i = 0; i < 32; ++i) gains[i] = 0.5f + 0.01f * float(i);
    float saved[32];
    // The present gains are taken first and put back at the end. The checks between are EXPECTs,
    // which do not leave the test, so a mismatch still reaches the restore.
    qvr::AudioControl(QVR_CMD_EQUALIZER_GET, reinterpret_cast<intptr_t>(saved));
    EXPECT_EQ(qvr::AudioControl(QVR_CMD_EQUALIZER_SET, reinterpret_cast<intptr_t>(gains)), 0);
    float back[32] = {};
    EXPECT_EQ(qvr::AudioControl(QVR_CMD_EQUALIZER_GET, reinterpret_cast<intptr_t>(back)), 0);
    for (int i = 0; i < 32; ++i) EXPECT_FLOAT_EQ(back[i], gains[i]) << "band " << i;
    qvr::AudioControl(QVR_CMD_EQUALIZER_SET, reinterpret_cast<intptr_t>(saved));
}

// The first three fields set up the virtual device: a label, a mask of WAVE_FORMAT flags and the
// number of devices. The rest are expected answers, 0 or 1 for the check and the rates, and a
// channel count, 0 if unsupported, for the last two.
struct DeviceCase {
    const char* name;
    uint32_t formats;
    int devices;
    int check, rate22050, rate44100, rate11025, channels22050, channels44100;
};

class PlaybackDeviceCaps : public qvrtest::PlaybackTest, public ::testing::WithParamInterface<DeviceCase> {};

TEST_P(PlaybackDeviceCaps, AnswerFromTheFirstDeviceThatPlaysTheFormat) {
    const DeviceCase& c = GetParam();
    qvr::VirtualDeviceConfigure({c.formats, false, c.devices});
    EXPECT_EQ(qvr::AudioCheckDevice(), c.check) << c.name;
    EXPECT_EQ(qvr::AudioControl(QVR_CMD_DEVICE_SUPPORTS_RATE, 22050), c.rate22050) << c.name;
    EXPECT_EQ(qvr::AudioControl(QVR_CMD_DEVICE_SUPPORTS_RATE, 44100), c.rate44100) << c.name;
    EXPECT_EQ(qvr::AudioControl(QVR_CMD_DEVICE_SUPPORTS_RATE, 11025), c.rate11025) << c.name;
    // 48000 is refused in every row, even with the full mask, as is 11025 in the queries around
    // it.
    EXPECT_EQ(qvr::AudioControl(QVR_CMD_DEVICE_SUPPORTS_RATE, 48000), 0) << c.name;
    EXPECT_EQ(qvr::AudioControl(QVR_CMD_DEVICE_RATE_CHANNELS, 22050), c.channels22050) << c.name;
    EXPECT_EQ(qvr::AudioControl(QVR_CMD_DEVICE_RATE_CHANNELS, 44100), c.channels44100) << c.name;
    EXPECT_EQ(qvr::AudioControl(QVR_CMD_DEVICE_RATE_CHANNELS, 11025), 0) << c.name;
}

// The first row keeps the full mask but has no device, so the device count alone must turn the
// answers to 0. The last row adds 16-bit mono at 11.025 kHz to 8-bit stereo or mono flags, and
// still neither the device check nor a rate may succeed.
INSTANTIATE_TEST_SUITE_P(
    Devices, PlaybackDeviceCaps,
    ::testing::Values(DeviceCase{"no device", 0xFFF, 0, 0, 0, 0, 0, 0, 0},
                      DeviceCase{"every format", 0xFFF, 1, 1, 1, 1, 0, 2, 2},
                      DeviceCase{"44.1 kHz 16-bit mono only", qvr::WAVE_FORMAT_4M16, 1, 1, 0, 1, 0, 0, 1},
                      DeviceCase{"22.05 kHz stereo only", qvr::WAVE_FORMAT_2S16, 1, 1, 1, 0, 0, 2, 0},
                      DeviceCase{"8-bit only", qvr::WAVE_FORMAT_4S08 | qvr::WAVE_FORMAT_1M16, 1, 0, 0, 0, 0, 0, 0}),
    qvrtest::NameField());

TEST_F(PlaybackControlCommand, AHalfRateStreamOf44kHzOpensTheDeviceAt22050) {
    // The rate mode is chosen before the stream is prepared and played, and the format is read
    // once the device is open. Half of 44100 is 22050 Hz, and two channels of 2 bytes make 22050 *
    // 4 = 88200 bytes a second.
    qvr::AudioSetRateMode(QVR_RATE_HALF);
    PrepareFake({2304, 2, 1 << 30, 0, 0});
    ASSERT_EQ(qvr::AudioPlay(), 1);
    EXPECT_EQ(Decoder.play.WaveFormat.nSamplesPerSec, 22050u);
    EXPECT_EQ(Decoder.play.WaveFormat.nAvgBytesPerSec, 88200u);
}

}  // namespace
