// SPDX-License-Identifier: MIT
// Thousands of random steering operations from the host while the worker
// plays on the unpaced virtual device: every buffer stays in one place, no
// buffer is filled while the device or the ring holds it, captures get their
// sizes right, and nothing deadlocks (a watchdog ends a run that stops
// making progress).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <random>
#include <string>
#include <thread>

#include "interface/decoder_state.h"
#include "interface/entry_points.h"
#include "platform/system.h"
#include "platform/wave_out.h"
#include "playback/playback.h"
#include "support/playback_fixtures.h"
#include "support/playback_streams.h"
#include "support/test_support.h"
#include "qvraudio.h"

namespace {

using qvr::Decoder;

// Steers playback at random from the test thread while the worker plays, and checks the shared
// state after each step. Run opens a file or the script, starts playing, then draws one of 24
// operations per step from a seeded generator. Captures go to a temporary file whose header sizes
// are compared with its real length once the capture ends. Meanwhile the watchdog's own thread
// compares the step number between waits and aborts the process when it stands still. At the end
// Run closes playback and expects the buffers to be free.
struct Watchdog {
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    std::atomic<int> step{0};
    std::atomic<const char*> last{"start"};
    std::thread thread;

    // A stall is noticed after one to two intervals, because a step number must be seen at two
    // successive wake-ups. With 120 seconds, a run that hangs at second 121 is recorded at 240 and
    // aborted at 360.
    explicit Watchdog(int seconds) {
        // The thread starts in the body, when the members it reaches through this are already
        // constructed.
        thread = std::thread([this, seconds] {
            std::unique_lock<std::mutex> hold(m);
            int seen = -1;
            while (!done) {
                // The wait releases the mutex, which lets the destructor set done; the predicate
                // also catches a done set before the wait began.
                if (cv.wait_for(hold, std::chrono::seconds(seconds), [this] { return done; })) break;
                const int now = step;
                if (now == seen) {
                    std::fprintf(stderr, "playback stress: no progress for %d s at step %d (%s)\n", seconds, now,
                                 last.load());
                    // A hung call cannot be unwound from this thread, so the whole process ends.
                    std::abort();
                }
                seen = now;
            }
        });
    }
    ~Watchdog() {
        {
            // Setting done under the mutex keeps the wake-up from slipping in between the
            // predicate's test and the sleep. The lock must be released before the join, since the
            // thread needs it to leave its wait.
            std::lock_guard<std::mutex> g(m);
            done = true;
        }
        cv.notify_all();
        thread.join();
    }
};

// Reads a little-endian value without moving the file offset, which the capture's writes depend
// on. Bytes 24 08 00 00 in hex give 0x0824, or 2084; a short read gives 0xFFFFFFFF.
uint32_t Le32At(int fd, off_t at) {
    uint8_t b[4] = {};
    if (::pread(fd, b, 4, at) != 4) return 0xFFFFFFFFu;
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

class PlaybackStress : public qvrtest::PlaybackTest, public ::testing::WithParamInterface<bool> {
protected:
    void Run(bool scripted, int steps, uint32_t seed);
};

void PlaybackStress::Run(bool scripted, int steps, uint32_t seed) {
    const qvrtest::PlaybackStreams& streams = qvrtest::PlaybackStreamFiles();
    if (!streams.ok) GTEST_SKIP() << "sox, twolame or lame is not installed";
    const std::string files[] = {streams.l2_long, streams.l3};
    if (scripted) {
        script.data = qvrtest::ReadFile(streams.l2_long);
        UseScript();
    }
    const std::string capture_path = qvrtest::TempDir() + "/capture.wav";
    const int capture_fd = ::open(capture_path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(capture_fd, 0);
    bool capturing = false;
    qvrtest::CheckedRoutineCountersReset();

    std::mt19937 rng(seed);
    // Gives 0 to n - 1. The seed fixes the numbers drawn, not how the threads interleave.
    auto pick = [&](int n) { return int(rng() % uint32_t(n)); };
    auto open_stream = [&]() {
        if (scripted) {
            script.read_pos = 0;
            qvr::AudioResetStream(0);
        } else {
            ASSERT_GT(qvr::AudioOpenStream(files[pick(2)].c_str()), 0);
        }
        if (qvr::AudioInitialise(0)) qvrtest::CheckedRoutineInstall();
    };

    // Declared before the first open, so a hang there is caught too, and destroyed on every later
    // return, so a failed assertion still joins its thread.
    Watchdog watchdog(120);
    open_stream();
    ASSERT_EQ(qvr::AudioPlay(), 1);
    float gains[32];
    // Room for 64 pairs, the most the snapshot operation asks for.
    int32_t pairs[2 * 64];
    for (int step = 0; step < steps; ++step) {
        watchdog.step = step;
        // The range, the names and the switch cases share one numbering and must change together.
        const int op = pick(24);
        static const char* const names[] = {"play",
                                            "stop",
                                            "pause",
                                            "resume",
                                            "flush",
                                            "halt",
                                            "channels",
                                            "rate",
                                            "equalizer",
                                            "echo",
                                            "capture start",
                                            "capture end",
                                            "passes",
                                            "depth",
                                            "snapshot",
                                            "finished",
                                            "position",
                                            "volume",
                                            "seek",
                                            "reopen",
                                            "device pause",
                                            "device restart",
                                            "wait for decoder",
                                            "sleep"};
        watchdog.last = names[op];
        switch (op) {
            case 0: qvr::AudioPlay(); break;
            case 1: qvr::AudioStop(); break;
            case 2: qvr::AudioPause(1); break;
            case 3: qvr::AudioPause(0); break;
            case 4: qvr::AudioFlush(); break;
            case 5: qvr::AudioHalt(); break;
            case 6:
                qvr::AudioSetChannelMode(pick(4));
                // Installed again after a mode change, so the counting goes on even if the change
                // picked other decode routines.
                qvrtest::CheckedRoutineInstall();
                break;
            case 7:
                qvr::AudioSetRateMode(pick(3) - 1);
                qvrtest::CheckedRoutineInstall();
                break;
            case 8:
                for (float& g : gains) g = float(pick(200)) / 100.0f;
                qvr::AudioControl(QVR_CMD_EQUALIZER_SET, reinterpret_cast<intptr_t>(gains));
                break;
            case 9: qvr::AudioControl(QVR_CMD_ECHO, pick(12) - 2); break;
            case 10:
                if (!capturing) {
                    // Truncating alone leaves the file offset where the last capture ended, and
                    // writing from there would leave a hole; without truncating, a longer earlier
                    // capture would leave its tail and upset the size check.
                    ASSERT_EQ(::ftruncate(capture_fd, 0), 0);
                    ::lseek(capture_fd, 0, SEEK_SET);
                    qvr::AudioControl(QVR_CMD_CAPTURE_START, capture_fd);
                    capturing = true;
                }
                break;
            case 11:
                if (capturing) {
                    qvr::AudioControl(QVR_CMD_CAPTURE_END, 0);
                    capturing = false;
                    struct stat st {};
                    ASSERT_EQ(::fstat(capture_fd, &st), 0);
                    // The data size stands at offset 40 of the 44-byte header and the RIFF size at
                    // 4: with 2304 data bytes the file has 2348 and the RIFF size is 2340.
                    const uint32_t data = Le32At(capture_fd, 40);
                    ASSERT_EQ(uint64_t(st.st_size), 44u + data) << "step " << step << ": capture data size";
                    ASSERT_EQ(Le32At(capture_fd, 4), data + 36) << "step " << step << ": RIFF size";
                }
                break;
            case 12: qvr::AudioControl(QVR_CMD_FRAMES_PER_BUFFER, 1 + pick(2)); break;
            case 13: qvr::AudioControl(QVR_CMD_QUEUE_DEPTH, 1 + pick(40)); break;
            case 14: qvr::AudioGetSnapshot(pairs, 1 + pick(64)); break;
            case 15: qvr::AudioControl(QVR_CMD_FINISHED, 0); break;
            case 16: qvr::AudioGetPosition(); break;
            case 17: qvr::AudioSetVolume(qvr::AudioGetVolume()); break;
            case 18:
                if (!scripted) {
                    qvr::AudioHalt();
                    const intptr_t total = qvr::AudioStreamCommand(QVRSYS_CMD_TOTAL_BYTES, 0);
                    // Seeks to 0 up to total - 1, between a halt and a flush; the test for a
                    // positive total also avoids a remainder by zero.
                    if (total > 0) qvr::AudioStreamCommand(QVRSYS_CMD_SEEK, intptr_t(rng() % uint32_t(total)));
                    qvr::AudioFlush();
                }
                break;
            case 19:
                // Reopens whenever the data has ended, otherwise about once in twenty draws.
                if (qvr::AudioControl(QVR_CMD_END_OF_DATA, 0) || pick(20) == 0) {
                    if (capturing) {
                        qvr::AudioControl(QVR_CMD_CAPTURE_END, 0);
                        capturing = false;
                    }
                    qvr::AudioClose();
                    open_stream();
                    qvr::AudioPlay();
                }
                break;
            case 20: qvr::AudioControl(QVR_CMD_DEVICE_PAUSE, 0); break;
            case 21: qvr::AudioControl(QVR_CMD_DEVICE_RESTART, 0); break;
            case 22: qvr::AudioWaitForDecoder(0); break;
            case 23: qvr::SleepMs(uint32_t(pick(3))); break;
        }
        // Checked while the worker is still running, so a broken rule is reported with the
        // operation it followed.
        const std::string why = qvrtest::PlaybackInvariantViolation();
        ASSERT_EQ(why, "") << "step " << step << " (" << names[op] << ")";
        ASSERT_EQ(qvrtest::CheckedRoutineViolations(), 0) << "step " << step << " (" << names[op] << ")";
    }
    if (capturing) qvr::AudioControl(QVR_CMD_CAPTURE_END, 0);
    // Closed before the capture descriptor is, so playback is over when the file goes away.
    qvr::AudioClose();
    ::close(capture_fd);
    // Asked again because the worker may have decoded between the last step's check and the close.
    EXPECT_EQ(qvrtest::CheckedRoutineViolations(), 0);
    EXPECT_GT(qvrtest::CheckedRoutineCalls(), 0) << "the worker decoded nothing during the run";
    std::printf("%lld frames decoded\n", (long long)qvrtest::CheckedRoutineCalls());
    for (int i = 0; i < qvr::kWaveBufferCount; ++i)
        EXPECT_EQ(Decoder.play.Place[i], qvr::kBufferFree) << "buffer " << i;
}

TEST_P(PlaybackStress, RandomSteeringWhileThePlayerPlays) {
    const bool scripted = GetParam();
    // A different sequence every run unless QVR_STRESS_SEED fixes it; the
    // seed is printed so a failing run can be repeated.
    const char* fixed = std::getenv("QVR_STRESS_SEED");
    // The text is read as decimal; text that does not start with a number gives seed 0.
    const uint32_t seed = fixed ? uint32_t(std::strtoul(fixed, nullptr, 10)) : uint32_t(std::random_device{}());
    std::printf("playback stress seed %u (%s stream library)\n", seed, scripted ? "scripted" : "real");
    // Adds the seed to the failures reported inside Run as well.
    SCOPED_TRACE("QVR_STRESS_SEED=" + std::to_string(seed));
    Run(scripted, 4000, seed);
}

INSTANTIATE_TEST_SUITE_P(Libraries, PlaybackStress, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "scripted" : "real"; });

}  // namespace
