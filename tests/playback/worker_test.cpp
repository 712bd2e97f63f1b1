// SPDX-License-Identifier: MIT
// The circulation: callbacks into the ring, stale and foreign buffers, the
// adaptive queue depth, the worker playing whole streams, and quiescing.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "interface/decoder_state.h"
#include "interface/entry_points.h"
#include "platform/system.h"
#include "playback/playback.h"
#include "playback/playback_internal.h"
#include "support/playback_fixtures.h"
#include "qvraudio.h"
#include "support/case_names.h"

namespace {

using qvr::Decoder;
using PlaybackCirculation = qvrtest::PlaybackTest;

// Puts buffer i on the device as the worker would, without a device.
void PretendQueued(int i) { qvr::BufferQueued(i); }

// The mask turns a wrapped difference back into a count, which needs kFreeRingSlots to be a power
// of two. With 64 slots, a head of 2 and a tail of 62 give -60 & 63 = 4 entries.
int RingEntries() { return (Decoder.play.FreeRingHead - Decoder.play.FreeRingTail) & (qvr::kFreeRingSlots - 1); }

// WaveOutDone takes the header as an integer parameter, as a waveOut callback does.
uintptr_t Header(int i) { return reinterpret_cast<uintptr_t>(Decoder.play.WaveHeaders[i]); }

TEST_F(PlaybackCirculation, BufferReturnedByTheDeviceWhileStoppedIsNotInTheRing) {
    PrepareFake({});
    Decoder.play.QueueLimit = 0;  // keeps the worker from taking what arrives
    PretendQueued(3);
    Decoder.play.WaveHeaders[3]->dwBufferLength = 4608;
    Decoder.shared.control.PlayedBytes = 0;
    // With the stop flag set, a returned buffer goes to the free place instead of the ring, and
    // its bytes are not counted as played.
    Decoder.shared.control.StopRequested = 1;
    qvr::WaveOutDone(nullptr, qvr::WOM_DONE, 0, Header(3), 0);
    EXPECT_EQ(RingEntries(), 0);
    EXPECT_EQ(Decoder.play.Place[3], qvr::kBufferFree);
    EXPECT_EQ(Decoder.play.QueuedCount, 0);
    EXPECT_EQ(Decoder.shared.control.PlayedBytes, 0);

    // The same buffer goes out again with its length still 4608, which is where the played bytes
    // expected below come from.
    PretendQueued(3);
    Decoder.shared.control.StopRequested = 0;
    qvr::WaveOutDone(nullptr, qvr::WOM_DONE + 1, 0, Header(3), 0);
    EXPECT_EQ(Decoder.play.Place[3], qvr::kBufferDevice) << "only WOM_DONE returns a buffer";
    qvr::WaveOutDone(nullptr, qvr::WOM_DONE, 0, Header(3), 0);
    EXPECT_EQ(RingEntries(), 1);
    EXPECT_EQ(Decoder.play.Place[3], qvr::kBufferRing);
    EXPECT_EQ(Decoder.play.QueuedCount, 0);
    EXPECT_EQ(Decoder.shared.control.PlayedBytes, 4608);
    // The helper returns a description of the first broken rule, so an empty string means that the
    // places, counts and ring agree.
    EXPECT_EQ(qvrtest::PlaybackInvariantViolation(), "");
}

TEST_F(PlaybackCirculation, StaleForeignAndRepeatedCallbacksChangeNothing) {
    PrepareFake({});
    Decoder.play.QueueLimit = 0;
    PretendQueued(7);
    // The place is set directly, so buffer 8 never enters QueuedCount; the count of 1 expected
    // below is buffer 7 alone.
    qvr::BufferPlaceSet(8, qvr::kBufferStreamLib);
    int foreign = 0;
    // A callback moves a buffer only out of the place that callback returns it from: the stream
    // callback must ignore buffer 7, and the device callback must ignore buffer 8.
    qvr::StreamBufferCallback(Decoder.play.WaveHeaders[7]);  // the device holds it
    qvr::StreamBufferCallback(&foreign);
    qvr::StreamBufferCallback(nullptr);
    qvr::WaveOutDone(nullptr, qvr::WOM_DONE, 0, reinterpret_cast<uintptr_t>(&foreign), 0);
    qvr::WaveOutDone(nullptr, qvr::WOM_DONE, 0, Header(8), 0);  // the stream library holds it
    EXPECT_EQ(RingEntries(), 0);
    EXPECT_EQ(Decoder.play.Place[7], qvr::kBufferDevice);
    EXPECT_EQ(Decoder.play.QueuedCount, 1);
    // The first call moves buffer 8 from the stream library to the ring. The second finds it there
    // already and must not add another entry.
    qvr::StreamBufferCallback(Decoder.play.WaveHeaders[8]);
    qvr::StreamBufferCallback(Decoder.play.WaveHeaders[8]);
    EXPECT_EQ(RingEntries(), 1) << "a buffer handed back twice is in the ring once";
    EXPECT_EQ(qvrtest::PlaybackInvariantViolation(), "");
}

TEST_F(PlaybackCirculation, ScheduleBufferTakesOnlyIdleBuffersOfThePool) {
    // The scripted library then keeps what it is handed, so buffer 2 is still with it when the
    // second call tries to schedule it.
    script.callback_on_queue = false;
    PrepareFake({});
    // A valid address that is none of the pool's headers; scheduling must refuse it without
    // passing it on.
    int foreign[16] = {};
    EXPECT_EQ(qvr::AudioScheduleBuffer(foreign), 0);
    EXPECT_EQ(qvr::AudioScheduleBuffer(nullptr), 0);
    EXPECT_TRUE(script.queued.empty());
    EXPECT_EQ(qvr::AudioScheduleBuffer(Decoder.play.WaveHeaders[2]), 1);
    EXPECT_EQ(qvr::AudioScheduleBuffer(Decoder.play.WaveHeaders[2]), 0) << "already with the stream library";
    ASSERT_EQ(script.queued.size(), 1u);
    EXPECT_EQ(script.queued[0], Decoder.play.WaveHeaders[2]);
    EXPECT_EQ(Decoder.play.Place[2], qvr::kBufferStreamLib);
}

// One call of the depth control: the state it starts from, then the limit and the low flag it must
// leave behind.
struct DepthCase {
    const char* name;
    int32_t target, warmup, queued, limit;
    int32_t expected_limit, expected_low;
};

class PlaybackQueueDepth : public qvrtest::PlaybackTest, public ::testing::WithParamInterface<DepthCase> {};

TEST_P(PlaybackQueueDepth, RaisesTheLimitWhenTheDeviceRunsShort) {
    const DepthCase& c = GetParam();
    // The control call comes first so that the case's own limit and counts, written directly
    // below, are the ones in force when the depth control runs.
    qvr::AudioControl(QVR_CMD_QUEUE_DEPTH, c.target);
    Decoder.play.WarmupCount = c.warmup;
    Decoder.play.QueuedCount = c.queued;
    Decoder.play.QueueLimit = c.limit;
    Decoder.shared.worker.QueueLow = 0;
    qvr::WorkerDepthControl();
    EXPECT_EQ(Decoder.play.QueueLimit, c.expected_limit) << c.name;
    EXPECT_EQ(Decoder.shared.worker.QueueLow, c.expected_low) << c.name;
    // These counts describe no real buffers, so they are put back before the fixture's teardown
    // sees them.
    Decoder.play.QueuedCount = 0;
    Decoder.play.WarmupCount = 0;
    Decoder.play.QueueLimit = 10;
}

// The rows agree with a queue being low when queued < target / 2 in integers: at depth 10, 4 is
// low and 5 is not; at depth 7, where the half is 3, 2 is low and 3 is not. A low queue raises the
// limit by 2, up to 40, and nothing is raised until the warm-up count has reached the target.
INSTANTIATE_TEST_SUITE_P(Cases, PlaybackQueueDepth,
                         ::testing::Values(DepthCase{"depth 10, warm, 4 queued", 10, 10, 4, 10, 12, 1},
                                           DepthCase{"depth 10, warm, 0 queued", 10, 10, 0, 12, 14, 1},
                                           DepthCase{"depth 10, warm, 5 queued", 10, 10, 5, 10, 10, 0},
                                           DepthCase{"depth 10, still warming up", 10, 9, 0, 10, 10, 0},
                                           DepthCase{"depth 10, at 38", 10, 10, 1, 38, 40, 1},
                                           DepthCase{"depth 10, at 40 stays, still low", 10, 10, 1, 40, 40, 1},
                                           DepthCase{"depth 7, 2 queued", 7, 7, 2, 7, 9, 1},
                                           DepthCase{"depth 7, 3 queued", 7, 7, 3, 7, 7, 0},
                                           DepthCase{"depth 10, deep queue clears low", 10, 10, 8, 12, 12, 0}),
                         qvrtest::NameField());

// In the fake script the first number is the samples of one pass, the third the number of passes
// and the fourth the samples of a shorter pass at the end; expected_samples is worked out from
// these, as in 101 * 1152 + 333.
struct StreamCase {
    const char* name;
    qvrtest::FakeDecodeScript fake;
    int32_t frames_per_buffer;
    int32_t target_depth;
    int64_t expected_samples;
    uint32_t expected_buffer_bytes;  // of every full buffer
};

class PlaybackWholeStream : public qvrtest::PlaybackTest, public ::testing::WithParamInterface<StreamCase> {};

TEST_P(PlaybackWholeStream, TheDeviceGetsEveryDecodedSampleOnceInOrder) {
    const StreamCase& c = GetParam();
    qvr::AudioControl(QVR_CMD_FRAMES_PER_BUFFER, c.frames_per_buffer);
    qvr::AudioControl(QVR_CMD_QUEUE_DEPTH, c.target_depth);
    PrepareFake(c.fake);
    // Capture starts before playback, or the first buffers would be missing from the comparison.
    qvr::VirtualDeviceCapture(true);
    ASSERT_EQ(qvr::AudioPlay(), 1) << c.name;
    ASSERT_TRUE(qvrtest::PlaybackWaitDrained()) << c.name << ": playback did not drain";
    const auto played = qvrtest::DevicePcm();
    const auto expected = qvrtest::FakePcmSequence(c.expected_samples);
    // The lengths must match before std::mismatch runs, because it walks the expected samples for
    // as long as the played ones last.
    ASSERT_EQ(played.size(), expected.size()) << c.name;
    const auto diff = std::mismatch(played.begin(), played.end(), expected.begin());
    EXPECT_TRUE(diff.first == played.end())
        << c.name << ": first difference at sample " << (diff.first - played.begin());
    EXPECT_EQ(qvrtest::FakeDecodeViolations(), 0) << c.name;
    EXPECT_EQ(qvrtest::PlaybackInvariantViolation(), "") << c.name;
    // The limit starts at the target and grows in steps of 2, so its distance from the target
    // stays even: a target of 7 can become 9 or 11, and 39 at most.
    EXPECT_GE(Decoder.play.QueueLimit, c.target_depth) << c.name;
    EXPECT_LE(Decoder.play.QueueLimit, 40) << c.name;
    EXPECT_EQ((Decoder.play.QueueLimit - c.target_depth) % 2, 0) << c.name;
    for (int i = 0; i < qvr::kWaveBufferCount; ++i) {
        const uint32_t length = Decoder.play.WaveHeaders[i]->dwBufferLength;
        // A header keeps the length of its last use: zero if it was never filled, a full buffer,
        // or the remainder at the end of the stream. In the partial case 116685 samples leave 1485
        // after 50 buffers of 2304, which is 2970 bytes.
        EXPECT_TRUE(length == 0 || length == c.expected_buffer_bytes || length == 9216 ||
                    int64_t(length) == 2 * (c.expected_samples % (c.expected_buffer_bytes / 2)))
            << c.name << ": buffer " << i << " holds " << length << " bytes";
    }
    EXPECT_EQ(qvr::AudioControl(QVR_CMD_END_OF_DATA, 0), 1) << c.name;
    EXPECT_EQ(qvr::AudioControl(QVR_CMD_FINISHED, 0), 1) << c.name << ": every buffer has been played";
}

// Buffer bytes are samples times two: one pass of 2304 samples fills 4608 bytes and two fill 9216.
// With 768 samples a pass, three passes go into 4608.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlaybackWholeStream,
    ::testing::Values(StreamCase{"Layer II stereo, one pass per buffer", {2304, 2, 200, 0, 0}, 1, 10, 200 * 2304, 4608},
                      StreamCase{
                          "Layer II stereo, two passes per buffer", {2304, 2, 200, 0, 0}, 2, 10, 200 * 2304, 9216},
                      StreamCase{"Layer I stereo, depth 7", {768, 1, 300, 0, 0}, 1, 7, 300 * 768, 4608},
                      StreamCase{"a partial last buffer", {1152, 2, 101, 333, 0}, 2, 10, 101 * 1152 + 333, 4608},
                      StreamCase{"depth 1", {2304, 2, 90, 0, 0}, 1, 1, 90 * 2304, 4608},
                      StreamCase{"depth 40", {2304, 2, 150, 0, 0}, 1, 40, 150 * 2304, 4608}),
    qvrtest::NameField());

