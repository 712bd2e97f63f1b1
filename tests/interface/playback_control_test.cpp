// SPDX-License-Identifier: MIT
// The playback-control entry points: channel and rate modes before and
// during playback, initialising, closing, pausing, flushing, volume.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "interface/decoder_state.h"
#include "interface/entry_points.h"
#include "bitstream/bit_reader.h"
#include "frame/decode_routines.h"
#include "platform/system.h"
#include "playback/playback.h"
#include "support/playback_fixtures.h"
#include "support/case_names.h"
#include "qvraudio.h"

namespace {

using qvr::Decoder;
using PlaybackControl = qvrtest::PlaybackTest;

// One requested channel mode and the routing it must leave behind: the SingleChannelOutput flag
// and the OutputChannel value.
struct ChannelCase {
    int32_t argument, single, channel;
};

// The parameter comes from WithParamInterface rather than TestWithParam, because PlaybackTest
// already brings the GoogleTest base class and a second one would make it ambiguous.
class PlaybackChannelModes : public qvrtest::PlaybackTest, public ::testing::WithParamInterface<ChannelCase> {};

TEST_P(PlaybackChannelModes, BeforeInitialisingOnlyStoreTheMode) {
    const ChannelCase& c = GetParam();
    // Before initialising, the return value echoes the argument even when it names no mode: -1
    // comes back as -1, while the routing fields checked below fall back to 0 and
    // QVR_CHANNEL_STEREO.
    EXPECT_EQ(qvr::AudioSetChannelMode(c.argument), c.argument);
    EXPECT_EQ(Decoder.shared.routing.SingleChannelOutput, c.single) << "mode " << c.argument;
    EXPECT_EQ(Decoder.shared.routing.OutputChannel, c.channel) << "mode " << c.argument;
}

INSTANTIATE_TEST_SUITE_P(Modes, PlaybackChannelModes,
                         ::testing::Values(ChannelCase{QVR_CHANNEL_LEFT, 1, QVR_CHANNEL_LEFT},
                                           ChannelCase{QVR_CHANNEL_RIGHT, 1, QVR_CHANNEL_RIGHT},
                                           ChannelCase{QVR_CHANNEL_STEREO, 0, QVR_CHANNEL_STEREO},
                                           ChannelCase{QVR_CHANNEL_MIX, 1, QVR_CHANNEL_MIX},
                                           ChannelCase{QVR_CHANNEL_MIX + 1, 0, QVR_CHANNEL_STEREO},
                                           ChannelCase{-1, 0, QVR_CHANNEL_STEREO}),
                         [](const ::testing::TestParamInfo<ChannelCase>& info) {
                             // GoogleTest accepts only letters, digits and underscores in a case
                             // name, so the number cannot be printed directly: -1 is among the
                             // arguments.
                             return "mode_" + qvrtest::NumberName(info.param.argument);
                         });

// A requested rate mode and what initialising must make of it. The active mode is kept apart from
// the requested one because two requests can share it: full and interpolated both give 0 but use
// different routines.
struct RateCase {
    int32_t rate_mode;
    qvr::DecodeRoutineFn routine;
    int32_t active;
    uint32_t output_rate;
};

class PlaybackRateModes : public qvrtest::PlaybackTest, public ::testing::WithParamInterface<RateCase> {};

TEST_P(PlaybackRateModes, InitialisingPicksTheRoutineAndRate) {
    const RateCase& c = GetParam();
    EXPECT_EQ(qvr::AudioSetRateMode(c.rate_mode), c.rate_mode) << "before initialising the mode is only stored";
    // The setter leaves the routine unset; it is AudioInitialise further down that turns the
    // stored mode into a routine and an output rate.
    EXPECT_EQ(Decoder.shared.settings.DecodeRoutine, nullptr);
    script.data = qvrtest::SilentLayer2Stream(8);
    UseScript();
    qvr::AudioResetStream(0);
    ASSERT_EQ(qvr::AudioInitialise(0), 1);
    EXPECT_EQ(Decoder.shared.settings.DecodeRoutine, c.routine) << "rate mode " << c.rate_mode;
    EXPECT_EQ(Decoder.shared.settings.ActiveRateMode, c.active) << "rate mode " << c.rate_mode;
    EXPECT_EQ(Decoder.play.WaveFormat.nSamplesPerSec, c.output_rate) << "rate mode " << c.rate_mode;
}

// The half-rate rows expect 44100 / 2 = 22050. Mode 5 also runs the half-rate routine, but stays 5
// as the active mode instead of being folded into 1.
INSTANTIATE_TEST_SUITE_P(Modes, PlaybackRateModes,
                         ::testing::Values(RateCase{QVR_RATE_FULL, qvr::DecodeFrameFull, 0, 44100},
                                           RateCase{QVR_RATE_INTERPOLATED, qvr::DecodeFrameInterpolated, 0, 44100},
                                           RateCase{QVR_RATE_HALF, qvr::DecodeFrameHalf, 1, 22050},
                                           RateCase{5, qvr::DecodeFrameHalf, 5, 22050}),
                         [](const ::testing::TestParamInfo<RateCase>& info) {
                             return "rate_mode_" + qvrtest::NumberName(info.param.rate_mode);
                         });

TEST_F(PlaybackControl, RateModeChangeWhilePlayingRestartsAtHalfRate) {
    // The fake decoder is given a count of 1 << 30, so playback cannot run out of data while the
    // modes are being changed.
    PrepareFake({2304, 2, 1 << 30, 0, 0});
    ASSERT_EQ(qvr::AudioPlay(), 1);
    // A restart shows up as further states reported to the scripted stream library, so the length
    // of this list tells a restart from a request that was only stored.
    const size_t states = script.states.size();
    EXPECT_EQ(qvr::AudioSetRateMode(QVR_RATE_HALF), 1) << "the restart's PlaybackStart";
    EXPECT_NE(Decoder.shared.control.WaveOut.load(), nullptr);
    EXPECT_EQ(Decoder.shared.settings.DecodeRoutine, qvr::DecodeFrameHalf);
    EXPECT_EQ(Decoder.play.WaveFormat.nSamplesPerSec, 22050u);
    EXPECT_GT(script.states.size(), states);
    const size_t after = script.states.size();
    EXPECT_EQ(qvr::AudioSetRateMode(QVR_RATE_HALF), 1);
    EXPECT_EQ(script.states.size(), after) << "the same mode again restarts nothing";
    // -1 and 0 both run at full rate: a request of 0 while -1 is in force is only stored.
    EXPECT_EQ(qvr::AudioSetRateMode(QVR_RATE_FULL), 1);
    EXPECT_EQ(Decoder.shared.settings.DecodeRoutine, qvr::DecodeFrameFull);
    EXPECT_EQ(qvr::AudioSetRateMode(QVR_RATE_INTERPOLATED), 0);
    // Picked at initialising, mode 0 would give DecodeFrameInterpolated. Here the full-rate
    // routine stays, since the active mode is 0 before and after, and only RateMode takes the new
    // value.
    EXPECT_EQ(Decoder.shared.settings.DecodeRoutine, qvr::DecodeFrameFull);
    EXPECT_EQ(Decoder.shared.settings.RateMode, 0);
    EXPECT_EQ(qvrtest::PlaybackInvariantViolation(), "");
}

TEST_F(PlaybackControl, ChannelModeOfASingleChannelStreamStaysAsItIs) {
    script.data = qvrtest::SilentLayer2Stream(8, true);
    UseScript();
    qvr::AudioResetStream(0);
    ASSERT_EQ(qvr::AudioInitialise(0), 1);
    EXPECT_EQ(Decoder.play.WaveFormat.nChannels, 1);
    // With one channel in the stream there is nothing to select: the request returns 0 and the
    // routing keeps its stereo values, 0 and 2, instead of the 1 and QVR_CHANNEL_LEFT it would get
    // before initialising.
    EXPECT_EQ(qvr::AudioSetChannelMode(QVR_CHANNEL_LEFT), 0);
    EXPECT_EQ(Decoder.shared.routing.SingleChannelOutput, 0);
    EXPECT_EQ(Decoder.shared.routing.OutputChannel, 2);
}

TEST_F(PlaybackControl, ChannelModeChangeWhileStoppedRechoosesTheFormatOnly) {
    PrepareFake({});
    EXPECT_EQ(Decoder.play.WaveFormat.nChannels, 2);
    // Once initialised, the result no longer echoes the argument: it is 0 because no playback was
    // started, although the mix mode does take effect and reduces the format from two channels to
    // one.
    EXPECT_EQ(qvr::AudioSetChannelMode(QVR_CHANNEL_MIX), 0);
    EXPECT_EQ(Decoder.play.WaveFormat.nChannels, 1);
    EXPECT_EQ(Decoder.shared.routing.OutputChannel, 3);
    EXPECT_EQ(Decoder.shared.control.WaveOut.load(), nullptr) << "no playback is started";
}

TEST_F(PlaybackControl, ChannelModeChangeWhilePlayingRestartsInTheNewFormat) {
    PrepareFake({2304, 2, 1 << 30, 0, 0});
    ASSERT_EQ(qvr::AudioPlay(), 1);
    EXPECT_EQ(qvr::AudioSetChannelMode(QVR_CHANNEL_RIGHT), 1);
    EXPECT_NE(Decoder.shared.control.WaveOut.load(), nullptr);
    EXPECT_EQ(Decoder.play.WaveFormat.nChannels, 1);
    // Going back to stereo checks that the format is chosen anew on each change; a format left
    // over from the first restart would still have one channel.
    EXPECT_EQ(qvr::AudioSetChannelMode(QVR_CHANNEL_STEREO), 1);
    EXPECT_EQ(Decoder.play.WaveFormat.nChannels, 2);
    EXPECT_EQ(qvrtest::PlaybackInvariantViolation(), "");
}

TEST_F(PlaybackControl, WithoutAnyDeviceInitialisingAndPlayingFail) {
    // The device has to be taken away before AudioInitialise, which is expected to fail because of
    // it.
    qvr::VirtualDeviceConfigure({0xFFF, false, 0});
    script.data = qvrtest::SilentLayer2Stream(8);
    UseScript();
    qvr::AudioResetStream(0);
    EXPECT_EQ(qvr::AudioCheckDevice(), 0);
    EXPECT_EQ(qvr::AudioInitialise(0), 0);
    EXPECT_EQ(Decoder.shared.control.PlaybackReady, 0);
    EXPECT_EQ(qvr::AudioPlay(), 0);
    // 0x80008000 is the answer when no device can be asked. Setting the volume then returns its
    // own argument, whereas with a device it returns the previous volume.
    EXPECT_EQ(qvr::AudioGetVolume(), 0x80008000u);
    EXPECT_EQ(qvr::AudioSetVolume(0x12345678u), 0x12345678u);
    EXPECT_NE(Decoder.shared.settings.DecodeRoutine, nullptr) << "decoding without playback still works";
}

TEST_F(PlaybackControl, InitialisingTwiceTakesAFreshPool) {
    PrepareFake({2304, 2, 1 << 30, 0, 0});
    ASSERT_EQ(qvr::AudioPlay(), 1);
    ASSERT_EQ(qvr::AudioInitialise(0), 1) << "again, while playing";
    EXPECT_EQ(Decoder.shared.control.WaveOut.load(), nullptr) << "playback was stopped first";
    // After the second initialising each buffer must have a header and be marked free. One still
    // marked as in use by the stopped playback would be missing from the new circulation.
    for (int i = 0; i < qvr::kWaveBufferCount; ++i) {
        ASSERT_NE(Decoder.play.WaveHeaders[i], nullptr);
        EXPECT_EQ(Decoder.play.Place[i], qvr::kBufferFree) << "buffer " << i;
    }
    // Initialising picks a decode routine again and so displaces the fake one, which must be
    // installed once more before playing. This time it is limited to 30 calls so that playback can
    // drain.
    qvrtest::FakeDecodeInstall({2304, 2, 30, 0, 0});
    qvr::VirtualDeviceCapture(true);
    ASSERT_EQ(qvr::AudioPlay(), 1);
    ASSERT_TRUE(qvrtest::PlaybackWaitDrained());
    // 30 calls of 2304 samples make 69120. Comparing the whole sequence catches a lost, repeated
    // or reordered buffer, which a check of the length alone could miss.
    EXPECT_EQ(qvrtest::DevicePcm(), qvrtest::FakePcmSequence(30 * 2304));
}

TEST_F(PlaybackControl, CloseBeforeInitialiseChangesNothing) {
    UseScript();
    qvr::AudioClose();
    EXPECT_TRUE(std::find(script.calls.begin(), script.calls.end(), "close") == script.calls.end());
}

TEST_F(PlaybackControl, CloseReleasesThePoolAndTheStream) {
    script.data = qvrtest::SilentLayer2Stream(8);
    UseScript();
    // The stream is opened by name here, unlike in the tests that use AudioResetStream, so that
    // there is a handle for AudioClose to give back.
    ASSERT_EQ(qvr::AudioOpenStream("x.mp2"), 1);
    ASSERT_EQ(qvr::AudioInitialise(0), 1);
    ASSERT_EQ(qvr::AudioPlay(), 1);
    qvr::AudioClose();
    EXPECT_EQ(Decoder.shared.control.PlaybackReady, 0);
    EXPECT_EQ(Decoder.shared.control.WaveOut.load(), nullptr);
    EXPECT_EQ(Decoder.shared.control.StopRequested, 0);
    EXPECT_EQ(Decoder.shared.stream.StreamHandle, -1);
    EXPECT_EQ(Decoder.play.WaveHeaders[0], nullptr);
    // The reverse of the check in the previous test: the search must not run to the end, so the
    // scripted library did receive a close.
    EXPECT_FALSE(std::find(script.calls.begin(), script.calls.end(), "close") == script.calls.end());
}

TEST_F(PlaybackControl, PauseClosesTheDeviceAndResumeStartsAgain) {
    PrepareFake({2304, 2, 1 << 30, 0, 0});
    ASSERT_EQ(qvr::AudioPlay(), 1);
    EXPECT_EQ(qvr::AudioPause(1), 0);
    EXPECT_EQ(Decoder.shared.settings.Paused, 1);
    // The stop request stays set for as long as the pause lasts. AudioHalt differs in this: it has
    // cleared the request by the time it returns.
    EXPECT_EQ(Decoder.shared.control.StopRequested, 1);
    EXPECT_EQ(script.states.back(), QVRSYS_STATE_PAUSED);
    // The count is taken after the pause has stopped playback, so any increase across the flush
    // would come from the flush itself.
    const int64_t calls = qvrtest::FakeDecodeCalls();
    qvr::AudioFlush();  // does nothing while paused
    EXPECT_EQ(qvrtest::FakeDecodeCalls(), calls);
    EXPECT_EQ(qvr::AudioSetChannelMode(QVR_CHANNEL_LEFT), 0) << "no device is reopened while paused";
    EXPECT_EQ(Decoder.shared.control.WaveOut.load(), nullptr);
    qvrtest::FakeDecodeInstall({2304, 2, 1 << 30, 0, 0});  // the change chose the routine afresh
    EXPECT_EQ(qvr::AudioPause(0), 1);
    EXPECT_EQ(Decoder.shared.control.StopRequested, 0);
    EXPECT_EQ(Decoder.play.WaveFormat.nChannels, 1) << "resuming plays in the format chosen while paused";
    // Decoding resumes on its own time, so the test polls for up to 2000 sleeps of 1 ms. Comparing
    // with 0 relies on the count starting afresh when the fake was installed above.
    for (int k = 0; k < 2000 && qvrtest::FakeDecodeCalls() == 0; ++k) qvr::SleepMs(1);
    EXPECT_GT(qvrtest::FakeDecodeCalls(), 0) << "decoding goes on after resuming";
    EXPECT_EQ(qvrtest::PlaybackInvariantViolation(), "");
}

// How a host moves on from a paused stream without resuming it.
enum class LeavePause { CloseAndOpen, CloseOpenAndPlayCommand, ResetStream, InitialiseAgain, PlayAgain };
// Indexed by the enumerator's integer value, so the names must stay in the order of LeavePause and
// a new enumerator needs its entry at the same position.
const char* const kLeavePauseNames[] = {"CloseAndOpen", "CloseOpenAndPlayCommand", "ResetStream", "InitialiseAgain",
                                        "PlayAgain"};

class PlaybackLeavingAPause : public qvrtest::PlaybackTest, public ::testing::WithParamInterface<LeavePause> {};

// A pause ends with the playback it stopped: afterwards the usual seek (halt,
// reposition, flush) must circulate again and the stream reach its end.
TEST_P(PlaybackLeavingAPause, TheNextPlaybackSeeksAndReachesTheEnd) {
    const LeavePause how = GetParam();
    script.data = qvrtest::SilentLayer2Stream(48);
    UseScript();
    ASSERT_EQ(qvr::AudioOpenStream("first.mp2"), 1);
    ASSERT_EQ(qvr::AudioInitialise(0), 1);
    ASSERT_EQ(qvr::AudioPlay(), 1);
    EXPECT_EQ(qvr::AudioPause(1), 0);
    switch (how) {
        case LeavePause::CloseAndOpen:
        case LeavePause::CloseOpenAndPlayCommand:
            qvr::AudioClose();
            ASSERT_EQ(qvr::AudioOpenStream("second.mp2"), 1);
            ASSERT_EQ(qvr::AudioInitialise(0), 1);
            break;
        case LeavePause::ResetStream:
            qvr::AudioResetStream(0);
            // The scripted data is rewound by hand, so that the playback after the reset starts
            // from the first byte again.
            script.read_pos = 0;
            ASSERT_EQ(qvr::AudioInitialise(0), 1);
            break;
        case LeavePause::InitialiseAgain: ASSERT_EQ(qvr::AudioInitialise(0), 1); break;
        // Nothing is closed or initialised: AudioPlay has to end the pause by itself, using the
        // pool that the paused playback left.
        case LeavePause::PlayAgain: break;
    }
    if (how == LeavePause::CloseOpenAndPlayCommand)
        ASSERT_EQ(qvr::AudioControl(QVR_CMD_PLAY, 0), 1);
    else
        ASSERT_EQ(qvr::AudioPlay(), 1);
    // Whichever way was taken, the pause flag must be gone by now. AudioFlush does nothing while
    // paused, so a flag left set would keep the seek below from restarting the circulation.
    EXPECT_EQ(Decoder.shared.settings.Paused, 0);
    qvr::AudioHalt();
    // The scripted library does not move its own data on a seek. The same offset, 417 * 8 = 3336,
    // is therefore written to read_pos next, after the halt and before the flush starts reading
    // again.
    qvr::AudioStreamCommand(QVRSYS_CMD_SEEK, 417 * 8);
    script.read_pos = 417 * 8;  // the reposition the command stands for
    qvr::AudioFlush();
    ASSERT_TRUE(qvrtest::PlaybackWaitDrained(30)) << "playback never reached the end after the seek";
    EXPECT_EQ(qvr::AudioControl(QVR_CMD_END_OF_DATA, 0), 1);
    EXPECT_EQ(qvrtest::PlaybackInvariantViolation(), "");
}

INSTANTIATE_TEST_SUITE_P(Ways, PlaybackLeavingAPause,
                         ::testing::Values(LeavePause::CloseAndOpen, LeavePause::CloseOpenAndPlayCommand,
                                           LeavePause::ResetStream, LeavePause::InitialiseAgain, LeavePause::PlayAgain),
                         [](const ::testing::TestParamInfo<LeavePause>& info) {
                             return std::string(kLeavePauseNames[int(info.param)]);
                         });

TEST_F(PlaybackControl, PlayAfterAPauseThenAChannelChangeKeepsPlaying) {
    script.data = qvrtest::SilentLayer2Stream(48);
    UseScript();
    qvr::AudioResetStream(0);
    ASSERT_EQ(qvr::AudioInitialise(0), 1);
    ASSERT_EQ(qvr::AudioPlay(), 1);
    EXPECT_EQ(qvr::AudioPause(1), 0);
    ASSERT_EQ(qvr::AudioPlay(), 1) << "started again without resuming";
    // During a pause the same kind of change returns 0 and opens no device. The result of 1 shows
    // that the second AudioPlay really ended the pause.
    EXPECT_EQ(qvr::AudioSetChannelMode(QVR_CHANNEL_MIX), 1) << "the change restarts playback";
    EXPECT_NE(Decoder.shared.control.WaveOut.load(), nullptr);
    ASSERT_TRUE(qvrtest::PlaybackWaitDrained(30)) << "playback never reached the end after the change";
    EXPECT_EQ(qvrtest::PlaybackInvariantViolation(), "");
}

TEST_F(PlaybackControl, HaltThenFlushRestartsTheCirculation) {
    PrepareFake({2304, 2, 1 << 30, 0, 0});
    ASSERT_EQ(qvr::AudioPlay(), 1);
    qvr::AudioHalt();
    EXPECT_EQ(Decoder.shared.control.StopRequested, 0);
    EXPECT_EQ(Decoder.play.QueuedCount, 0) << "the device gave everything back";
    EXPECT_EQ(qvrtest::PlaybackInvariantViolation(), "");
    qvr::AudioFlush();
    // Taken after the flush, so calls made inside AudioFlush do not count. Only decoding that
    // carries on after it has returned can raise the number.
    const int64_t calls = qvrtest::FakeDecodeCalls();
    for (int k = 0; k < 2000 && qvrtest::FakeDecodeCalls() == calls; ++k) qvr::SleepMs(1);
    EXPECT_GT(qvrtest::FakeDecodeCalls(), calls);
    EXPECT_EQ(qvrtest::PlaybackInvariantViolation(), "");
}

TEST_F(PlaybackControl, VolumeIsReadAndSetThroughTheDevice) {
    // Nothing has been initialised or played here, so each volume call has to open a device for
    // itself.
    const uint32_t before = qvr::AudioGetVolume();
    EXPECT_NE(before, 0x80008000u);
    // Setting returns the volume that was in force before, not the new one, which is why the new
    // value is read back separately.
    EXPECT_EQ(qvr::AudioSetVolume(0x40002000u), before);
    EXPECT_EQ(qvr::AudioGetVolume(), 0x40002000u);
    EXPECT_EQ(Decoder.shared.control.WaveOut.load(), nullptr) << "the device opened for the call is closed again";
    qvr::AudioSetVolume(before);
}

TEST_F(PlaybackControl, WaitForDecoderReturnsAtOnceWhenTheQueueIsNotLow) {
    // There is no expectation to check: a wait that blocked here would hang the test.
    Decoder.shared.worker.QueueLow = 0;
    qvr::AudioWaitForDecoder(0);
}

// At low queue depth the host's wait (77) comes back only once the stream
// read in progress has finished. The read holds until the waiter is back, or
// for 300 ms: a wait that does not wait is back long before.
TEST_F(PlaybackControl, WaitForDecoderWaitsForTheReadWhileTheQueueIsLow) {
    script.data = qvrtest::SilentLayer2Stream(4);
    // Both flags are shared between the test thread and the reader thread, on which the hook runs,
    // so they have to be atomic.
    std::atomic<bool> reading{false}, waiter_back{false};
    script.on_read = [&] {
        reading = true;
        // The limit of 300 sleeps keeps a correct wait from deadlocking: the waiter cannot come
        // back until the read ends, so the read must end without it.
        for (int k = 0; k < 300 && !waiter_back; ++k) qvr::SleepMs(1);
        reading = false;
    };
    UseScript();
    Decoder.shared.worker.QueueLow = 1;
    std::thread reader([] {
        uint32_t words[4];
        int32_t bytes = 0;
        qvr::BitReader r;
        r.source = qvr::DecoderStreamSource();
        qvr::StreamRead(r, words, 4, &bytes);
    });
    // The wait may start only once the read is under way; before that the gate is open and it
    // would return at once, proving nothing.
    for (int k = 0; k < 10000 && !reading; ++k) qvr::SleepMs(1);
    ASSERT_TRUE(reading) << "the read never began";
    qvr::AudioWaitForDecoder(0);
    // Sampled before waiter_back is set, because setting it lets the read finish and would hide a
    // wait that returned too early.
    const bool returned_during_read = reading;
    waiter_back = true;
    reader.join();
    EXPECT_FALSE(returned_during_read) << "the wait returned while the read was still running";
    // The hook captures local variables by reference, so it is removed before they go out of
    // scope.
    script.on_read = nullptr;
    // Between reads the gate is open.
    qvr::AudioWaitForDecoder(0);
    Decoder.shared.worker.QueueLow = 0;
}

}  // namespace
