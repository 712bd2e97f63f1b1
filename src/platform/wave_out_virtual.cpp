// SPDX-License-Identifier: MIT
// The virtual wave device: plays bytes at the real-time pace of the format
// (or at once), counts them and, for tests, can keep a copy.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "platform/wave_out_backend.h"

namespace qvr {

namespace {

using VirtualClock = std::chrono::steady_clock;

// Beyond this the capture keeps counting but stops copying.
constexpr uint64_t kVirtualCaptureLimit = 256ull << 20;

struct VirtualGlobals {
    std::mutex mutex;
    VirtualDeviceConfig config;
    bool capture_on = false;
    std::vector<uint8_t> captured;
    uint64_t captured_total = 0;
    uint64_t consumed_since_open = 0;
};

VirtualGlobals& Virtual() {
    // Built on first use and never destroyed: a device thread may still run
    // while the process exits. The storage is the library's own, not the
    // heap's, so unloading the library leaves nothing behind.
    alignas(VirtualGlobals) static unsigned char storage[sizeof(VirtualGlobals)];
    static VirtualGlobals* globals = new (storage) VirtualGlobals;
    return *globals;
}

// Paced, the sink takes what it is given at once, as a device with a deep
// buffer does, and hears it at the format's byte rate from the moment it
// had something to play; the device thread looks at the position when
// whole buffers are heard (at most poll_ms apart) and hands them back,
// several at a time. Nothing sleeps in a write, so a reset or pause is taken at once.
struct VirtualSink {
    bool paced = true;
    uint32_t byte_rate = 0;
    uint64_t consumed = 0;    // taken since open or the last drop
    uint64_t heard_base = 0;  // heard when the clock last started
    VirtualClock::time_point started{};
    bool running = false;  // the clock runs: not paused, not starved
};

// Bytes heard by now (paced sinks only).
uint64_t VirtualHeard(const VirtualSink& sink) {
    if (!sink.running) return sink.heard_base;
    const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(VirtualClock::now() - sink.started);
    const uint64_t ahead = uint64_t(elapsed.count()) * sink.byte_rate / 1000000000u;
    return std::min(sink.consumed, sink.heard_base + ahead);
}

uint32_t VirtualDeviceCount() {
    VirtualGlobals& g = Virtual();
    std::lock_guard<std::mutex> lock(g.mutex);
    return uint32_t(std::max(g.config.device_count, 0));
}

void VirtualCaps(WaveOutCaps* caps) {
    VirtualGlobals& g = Virtual();
    std::lock_guard<std::mutex> lock(g.mutex);
    std::snprintf(caps->szPname, sizeof caps->szPname, "qvraudio virtual device");
    caps->dwFormats = g.config.formats & 0xFFFu;
}

uint32_t VirtualQuery(const WaveFormatEx& format) {
    const uint32_t bit = WaveFormatCapsBit(format);
    if (bit == 0)
        return format.nSamplesPerSec >= 8000 && format.nSamplesPerSec <= 48000 ? MMSYSERR_NOERROR : WAVERR_BADFORMAT;
    VirtualGlobals& g = Virtual();
    std::lock_guard<std::mutex> lock(g.mutex);
    return (g.config.formats & bit) ? MMSYSERR_NOERROR : WAVERR_BADFORMAT;
}

uint32_t VirtualOpen(const WaveFormatEx& format, void** sink_out, uint32_t* chunk_bytes) {
    auto* sink = new (std::nothrow) VirtualSink;
    if (!sink) return MMSYSERR_NOMEM;
    VirtualGlobals& g = Virtual();
    {
        std::lock_guard<std::mutex> lock(g.mutex);
        sink->paced = g.config.paced;
        g.consumed_since_open = 0;
    }
    sink->byte_rate = format.nAvgBytesPerSec;
    const uint32_t block = format.nBlockAlign;
    *chunk_bytes = std::max<uint32_t>(65536 / block, 1) * block;
    *sink_out = sink;
    return MMSYSERR_NOERROR;
}

void VirtualWrite(void* opaque, const uint8_t* data, uint32_t bytes) {
    auto* sink = static_cast<VirtualSink*>(opaque);
    if (sink->paced) {
        // Starved (all heard) or not started: the new bytes play from now.
        const uint64_t heard = VirtualHeard(*sink);
        if (!sink->running || heard >= sink->consumed) {
            sink->heard_base = heard;
            sink->started = VirtualClock::now();
            sink->running = true;
        }
    }
    sink->consumed += bytes;
    VirtualGlobals& g = Virtual();
    std::lock_guard<std::mutex> lock(g.mutex);
    g.consumed_since_open += bytes;
    if (!g.capture_on) return;
    g.captured_total += bytes;
    const uint64_t room = kVirtualCaptureLimit - std::min<uint64_t>(g.captured.size(), kVirtualCaptureLimit);
    const uint64_t keep = std::min<uint64_t>(room, bytes);
    g.captured.insert(g.captured.end(), data, data + keep);
}

uint64_t VirtualPlayed(void* opaque) {
    const auto* sink = static_cast<VirtualSink*>(opaque);
    return sink->paced ? VirtualHeard(*sink) : sink->consumed;
}

void VirtualDrain(void*) {}

uint64_t VirtualPause(void* opaque, bool on, uint64_t written) {
    auto* sink = static_cast<VirtualSink*>(opaque);
    if (!sink->paced) return written;
    // Paused the clock stops where it is; resumed it runs on from there.
    sink->heard_base = VirtualHeard(*sink);
    sink->running = !on && sink->heard_base < sink->consumed;
    sink->started = VirtualClock::now();
    return written;
}

void VirtualDrop(void* opaque) {
    auto* sink = static_cast<VirtualSink*>(opaque);
    sink->consumed = 0;
    sink->heard_base = 0;
    sink->running = false;
}

void VirtualClose(void* opaque) { delete static_cast<VirtualSink*>(opaque); }

// How often at most the device thread looks at a paced sink's position:
// buffers go back a few at a time, the worker fills them in one wake-up.
constexpr uint32_t kVirtualPollMs = 200;

}  // namespace

const WaveBackend kVirtualBackend = {
    "virtual",     VirtualDeviceCount, VirtualCaps,  VirtualQuery, VirtualOpen,  VirtualWrite,
    VirtualPlayed, VirtualDrain,       VirtualPause, VirtualDrop,  VirtualClose, kVirtualPollMs,
};

void VirtualDeviceSetPaced(bool paced) {
    VirtualGlobals& g = Virtual();
    std::lock_guard<std::mutex> lock(g.mutex);
    g.config.paced = paced;
}

bool VirtualDevicePositionInBytes() {
    VirtualGlobals& g = Virtual();
    std::lock_guard<std::mutex> lock(g.mutex);
    return g.config.position_in_bytes;
}

void VirtualDeviceConfigure(const VirtualDeviceConfig& config) {
    {
        VirtualGlobals& g = Virtual();
        std::lock_guard<std::mutex> lock(g.mutex);
        g.config = config;
    }
    WaveOutSelectVirtual(config.paced);
}

void VirtualDeviceCapture(bool on) {
    VirtualGlobals& g = Virtual();
    std::lock_guard<std::mutex> lock(g.mutex);
    if (on) {
        g.captured.clear();
        g.captured_total = 0;
    }
    g.capture_on = on;
}

uint64_t VirtualDeviceCaptured(uint8_t* dest, uint64_t max_bytes) {
    VirtualGlobals& g = Virtual();
    std::lock_guard<std::mutex> lock(g.mutex);
    if (dest) std::memcpy(dest, g.captured.data(), std::min<uint64_t>(max_bytes, g.captured.size()));
    return g.captured_total;
}

uint64_t VirtualDeviceConsumed() {
    VirtualGlobals& g = Virtual();
    std::lock_guard<std::mutex> lock(g.mutex);
    return g.consumed_since_open;
}

}  // namespace qvr
