// SPDX-License-Identifier: MIT
// The position, the snapshot, the finished test and the decode benchmark.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <vector>

#include "interface/decoder_state.h"
#include "interface/entry_points.h"
#include "platform/system.h"
#include "playback/playback.h"
#include "playback/playback_internal.h"
#include "qvraudio.h"
#include "support/playback_fixtures.h"
#include "support/case_names.h"

namespace {

using qvr::Decoder;
using PlaybackMonitor = qvrtest::PlaybackTest;

TEST_F(PlaybackMonitor, WithTheDeviceClosedTheSnapshotIsSilentAndPlaybackFinished) {
    std::vector<int32_t> pairs(64, 7);
    qvr::AudioGetSnapshot(pairs.data(), 32);
    for (size_t i = 0; i < pairs.size(); ++i) ASSERT_EQ(pairs[i], 0) << "value " << i;
    int32_t one[2] = {5, 5};
    EXPECT_EQ(qvr::AudioControl(QVR_CMD_SNAPSHOT, reinterpret_cast<intptr_t>(one)), 0);
    EXPECT_EQ(one[0], 0);
    EXPECT_EQ(one[1], 0);
    EXPECT_EQ(qvr::AudioControl(QVR_CMD_SNAPSHOT, 0), 0) << "a null address is not written";
    EXPECT_EQ(qvr::AudioControl(QVR_CMD_FINISHED, 0), 1);
    EXPECT_EQ(qvr::AudioGetPosition(), 0);
}

TEST_F(PlaybackMonitor, TwoCallsWithoutDeviceProgressReportFinished) {
    PrepareFake({1152, 2, 1 << 30, 0, 0});
    ASSERT_EQ(qvr::AudioPlay(), 1);
    qvr::AudioControl(QVR_CMD_DEVICE_PAUSE, 0);  // the device stops moving; buffers stay queued
    for (int k = 0; k < 500 && Decoder.play.QueuedCount < Decoder.play.QueueLimit; ++k) qvr::SleepMs(1);
    Decoder.play.LastPositionMs = -1;
    EXPECT_EQ(qvr::AudioControl(QVR_CMD_FINISHED, 0), 0) << "buffers are still queued";
    EXPECT_EQ(qvr::AudioControl(QVR_CMD_FINISHED, 0), 1) << "the device has not moved since the last call";
    qvr::AudioControl(QVR_CMD_DEVICE_RESTART, 0);
    qvr::AudioStop();
}

// A snapshot whose start lies beyond the frames of the buffer it reads wraps
// inside that buffer, and reads nothing of buffers the device does not hold.
TEST_F(PlaybackMonitor, SnapshotStaysInsideTheQueuedBuffers) {
    PrepareFake({});
    ASSERT_EQ(qvr::DeviceOpen(), 1);
    Decoder.shared.control.StopRequested = 1;
    qvr::BufferQueued(7);         // on the device, as the worker puts it there
    Decoder.play.Length[7] = 40;  // ten stereo frames
    for (int i = 0; i < 20; ++i) Decoder.play.PcmArea[7][i] = int16_t(100 + i);
    for (int i = 0; i < 40; ++i) Decoder.play.PcmArea[8][i] = 9999;
    Decoder.shared.control.PlayedBytes = 0;
    std::vector<int32_t> pairs(2 * 25, -1);
    qvr::AudioGetSnapshot(pairs.data(), 25);  // start 25 of 10 frames
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(pairs[2 * k], 100 + 2 * (5 + k)) << "pair " << k;
        EXPECT_EQ(pairs[2 * k + 1], 101 + 2 * (5 + k)) << "pair " << k;
    }
    for (int k = 5; k < 25; ++k) {
        EXPECT_EQ(pairs[2 * k], 0) << "pair " << k << " comes from a buffer the device does not hold";
        EXPECT_EQ(pairs[2 * k + 1], 0) << "pair " << k;
    }
    // Mono output: both values of a pair are the sample.
    Decoder.play.WaveFormat.nChannels = 1;
    Decoder.play.Length[7] = 20;
    std::vector<int32_t> mono(2 * 3, -1);
    qvr::AudioGetSnapshot(mono.data(), 3);  // start 3
    EXPECT_EQ(mono[0], 103);
    EXPECT_EQ(mono[1], 103);
    EXPECT_EQ(mono[4], 105);
    Decoder.play.WaveFormat.nChannels = 2;
    qvr::BufferRefused(7);
    for (int i = 0; i < qvr::kWaveBufferCount; ++i) EXPECT_EQ(Decoder.play.SnapshotPin[i], 0) << "buffer " << i;
    qvr::DeviceClose();
    Decoder.shared.control.WaveOut = nullptr;
}

