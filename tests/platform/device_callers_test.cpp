// SPDX-License-Identifier: MIT
// A second thread inside a device call while another closes the device: the
// call returns before the device is destroyed, and a closed handle is refused.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "platform/system.h"
#include "platform/wave_out.h"
#include "support/case_names.h"
#include "wave_test_support.h"

namespace {

using namespace qvr;
using wavetest::Format;
using wavetest::Recorder;

struct InsideCase {
    const char* name;
    bool restart;  // inside WaveOutRestart of a paused device, else WaveOutPause
};

class DeviceClosedUnderACaller : public ::testing::TestWithParam<InsideCase> {
protected:
    void SetUp() override {
        VirtualDeviceConfig config;
        config.paced = false;
        VirtualDeviceConfigure(config);
    }
    void TearDown() override { WaveOutTestHoldPause(false); }
    Recorder recorder;
};

// Bounded waits, so that a fault fails instead of hanging.
bool WaitFor(int expected, WaveOutHandle device, bool waiting) {
    for (int ms = 0; ms < 20000; ++ms) {
        if (WaveOutTestCallers(device, waiting) == expected) return true;
        SleepMs(1);
    }
    return false;
}

TEST_P(DeviceClosedUnderACaller, CallerWaitingInsideReturnsBeforeTheDeviceGoes) {
    const InsideCase& c = GetParam();
    const WaveFormatEx format = Format(44100, 2);
    WaveOutHandle device = nullptr;
    ASSERT_EQ(WaveOutOpen(&device, WAVE_MAPPER, &format, Recorder::Callback, reinterpret_cast<uintptr_t>(&recorder),
                          CALLBACK_FUNCTION),
              MMSYSERR_NOERROR);
    if (c.restart) { ASSERT_EQ(WaveOutPause(device), MMSYSERR_NOERROR); }
    // The device thread leaves the request unanswered: the caller stays inside.
    WaveOutTestHoldPause(true);
    std::promise<uint32_t> answer;
    std::future<uint32_t> answered = answer.get_future();
    std::thread ui([&] { answer.set_value(c.restart ? WaveOutRestart(device) : WaveOutPause(device)); });
    ASSERT_TRUE(WaitFor(1, device, true)) << c.name << ": the second thread never waited inside";
    EXPECT_EQ(WaveOutClose(device), MMSYSERR_NOERROR) << c.name;
    const bool returned = answered.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    if (!returned) {
        ui.detach();  // left waiting on a device that is gone
        FAIL() << c.name << ": the caller inside never returned";
    }
    ui.join();
    const uint32_t result = answered.get();
    EXPECT_TRUE(result == MMSYSERR_NOERROR || result == MMSYSERR_INVALHANDLE) << c.name << ": " << result;
    EXPECT_EQ(WaveOutTestCallers(device), 0) << c.name;
    EXPECT_EQ(WaveOutPause(device), MMSYSERR_INVALHANDLE) << c.name << ": a closed handle is refused";
    EXPECT_EQ(WaveOutRestart(device), MMSYSERR_INVALHANDLE) << c.name;
    EXPECT_EQ(recorder.Count(WOM_CLOSE), 1) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Calls, DeviceClosedUnderACaller,
                         ::testing::Values(InsideCase{"pausing", false}, InsideCase{"restarting", true}),
                         qvrtest::NameField());

}  // namespace
