// SPDX-License-Identifier: MIT
// The wave-output device: opening and closing it, and what the installed
// devices can play.
#include "interface/decoder_state.h"
#include "platform/system.h"
#include "playback/playback.h"
#include "playback/playback_internal.h"

namespace qvr {
namespace {

constexpr uint32_t kAny16Bit = WAVE_FORMAT_2M16 | WAVE_FORMAT_2S16 | WAVE_FORMAT_4M16 | WAVE_FORMAT_4S16;

// The first device, in index order, whose formats contain any of the bits of
// mask; its formats, or 0 when none does.
uint32_t DeviceFirstWith(uint32_t mask) {
    const uint32_t n = WaveOutGetNumDevs();
    for (uint32_t id = 0; id < n; ++id) {
        WaveOutCaps caps{};
        if (WaveOutGetDevCaps(id, &caps, sizeof caps) != MMSYSERR_NOERROR) continue;
        if (caps.dwFormats & mask) return caps.dwFormats;
    }
    return 0;
}

// The mono and stereo 16-bit formats of a rate the capability tests know.
bool DeviceRateFormats(int32_t rate, uint32_t& mono, uint32_t& stereo) {
    if (rate == 22050) {
        mono = WAVE_FORMAT_2M16;
        stereo = WAVE_FORMAT_2S16;
        return true;
    }
    if (rate == 44100) {
        mono = WAVE_FORMAT_4M16;
        stereo = WAVE_FORMAT_4S16;
        return true;
    }
    return false;
}

}  // namespace

int DeviceOpenHandle(WaveOutHandle* device) {
    const WaveFormatEx& format = Decoder.play.WaveFormat;
    WaveOutHandle h = nullptr;
    if (WaveOutOpen(&h, WAVE_MAPPER, &format, nullptr, 0, WAVE_FORMAT_QUERY) != MMSYSERR_NOERROR) return 0;
    h = nullptr;
    if (WaveOutOpen(&h, WAVE_MAPPER, &format, WaveOutDone, Decoder.shared.load.HostModule, CALLBACK_FUNCTION) !=
            MMSYSERR_NOERROR ||
        !h)
        return 0;
    *device = h;
    return 1;
}

int DeviceOpen() {
    WaveOutHandle h = nullptr;
    if (!DeviceOpenHandle(&h)) return 0;
    Decoder.shared.control.WaveOut = h;
    return 1;
}

uint32_t DeviceClose() {
    PlaybackState& p = Decoder.play;
    // The handle goes first, then the close waits for host threads that took
    // it before: a device is never closed under a caller inside it.
    WaveOutHandle h = Decoder.shared.control.WaveOut.exchange(nullptr);
    if (!h) return 0;
    if (p.DeviceCallers.load()) {
        p.DeviceClosing = 1;
        while (p.DeviceCallers.load()) SleepMs(1);
        p.DeviceClosing = 0;
    }
    return WaveOutClose(h);
}

void DevicePauseSet(bool pause) {
    PlaybackState& p = Decoder.play;
    p.DeviceCallers.fetch_add(1);
    if (WaveOutHandle device = Decoder.shared.control.WaveOut.load()) {
        if (pause)
            WaveOutPause(device);
        else
            WaveOutRestart(device);
    }
    p.DeviceCallers.fetch_sub(1);
}

int DeviceCheck() { return DeviceFirstWith(kAny16Bit) ? 1 : 0; }

int32_t AudioCheckDevice() { return DeviceCheck(); }

int DeviceSupportsRate(int32_t rate) {
    uint32_t mono = 0, stereo = 0;
    if (!DeviceRateFormats(rate, mono, stereo)) return 0;
    return DeviceFirstWith(mono | stereo) ? 1 : 0;
}

int DeviceRateChannels(int32_t rate) {
    uint32_t mono = 0, stereo = 0;
    if (!DeviceRateFormats(rate, mono, stereo)) return 0;
    const uint32_t formats = DeviceFirstWith(mono | stereo);
    if (!formats) return 0;
    return (formats & stereo) ? 2 : 1;
}

}  // namespace qvr