// What the snapshot hook saw of the first buffer it was given.
struct HeldBuffer {
    std::atomic<int> index{-1};
    std::vector<int16_t> pcm;          // its PCM when it was pinned
    std::atomic<bool> written{false};  // the worker wrote into it while pinned
    std::atomic<bool> waited{false};   // the worker was seen waiting for the pin
} held;

// Holds the first pinned buffer while the device hands it back and the worker
// takes it: the worker must wait for the pin, not fill the buffer. The bound
// only keeps a fault from hanging the test.
void HoldFirstPinnedBuffer(int b) {
    int none = -1;
    if (!held.index.compare_exchange_strong(none, b)) return;
    const qvr::PlaybackState& p = Decoder.play;
    held.pcm.assign(p.PcmArea[b], p.PcmArea[b] + p.Length[b] / 2);
    const int64_t writes = qvrtest::FakeDecodeWritesInto(b);
    qvr::AudioControl(QVR_CMD_DEVICE_RESTART, 0);
    for (int k = 0; k < 30000; ++k) {
        if (qvrtest::FakeDecodeWritesInto(b) != writes) {
            held.written = true;
            return;
        }
        if (p.SnapshotPin[b] == 2) {
            held.waited = true;
            return;
        }
        qvr::SleepMs(1);
    }
}

// The snapshot reads a buffer the device holds while the worker gets it back:
// the worker waits until the snapshot lets go, so every pair read from it is
// a pair of the PCM it held when it was pinned.
TEST_F(PlaybackMonitor, SnapshotWhilePlayingReadsOnlySoundingSamples) {
    PrepareFake({2304, 2, 1 << 30, 0, 0});
    ASSERT_EQ(qvr::AudioPlay(), 1);
    qvr::AudioControl(QVR_CMD_DEVICE_PAUSE, 0);  // buffers stay queued until the hook restarts it
    for (int k = 0; k < 5000 && Decoder.play.QueuedCount == 0; ++k) qvr::SleepMs(1);
    ASSERT_GT(Decoder.play.QueuedCount, 0);
    held.index = -1;
    held.written = false;
    held.waited = false;
    qvr::SnapshotHookSet(HoldFirstPinnedBuffer);
    std::vector<int32_t> pairs(2 * 2000, -1);
    qvr::AudioGetSnapshot(pairs.data(), 2000);
    qvr::SnapshotHookSet(nullptr);
    ASSERT_GE(held.index.load(), 0) << "the snapshot pinned no buffer";
    EXPECT_FALSE(held.written) << "the worker filled buffer " << held.index << " while the snapshot read it";
    EXPECT_TRUE(held.waited) << "the worker never waited for the pin of buffer " << held.index;
    // The pairs read from the held buffer are its PCM from some frame on.
    const size_t frames = held.pcm.size() / 2;
    ASSERT_GT(frames, 0u);
    bool found = false;
    for (size_t from = 0; from < frames && !found; ++from) {
        const size_t n = std::min(frames - from, pairs.size() / 2);
        found = true;
        for (size_t k = 0; k < n && found; ++k)
            found = pairs[2 * k] == held.pcm[2 * (from + k)] && pairs[2 * k + 1] == held.pcm[2 * (from + k) + 1];
    }
    EXPECT_TRUE(found) << "the first pairs (" << pairs[0] << ", " << pairs[1] << ") are not the held buffer's PCM";
    const int64_t calls = qvrtest::FakeDecodeCalls();
    for (int k = 0; k < 5000 && qvrtest::FakeDecodeCalls() == calls; ++k) qvr::SleepMs(1);
    EXPECT_GT(qvrtest::FakeDecodeCalls(), calls) << "the worker goes on once the snapshot lets go";
    qvr::AudioStop();
    EXPECT_EQ(qvrtest::FakeDecodeViolations(), 0);
    for (int i = 0; i < qvr::kWaveBufferCount; ++i) EXPECT_EQ(Decoder.play.SnapshotPin[i], 0) << "buffer " << i;
}

struct BenchCase {
    const char* name;
    int32_t frames_per_buffer;
    int64_t frames;
    int32_t expected_passes;
};

class PlaybackBenchmark : public qvrtest::PlaybackTest, public ::testing::WithParamInterface<BenchCase> {};