// After WorkerQuiesce the worker touches nothing until the stop flag is
// cleared, however the quiesce falls against its loop.
TEST_F(PlaybackCirculation, NothingIsDecodedBetweenQuiesceAndRestart) {
    // So many passes that the stream cannot end while the rounds run; an unchanged call count then
    // means a quiet worker, not a finished one.
    PrepareFake({1152, 2, 1 << 30, 0, 0});
    ASSERT_EQ(qvr::AudioPlay(), 1);
    // Many rounds, so that the quiesce meets the worker at different points of its loop.
    for (int round = 0; round < 200; ++round) {
        // The flag must be set before the quiesce, since it is what keeps the worker from starting
        // again. The counters are read only after the quiesce has returned, when they must have
        // settled.
        Decoder.shared.control.StopRequested = 1;
        qvr::WorkerQuiesce();
        const int64_t calls = qvrtest::FakeDecodeCalls();
        const int32_t position = Decoder.shared.pcm.PcmWritePosition;
        // Gives up the processor repeatedly so that a worker still running would get the chance to
        // decode and show itself.
        for (int k = 0; k < 20; ++k) qvr::SleepMs(0);
        ASSERT_EQ(qvrtest::FakeDecodeCalls(), calls) << "round " << round;
        ASSERT_EQ(Decoder.shared.pcm.PcmWritePosition, position) << "round " << round;
        ASSERT_EQ(qvrtest::PlaybackInvariantViolation(), "") << "round " << round;
        qvr::AudioFlush();  // restarts the circulation
    }
    EXPECT_EQ(qvrtest::FakeDecodeViolations(), 0);
}

