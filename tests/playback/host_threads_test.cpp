// SPDX-License-Identifier: MIT
// A host's second thread pausing and restarting the device (commands 21 and
// 22) while the main thread stops, changes modes or closes.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "interface/decoder_state.h"
#include "interface/entry_points.h"
#include "platform/system.h"
#include "playback/playback.h"
#include "qvraudio.h"
#include "support/case_names.h"
#include "support/playback_fixtures.h"

namespace {

using qvr::Decoder;

struct MainCase {
    const char* name;
    void (*step)();  // what the main thread does while the second is inside
};

class SecondHostThread : public qvrtest::PlaybackTest, public ::testing::WithParamInterface<MainCase> {
protected:
    void TearDown() override {
        qvr::WaveOutTestHoldPause(false);
        qvrtest::PlaybackTest::TearDown();
    }
};

template <typename Done>
bool Within(int ms, Done done) {
    for (int k = 0; k < ms; ++k) {
        if (done()) return true;
        qvr::SleepMs(1);
    }
    return done();
}

// The second thread waits inside command 21 when the main thread closes the
// device: the close waits for it to leave, and both return.
TEST_P(SecondHostThread, CloseWaitsForADevicePauseInside) {
    const MainCase& c = GetParam();
    qvr::VirtualDeviceConfigure({0xFFF, true, 1});
    script.data = qvrtest::SilentLayer2Stream(400);
    UseScript();
    qvr::AudioResetStream(0);
    ASSERT_EQ(qvr::AudioInitialise(0), 1);
    ASSERT_EQ(qvr::AudioPlay(), 1);
    qvr::WaveOutHandle device = Decoder.shared.control.WaveOut.load();
    qvr::WaveOutTestHoldPause(true);
    std::thread ui([] { qvr::AudioControl(QVR_CMD_DEVICE_PAUSE, 0); });
    ASSERT_TRUE(Within(20000, [&] { return qvr::WaveOutTestCallers(device, true) == 1; }))
        << c.name << ": the second thread never waited inside";
    std::promise<void> stepped;
    std::future<void> step_done = stepped.get_future();
    std::thread main_thread([&] {
        c.step();
        stepped.set_value();
    });
    const bool waited = Within(20000, [&] { return Decoder.play.DeviceClosing.load() != 0; });
    EXPECT_TRUE(waited) << c.name << ": the device was closed under the second thread";
    qvr::WaveOutTestHoldPause(false);  // the device answers the pause; the close goes on
    const bool done = step_done.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    if (!done) {
        main_thread.detach();
        ui.detach();
        FAIL() << c.name << ": the main thread hung";
    }
    main_thread.join();
    ui.join();
    EXPECT_EQ(Decoder.play.DeviceCallers.load(), 0) << c.name;
    // A step that opens another device may be given the old one's address: only a device gone can be asked.
    if (Decoder.shared.control.WaveOut.load() != device) {
        EXPECT_EQ(qvr::WaveOutTestCallers(device), 0) << c.name << ": the old device is closed";
    }
    qvr::AudioStop();
}

INSTANTIATE_TEST_SUITE_P(
    Steps, SecondHostThread,
    ::testing::Values(MainCase{"stop", [] { qvr::AudioStop(); }}, MainCase{"pause", [] { qvr::AudioPause(1); }},
                      MainCase{"mixed to one channel", [] { qvr::AudioSetChannelMode(QVR_CHANNEL_MIX); }},
                      MainCase{"half rate", [] { qvr::AudioSetRateMode(QVR_RATE_HALF); }},
                      MainCase{"close", [] { qvr::AudioClose(); }}),
    qvrtest::NameField());

// A second thread pausing and restarting without pause while the main thread
// plays, stops and changes modes: nothing hangs, every call returns. Run
// under TSan in CI, which sees any access to a device after it is gone.
TEST_F(SecondHostThread, PauseAndRestartBesideModeChangesNeverHang) {
    qvr::VirtualDeviceConfigure({0xFFF, true, 1});
    script.data = qvrtest::SilentLayer2Stream(2000);
    UseScript();
    qvr::AudioResetStream(0);
    ASSERT_EQ(qvr::AudioInitialise(0), 1);
    ASSERT_EQ(qvr::AudioPlay(), 1);
    std::atomic<bool> stop{false};
    std::atomic<int> pairs{0};
    std::thread ui([&] {
        while (!stop) {
            qvr::AudioControl(QVR_CMD_DEVICE_PAUSE, 0);
            qvr::AudioControl(QVR_CMD_DEVICE_RESTART, 0);
            ++pairs;
        }
    });
    for (int i = 0; i < 120; ++i) {
        switch (i % 6) {
            case 0: qvr::AudioStop(); break;
            case 1: qvr::AudioPlay(); break;
            case 2: qvr::AudioSetChannelMode(i % 4); break;
            case 3: qvr::AudioSetRateMode(i % 3 - 1); break;
            case 4: qvr::AudioPause(1); break;
            case 5: qvr::AudioPause(0); break;
        }
    }
    stop = true;
    ui.join();
    EXPECT_GT(pairs.load(), 0);
    qvr::AudioClose();
    EXPECT_EQ(qvrtest::PlaybackInvariantViolation(), "");
}

}  // namespace