TEST_P(PlaybackBenchmark, CountsThePassesDecoded) {
    const BenchCase& c = GetParam();
    qvr::AudioControl(QVR_CMD_FRAMES_PER_BUFFER, c.frames_per_buffer);
    PrepareFake({2304, 2, c.frames, 0, 0});
    BenchmarkResult r{-1, -1, -1, -1, -1};
    const intptr_t ms = qvr::AudioControl(QVR_CMD_BENCHMARK, reinterpret_cast<intptr_t>(&r));
    EXPECT_EQ(r.PassesDecoded, c.expected_passes) << c.name;
    EXPECT_EQ(ms, r.DecodeMs) << c.name;
    EXPECT_GE(r.TotalMs, 0) << c.name;
    EXPECT_EQ(r.TotalMs, r.ReadMs + r.DecodeMs + r.WriteMs) << c.name;
    EXPECT_EQ(Decoder.shared.control.WaveOut.load(), nullptr) << c.name << ": the device is closed afterwards";
    EXPECT_EQ(Decoder.shared.worker.ReadTiming, 0) << c.name;
    EXPECT_EQ(qvrtest::FakeDecodeCalls(), c.frames < 36 ? c.frames + 1 : 36) << c.name;
    EXPECT_EQ(qvrtest::PlaybackInvariantViolation(), "") << c.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, PlaybackBenchmark,
                         ::testing::Values(BenchCase{"one pass per buffer", 1, 1000, 36},
                                           BenchCase{"two passes per buffer: 18 buffers, 36 passes", 2, 1000, 36},
                                           BenchCase{"a stream that ends after 10 passes", 1, 10, 10}),
                         qvrtest::NameField());

TEST_F(PlaybackMonitor, BenchmarkNeedsPlaybackReadyAndNoPlayback) {
    BenchmarkResult r{};
    EXPECT_EQ(qvr::AudioControl(QVR_CMD_BENCHMARK, reinterpret_cast<intptr_t>(&r)), 0);
    PrepareFake({2304, 2, 1 << 30, 0, 0});
    ASSERT_EQ(qvr::AudioPlay(), 1);
    r.PassesDecoded = -5;
    EXPECT_EQ(qvr::AudioControl(QVR_CMD_BENCHMARK, reinterpret_cast<intptr_t>(&r)), 0);
    EXPECT_EQ(r.PassesDecoded, -5) << "the benchmark does not run while playing";
    qvr::AudioStop();
}

}  // namespace

namespace {

struct PositionCase {
    const char* name;
    bool bytes_only;  // the device answers every position in bytes
    bool mono;
};

class PositionUnit : public qvrtest::PlaybackTest, public ::testing::WithParamInterface<PositionCase> {};

}  // namespace

// AudioGetPosition is in milliseconds whatever form the device answers in.
TEST_P(PositionUnit, IsInMilliseconds) {
    const PositionCase& c = GetParam();
    qvr::VirtualDeviceConfig config;
    config.paced = true;
    config.position_in_bytes = c.bytes_only;
    qvr::VirtualDeviceConfigure(config);
    script.data = qvrtest::SilentLayer2Stream(200, c.mono);
    UseScript();
    qvr::AudioResetStream(0);
    ASSERT_EQ(qvr::AudioInitialise(0), 1);
    ASSERT_EQ(qvr::AudioPlay(), 1);
    qvr::WaveOutHandle device = Decoder.shared.control.WaveOut.load();
    qvr::WaveTime bytes{qvr::TIME_BYTES, 0};
    for (int ms = 0; ms < 20000 && bytes.value < 44100; ++ms) {
        qvr::SleepMs(1);
        ASSERT_EQ(qvr::WaveOutGetPosition(device, &bytes, sizeof bytes), qvr::MMSYSERR_NOERROR);
    }
    qvr::AudioControl(QVR_CMD_DEVICE_PAUSE, 0);  // the position holds from here
    ASSERT_EQ(qvr::WaveOutGetPosition(device, &bytes, sizeof bytes), qvr::MMSYSERR_NOERROR);
    ASSERT_EQ(bytes.wType, qvr::TIME_BYTES);
    ASSERT_GT(bytes.value, 0u);
    const uint32_t byte_rate = c.mono ? 88200 : 176400;
    // A paused device's position may still settle by a millisecond between the two looks.
    EXPECT_NEAR(qvr::AudioGetPosition(), double(uint64_t(bytes.value) * 1000 / byte_rate), 2.0) << c.name;
    qvr::AudioControl(QVR_CMD_DEVICE_RESTART, 0);
    qvr::AudioStop();
}

INSTANTIATE_TEST_SUITE_P(Devices, PositionUnit,
                         ::testing::Values(PositionCase{"ms device, stereo", false, false},
                                           PositionCase{"bytes-only device, stereo", true, false},
                                           PositionCase{"bytes-only device, mono", true, true}),
                         qvrtest::NameField());