// Resuming hands the buffers to the stream library in PlaybackStart and
// again in AudioFlush; a stream library that holds buffers across the pause
// and returns everything it was given must not put any in the ring twice.
TEST_F(PlaybackCirculation, ResumingWithBuffersStillOutKeepsEachInOnePlace) {
    script.callback_on_queue = false;
    PrepareFake({1152, 2, 400, 0, 0});
    ASSERT_EQ(qvr::AudioPlay(), 1);
    std::vector<void*> given;
    {
        // The list is copied under the script's lock because the worker may hand over buffers from
        // its own thread.
        std::lock_guard<std::mutex> g(script.lock);
        given = script.queued;
    }
    ASSERT_EQ(given.size(), 40u);
    // Ten of the 40 buffers come back and can be filled and played, while 30 stay with the library
    // across the pause. The short sleeps give the worker time to use the ten.
    for (int i = 0; i < 10; ++i) qvr::StreamBufferCallback(given[size_t(i)]);
    for (int k = 0; k < 50; ++k) qvr::SleepMs(1);
    EXPECT_EQ(qvr::AudioPause(1), 0);
    EXPECT_EQ(qvrtest::PlaybackInvariantViolation(), "");
    EXPECT_EQ(qvr::AudioPause(0), 1);
    std::vector<void*> all;
    {
        std::lock_guard<std::mutex> g(script.lock);
        all = script.queued;
    }
    // The list keeps the first 40 entries and gains the ten handed out on resuming, so it has 50
    // entries but still 40 different buffers.
    EXPECT_EQ(all.size(), 50u) << "only the ten idle buffers are handed out again, once";
    std::set<void*> distinct(all.begin(), all.end());
    EXPECT_EQ(distinct.size(), 40u);
    int with_library = 0;
    for (int i = 0; i < qvr::kWaveBufferCount; ++i) with_library += Decoder.play.Place[i] == qvr::kBufferStreamLib;
    EXPECT_EQ(with_library, 40);
    // The library now returns everything it was ever given, twice over.
    for (int rep = 0; rep < 2; ++rep)
        for (void* b : all) qvr::StreamBufferCallback(b);
    // That was 100 callbacks for 40 buffers; the surplus ones must have found their buffer
    // elsewhere and done nothing.
    EXPECT_EQ(qvrtest::PlaybackInvariantViolation(), "");
    ASSERT_TRUE(qvrtest::PlaybackWaitDrained());
    EXPECT_EQ(qvrtest::FakeDecodeViolations(), 0);
    EXPECT_EQ(qvrtest::PlaybackInvariantViolation(), "");
}

TEST_F(PlaybackCirculation, ABusyStreamLibraryGetsTheBufferBack) {
    script.callback_on_queue = false;
    // While the scripted library reports busy, the worker gives a returned buffer back to it
    // instead of decoding into it.
    script.busy = 1;
    PrepareFake({});
    ASSERT_EQ(qvr::AudioPlay(), 1);
    std::vector<void*> given;
    {
        std::lock_guard<std::mutex> g(script.lock);
        given = script.queued;
    }
    qvr::StreamBufferCallback(given[0]);
    // The hand-over happens on the worker's thread, so the place is polled, for about 200 ms at
    // least before giving up.
    for (int k = 0; k < 200 && Decoder.play.Place[qvr::BufferIndexOf(given[0])] != qvr::kBufferStreamLib; ++k)
        qvr::SleepMs(1);
    EXPECT_EQ(Decoder.play.Place[qvr::BufferIndexOf(given[0])], qvr::kBufferStreamLib);
    EXPECT_EQ(qvrtest::FakeDecodeCalls(), 0) << "nothing is decoded while the stream library is busy";
    qvr::AudioStop();
    {
        std::lock_guard<std::mutex> g(script.lock);
        // The 40 buffers handed out at the start and the one given back. Playback is stopped first
        // so that the list no longer grows.
        EXPECT_EQ(script.queued.size(), 41u);
    }
}

TEST_F(PlaybackCirculation, StopClosesTheDeviceAndLeavesTheStopFlag) {
    PrepareFake({1152, 2, 1 << 30, 0, 0});
    ASSERT_EQ(qvr::AudioPlay(), 1);
    ASSERT_EQ(qvr::AudioPlay(), 1) << "playing again while playing keeps the device";
    qvr::AudioStop();
    EXPECT_EQ(Decoder.shared.control.WaveOut.load(), nullptr);
    EXPECT_EQ(Decoder.shared.control.StopRequested, 1);
    EXPECT_EQ(qvrtest::PlaybackInvariantViolation(), "");
    // Closing the device must bring back what it still held, or those buffers would be lost to the
    // next playback.
    for (int i = 0; i < qvr::kWaveBufferCount; ++i)
        EXPECT_NE(Decoder.play.Place[i], qvr::kBufferDevice) << "buffer " << i;
    // Playing after a stop opens the device again and clears the flag that the stop left set.
    EXPECT_EQ(qvr::AudioPlay(), 1);
    EXPECT_EQ(Decoder.shared.control.StopRequested, 0);
    qvr::AudioStop();
}

}  // namespace
