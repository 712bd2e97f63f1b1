// SPDX-License-Identifier: MIT
// The wave-output device layer: backend selection, the waveOut operations and
// the device thread that plays queued headers in order through the selected
// backend. Every callback runs on the device thread, never inside a caller's
// call and never under a lock the caller could hold.
#include "platform/wave_out.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <mutex>
#include <new>
#include <thread>

#include "platform/wave_out_backend.h"

namespace qvr {

namespace {

// Backend selection.

enum class WaveBackendKind { kUnchosen, kNone, kVirtual, kVirtualFast, kAlsa };

std::mutex g_select_mutex;
WaveBackendKind g_kind = WaveBackendKind::kUnchosen;
bool g_fell_back = false;
char g_backend_name[160] = "none";

// Volume of the output, not of one open handle: the engine opens the device
// briefly to set it and expects it to hold for the next playback.
std::atomic<uint32_t> g_volume{0xFFFFFFFFu};

void WaveSelectDefaultLocked() {
    if (kAlsaBackend && AlsaSelect("default")) {
        g_kind = WaveBackendKind::kAlsa;
        g_fell_back = false;
        std::snprintf(g_backend_name, sizeof g_backend_name, "alsa:default");
        return;
    }
    VirtualDeviceSetPaced(true);
    g_kind = WaveBackendKind::kVirtual;
    g_fell_back = true;
    std::snprintf(g_backend_name, sizeof g_backend_name, "virtual");
}

// The backend in use, or null for none.
const WaveBackend* WaveCurrentBackend() {
    std::lock_guard<std::mutex> lock(g_select_mutex);
    if (g_kind == WaveBackendKind::kUnchosen) WaveSelectDefaultLocked();
    switch (g_kind) {
        case WaveBackendKind::kVirtual:
        case WaveBackendKind::kVirtualFast: return &kVirtualBackend;
        case WaveBackendKind::kAlsa: return kAlsaBackend;
        default: return nullptr;
    }
}

}  // namespace

// One open device.
struct WaveDevice {
    const WaveBackend* backend = nullptr;
    void* sink = nullptr;
    WaveFormatEx format{};
    WaveOutCallback callback = nullptr;
    uintptr_t instance = 0;
    uint32_t chunk_bytes = 0;
    uint8_t* scratch = nullptr;  // volume-scaled copy of one chunk
    std::thread thread;

    std::mutex mutex;
    std::condition_variable wake;   // the device thread waits here
    std::condition_variable acked;  // callers wait here for the device thread
    // Queue in play order, linked through lpNext as a driver does.
    WaveHeader* head = nullptr;
    WaveHeader* tail = nullptr;
    uint32_t queued = 0;
    uint64_t head_start = 0;  // byte position of head's first byte
    uint64_t written = 0;     // bytes handed to the backend
    uint64_t played = 0;      // bytes heard, as the backend last said
    // Between looks the position runs on at the format's rate from the last
    // rise of played, so a host asking between looks sees it move.
    std::chrono::steady_clock::time_point rose_at{};
    uint64_t rose_to = 0;
    bool rising = false;  // played rose at the last look that changed it
    uint64_t shown = 0;   // highest position reported since open or reset
    bool pause_wanted = false;
    bool paused = false;
    uint64_t resets_asked = 0;
    uint64_t resets_done = 0;
    bool quit = false;    // closing: callers inside leave, none may wait on
    bool exited = false;  // the device thread has left its loop
    // Calls inside the device now, counted under g_devices_mutex: the device
    // is destroyed only once every other caller has left.
    int callers = 0;
    int waiting = 0;  // callers waiting for the device thread's answer
    // The device thread looks again within poll_ms and holds more than that
    // much sound: a header written now can wait for that look.
    bool polling = false;
};

namespace {

// Headers are read without a lock by monitoring code while the device marks
// them, so their flags change atomically.
void WaveHeaderFlagsSet(WaveHeader* header, uint32_t set, uint32_t clear) {
    std::atomic_ref<uint32_t> flags(header->dwFlags);
    uint32_t old = flags.load(std::memory_order_relaxed);
    while (!flags.compare_exchange_weak(old, (old & ~clear) | set, std::memory_order_acq_rel)) {}
}

uint32_t WaveHeaderFlags(const WaveHeader* header) {
    return std::atomic_ref<uint32_t>(const_cast<WaveHeader*>(header)->dwFlags).load(std::memory_order_acquire);
}

// Live handles, so a stale or foreign pointer is refused, not followed.
constexpr int kMaxOpenDevices = 16;
std::mutex g_devices_mutex;
std::condition_variable g_devices_left;  // a caller left a device
WaveDevice* g_devices[kMaxOpenDevices] = {};

// Test hook: while set, device threads leave pause and restart requests
// unanswered, so a caller stays inside waiting for them.
std::atomic<bool> g_pause_held{false};

bool WaveDeviceRegister(WaveDevice* device) {
    std::lock_guard<std::mutex> lock(g_devices_mutex);
    for (auto& slot : g_devices)
        if (!slot) {
            slot = device;
            return true;
        }
    return false;
}

void WaveDeviceUnregister(WaveDevice* device) {
    std::lock_guard<std::mutex> lock(g_devices_mutex);
    for (auto& slot : g_devices)
        if (slot == device) slot = nullptr;
}

bool WaveDeviceRegisteredLocked(const WaveDevice* device) {
    if (!device) return false;
    for (auto* slot : g_devices)
        if (slot == device) return true;
    return false;
}

// A caller's hold on a live device for the length of its call: a device
// being closed waits for it, so nothing a caller touches is destroyed under
// it. Empty for a handle that is not (or no longer) open.
class WaveDeviceUse {
public:
    explicit WaveDeviceUse(WaveDevice* device) {
        std::lock_guard<std::mutex> lock(g_devices_mutex);
        if (WaveDeviceRegisteredLocked(device)) {
            device_ = device;
            ++device->callers;
        }
    }
    ~WaveDeviceUse() {
        if (!device_) return;
        std::lock_guard<std::mutex> lock(g_devices_mutex);
        --device_->callers;
        g_devices_left.notify_all();
    }
    WaveDeviceUse(const WaveDeviceUse&) = delete;
    WaveDeviceUse& operator=(const WaveDeviceUse&) = delete;
    explicit operator bool() const { return device_ != nullptr; }
    // Unregisters the device and waits until this is its only caller; the
    // hold is then given up, so the device may be destroyed.
    void CloseAndWaitAlone() {
        std::unique_lock<std::mutex> lock(g_devices_mutex);
        for (auto& slot : g_devices)
            if (slot == device_) slot = nullptr;
        WaveDevice* device = device_;
        g_devices_left.wait(lock, [device] { return device->callers == 1; });
        device->callers = 0;
        device_ = nullptr;
    }

private:
    WaveDevice* device_ = nullptr;
};

bool WaveOnDeviceThread(const WaveDevice* device) { return device->thread.get_id() == std::this_thread::get_id(); }

void WaveNotify(WaveDevice* device, uint32_t message, uintptr_t param1) {
    if (device->callback) device->callback(device, message, device->instance, param1, 0);
}

// Copies one chunk with the volume applied; samples are 16-bit little-endian.
void WaveApplyVolume(const uint8_t* src, uint8_t* dest, uint32_t bytes, uint32_t volume, int channels) {
    const int32_t left = int32_t(volume & 0xFFFF);
    const int32_t right = int32_t(volume >> 16);
    const uint32_t samples = bytes / 2;
    for (uint32_t i = 0; i < samples; ++i) {
        int16_t s;
        std::memcpy(&s, src + 2 * i, 2);
        // Mono takes the low word, as a device without separate channels does.
        const int32_t gain = (channels == 2 && (i & 1)) ? right : left;
        const int16_t out = int16_t(int32_t(s) * gain / 0xFFFF);
        std::memcpy(dest + 2 * i, &out, 2);
    }
    if (bytes & 1) dest[bytes - 1] = src[bytes - 1];
}

// Marks and returns the headers of a detached chain, in order.
void WaveReturnChain(WaveDevice* device, WaveHeader* chain) {
    while (chain) {
        WaveHeader* next = chain->lpNext;  // read before the owner gets it back
        chain->lpNext = nullptr;
        WaveHeaderFlagsSet(chain, WHDR_DONE, WHDR_INQUEUE);
        WaveNotify(device, WOM_DONE, reinterpret_cast<uintptr_t>(chain));
        chain = next;
    }
}

// How far the position may run on past the last rise of played: beyond the
// longest wait between looks (twice the virtual device's 200 ms poll), so it
// moves until the next look, and short enough that a device that stalls
// with sound unplayed is not reported far ahead.
constexpr uint64_t kWaveRunOnUs = 500000;

// Heard headers go back together, about kWaveReturnBatchMs of them at a time,
// so the worker refills them in one wake-up; at once while paused or when
// nothing is left to write.
constexpr uint32_t kWaveReturnBatchMs = 200;

bool WaveReturnDue(const WaveDevice* device) {
    if (device->paused) return true;
    if (device->played - device->head_start >= uint64_t(kWaveReturnBatchMs) * device->format.nAvgBytesPerSec / 1000)
        return true;
    uint64_t end = device->head_start;
    for (const WaveHeader* h = device->head; h; h = h->lpNext) end += h->dwBufferLength;
    return device->written >= end;
}

// Where the device thread looks next while the backend plays out what it
// holds: the end of the first header that ends poll_ms or half of what is
// held from now, whichever is sooner (or the end of all). Each look hands
// back whole headers, and the writer can top up while half is still held.
uint64_t WaveNextLook(const WaveDevice* device, uint32_t poll_ms) {
    const uint64_t ahead = std::min<uint64_t>(uint64_t(poll_ms) * device->format.nAvgBytesPerSec / 1000,
                                              (device->written - device->played) / 2);
    uint64_t end = device->head_start;
    for (const WaveHeader* h = device->head; h; h = h->lpNext) {
        end += h->dwBufferLength;
        if (end >= device->played + ahead) break;
    }
    return std::min(end, device->written);
}

// Until the byte at position look is heard, a millisecond over so that it
// is heard when the thread looks; a clock that stalls is looked at again
// within two polls.
std::chrono::microseconds WaveTimeUntil(const WaveDevice* device, uint64_t look, uint32_t poll_ms) {
    const uint64_t bytes = look > device->played ? look - device->played : 0;
    const uint64_t us = bytes * 1000000u / device->format.nAvgBytesPerSec + 1000;
    return std::chrono::microseconds(std::min<uint64_t>(us, 2000ull * poll_ms));
}

void WaveDeviceThread(WaveDevice* device) {
    const WaveBackend& backend = *device->backend;
    WaveNotify(device, WOM_OPEN, 0);
    std::unique_lock<std::mutex> lock(device->mutex);
    for (;;) {
        if (device->resets_asked != device->resets_done) {
            backend.drop(device->sink);
            WaveHeader* chain = device->head;
            device->head = device->tail = nullptr;
            device->queued = 0;
            device->head_start = device->written = device->played = 0;
            device->rising = false;
            device->shown = 0;
            lock.unlock();
            WaveReturnChain(device, chain);
            lock.lock();
            device->resets_done = device->resets_asked;
            device->acked.notify_all();
            continue;
        }
        if (device->quit) break;
        if (device->pause_wanted != device->paused && !g_pause_held.load()) {
            device->written = backend.pause(device->sink, device->pause_wanted, device->written);
            device->played = std::min(device->played, device->written);
            device->shown = std::min(device->shown, device->written);
            device->rising = false;
            device->paused = device->pause_wanted;
            device->acked.notify_all();
            continue;
        }

        const uint64_t heard = backend.played(device->sink);
        if (heard > device->played) {
            device->played = std::min(heard, device->written);
            device->rose_to = device->played;
            device->rose_at = std::chrono::steady_clock::now();
            device->rising = true;
        }
        // Starved: the position waits for the next rise, not running ahead
        // over what is written later.
        if (device->played >= device->written) device->rising = false;
        WaveHeader* front = device->head;
        if (front && device->head_start + front->dwBufferLength <= device->played && WaveReturnDue(device)) {
            // Every heard header goes back in this one pass.
            WaveHeader* last = nullptr;
            for (WaveHeader* h = front; h && device->head_start + h->dwBufferLength <= device->played; h = h->lpNext) {
                device->head_start += h->dwBufferLength;
                --device->queued;
                last = h;
            }
            device->head = last->lpNext;
            if (!device->head) device->tail = nullptr;
            last->lpNext = nullptr;
            lock.unlock();
            WaveReturnChain(device, front);
            lock.lock();
            continue;
        }

        // The header that holds the next byte to write.
        WaveHeader* current = device->head;
        uint64_t start = device->head_start;
        while (current && start + current->dwBufferLength <= device->written) {
            start += current->dwBufferLength;
            current = current->lpNext;
        }
        if (current && !device->paused) {
            const uint64_t offset = device->written - start;
            const uint32_t bytes = uint32_t(std::min<uint64_t>(device->chunk_bytes, current->dwBufferLength - offset));
            const uint8_t* data = reinterpret_cast<const uint8_t*>(current->lpData) + offset;
            const uint64_t resets = device->resets_asked;
            lock.unlock();
            // The header stays queued, so its data stays valid while unlocked:
            // a reset waits for this write to come back.
            const uint32_t volume = g_volume.load(std::memory_order_relaxed);
            if (volume != 0xFFFFFFFFu) {
                WaveApplyVolume(data, device->scratch, bytes, volume, device->format.nChannels);
                data = device->scratch;
            }
            backend.write(device->sink, data, bytes);
            lock.lock();
            if (device->resets_asked == resets) device->written += bytes;
            continue;
        }

        if (!device->paused && device->played < device->written && backend.poll_ms) {
            backend.drain(device->sink);
            const uint64_t look = WaveNextLook(device, backend.poll_ms);
            device->polling = look < device->written;
            device->wake.wait_for(lock, WaveTimeUntil(device, look, backend.poll_ms));
            device->polling = false;
        } else {
            device->wake.wait(lock);
        }
    }
    device->exited = true;
    device->acked.notify_all();
    lock.unlock();
    WaveNotify(device, WOM_CLOSE, 0);
}

void WaveDeviceFree(WaveDevice* device) {
    delete[] device->scratch;
    delete device;
}

}  // namespace

bool WaveFormatWellFormed(const WaveFormatEx& f) {
    if (f.wFormatTag != 1 || f.wBitsPerSample != 16) return false;
    if (f.nChannels != 1 && f.nChannels != 2) return false;
    if (f.nBlockAlign != 2 * f.nChannels) return false;
    if (f.nSamplesPerSec == 0 || f.nAvgBytesPerSec != f.nSamplesPerSec * f.nBlockAlign) return false;
    return true;
}

uint32_t WaveFormatCapsBit(const WaveFormatEx& f) {
    const bool stereo = f.nChannels == 2;
    switch (f.nSamplesPerSec) {
        case 11025: return stereo ? WAVE_FORMAT_1S16 : WAVE_FORMAT_1M16;
        case 22050: return stereo ? WAVE_FORMAT_2S16 : WAVE_FORMAT_2M16;
        case 44100: return stereo ? WAVE_FORMAT_4S16 : WAVE_FORMAT_4M16;
        default: return 0;
    }
}

uint32_t WaveOutOpen(WaveOutHandle* device_out, uint32_t device_id, const WaveFormatEx* format,
                     WaveOutCallback callback, uintptr_t instance, uint32_t flags) {
    const WaveBackend* backend = WaveCurrentBackend();
    const uint32_t count = backend ? backend->device_count() : 0;
    if (count == 0) return MMSYSERR_NODRIVER;
    if (device_id != WAVE_MAPPER && device_id >= count) return MMSYSERR_BADDEVICEID;
    if (!format) return MMSYSERR_INVALPARAM;
    if (!WaveFormatWellFormed(*format)) return WAVERR_BADFORMAT;
    const uint32_t answer = backend->query(*format);
    if (flags & WAVE_FORMAT_QUERY) return answer;
    if (answer != MMSYSERR_NOERROR) return answer;
    const uint32_t callback_kind = flags & 0x00070000u;
    if (callback_kind == CALLBACK_FUNCTION) {
        if (!callback) return MMSYSERR_INVALPARAM;
    } else if (callback_kind != 0) {
        return MMSYSERR_INVALPARAM;  // only function callbacks are delivered
    } else {
        callback = nullptr;
    }
    if (!device_out) return MMSYSERR_INVALPARAM;

    auto* device = new (std::nothrow) WaveDevice;
    if (!device) return MMSYSERR_NOMEM;
    device->backend = backend;
    device->format = *format;
    device->callback = callback;
    device->instance = instance;
    uint32_t result = backend->open(*format, &device->sink, &device->chunk_bytes);
    if (result != MMSYSERR_NOERROR) {
        WaveDeviceFree(device);
        return result;
    }
    device->scratch = new (std::nothrow) uint8_t[device->chunk_bytes];
    if (!device->scratch || !WaveDeviceRegister(device)) {
        backend->close(device->sink);
        WaveDeviceFree(device);
        return MMSYSERR_NOMEM;
    }
    try {
        device->thread = std::thread(WaveDeviceThread, device);
    } catch (...) {
        WaveDeviceUnregister(device);
        backend->close(device->sink);
        WaveDeviceFree(device);
        return MMSYSERR_NOMEM;
    }
    *device_out = device;
    return MMSYSERR_NOERROR;
}

uint32_t WaveOutClose(WaveOutHandle device) {
    WaveDeviceUse use(device);
    if (!use) return MMSYSERR_INVALHANDLE;
    if (WaveOnDeviceThread(device)) return MMSYSERR_ERROR;  // cannot join itself
    {
        std::lock_guard<std::mutex> lock(device->mutex);
        if (device->queued > 0) return WAVERR_STILLPLAYING;
        if (device->quit) return MMSYSERR_INVALHANDLE;  // closed by another caller
        device->quit = true;
        device->wake.notify_all();
        device->acked.notify_all();  // a caller waiting for the device thread leaves
    }
    use.CloseAndWaitAlone();
    device->thread.join();  // after this no callback runs
    device->backend->close(device->sink);
    WaveDeviceFree(device);
    return MMSYSERR_NOERROR;
}

uint32_t WaveOutPrepareHeader(WaveOutHandle device, WaveHeader* header, uint32_t) {
    WaveDeviceUse use(device);
    if (!use) return MMSYSERR_INVALHANDLE;
    if (!header || (!header->lpData && header->dwBufferLength)) return MMSYSERR_INVALPARAM;
    if (WaveHeaderFlags(header) & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
    WaveHeaderFlagsSet(header, WHDR_PREPARED, 0);
    return MMSYSERR_NOERROR;
}

uint32_t WaveOutUnprepareHeader(WaveOutHandle device, WaveHeader* header, uint32_t) {
    WaveDeviceUse use(device);
    if (!use) return MMSYSERR_INVALHANDLE;
    if (!header) return MMSYSERR_INVALPARAM;
    if (WaveHeaderFlags(header) & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
    WaveHeaderFlagsSet(header, 0, WHDR_PREPARED);
    return MMSYSERR_NOERROR;
}

uint32_t WaveOutWrite(WaveOutHandle device, WaveHeader* header, uint32_t) {
    WaveDeviceUse use(device);
    if (!use) return MMSYSERR_INVALHANDLE;
    if (!header || (!header->lpData && header->dwBufferLength)) return MMSYSERR_INVALPARAM;
    std::unique_lock<std::mutex> lock(device->mutex);
    if (device->quit) return MMSYSERR_INVALHANDLE;  // being closed
    const uint32_t flags = WaveHeaderFlags(header);
    if (!(flags & WHDR_PREPARED)) return WAVERR_UNPREPARED;
    if (flags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
    WaveHeaderFlagsSet(header, WHDR_INQUEUE, WHDR_DONE);
    header->lpNext = nullptr;
    if (device->tail)
        device->tail->lpNext = header;
    else
        device->head = header;
    device->tail = header;
    ++device->queued;
    const bool wake = !device->polling;
    lock.unlock();
    // Woken after the unlock, the device thread does not block on the mutex.
    if (wake) device->wake.notify_all();
    return MMSYSERR_NOERROR;
}

namespace {
std::atomic<uint64_t> g_resets{0};
}  // namespace

uint64_t WaveOutResets() { return g_resets.load(); }

uint32_t WaveOutReset(WaveOutHandle device) {
    g_resets.fetch_add(1);
    WaveDeviceUse use(device);
    if (!use) return MMSYSERR_INVALHANDLE;
    if (WaveOnDeviceThread(device)) return MMSYSERR_ERROR;  // would wait for itself
    std::unique_lock<std::mutex> lock(device->mutex);
    if (device->quit) return MMSYSERR_INVALHANDLE;  // being closed
    const uint64_t ticket = ++device->resets_asked;
    device->wake.notify_all();
    ++device->waiting;
    device->acked.wait(lock, [device, ticket] { return device->resets_done >= ticket || device->exited; });
    --device->waiting;
    return MMSYSERR_NOERROR;
}

namespace {

uint32_t WavePauseSet(WaveOutHandle device, bool on) {
    WaveDeviceUse use(device);
    if (!use) return MMSYSERR_INVALHANDLE;
    std::unique_lock<std::mutex> lock(device->mutex);
    if (device->quit) return MMSYSERR_INVALHANDLE;  // being closed
    device->pause_wanted = on;
    device->wake.notify_all();
    // Once paused the position holds; waiting makes that true on return.
    if (!WaveOnDeviceThread(device)) {
        ++device->waiting;
        device->acked.wait(lock, [device] { return device->paused == device->pause_wanted || device->quit; });
        --device->waiting;
    }
    return MMSYSERR_NOERROR;
}

}  // namespace

uint32_t WaveOutPause(WaveOutHandle device) { return WavePauseSet(device, true); }
uint32_t WaveOutRestart(WaveOutHandle device) { return WavePauseSet(device, false); }

uint32_t WaveOutGetPosition(WaveOutHandle device, WaveTime* time, uint32_t size) {
    WaveDeviceUse use(device);
    if (!use) return MMSYSERR_INVALHANDLE;
    if (!time || size < sizeof(WaveTime)) return MMSYSERR_INVALPARAM;
    const WaveFormatEx& f = device->format;
    uint64_t bytes;
    {
        std::lock_guard<std::mutex> lock(device->mutex);
        bytes = device->played;
        if (device->rising && !device->paused) {
            const auto since = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() -
                                                                                     device->rose_at);
            const uint64_t us = std::min<uint64_t>(uint64_t(std::max<int64_t>(since.count(), 0)), kWaveRunOnUs);
            const uint64_t ahead = us * f.nAvgBytesPerSec / 1000000u / f.nBlockAlign * f.nBlockAlign;
            bytes = std::max(bytes, std::min(device->rose_to + ahead, device->written));
        }
        device->shown = bytes = std::max(device->shown, bytes);
    }
    const bool bytes_only = device->backend == &kVirtualBackend && VirtualDevicePositionInBytes();
    switch (bytes_only ? TIME_BYTES : time->wType) {
        case TIME_MS: time->value = uint32_t(bytes * 1000u / f.nAvgBytesPerSec); break;
        case TIME_SAMPLES: time->value = uint32_t(bytes / f.nBlockAlign); break;
        default:  // a form not offered: answer in bytes, as the driver would
            time->wType = TIME_BYTES;
            time->value = uint32_t(bytes);
            break;
    }
    return MMSYSERR_NOERROR;
}

uint32_t WaveOutGetVolume(WaveOutHandle device, uint32_t* volume) {
    WaveDeviceUse use(device);
    if (device && !use) return MMSYSERR_INVALHANDLE;
    if (!volume) return MMSYSERR_INVALPARAM;
    *volume = g_volume.load();
    return MMSYSERR_NOERROR;
}

uint32_t WaveOutSetVolume(WaveOutHandle device, uint32_t volume) {
    WaveDeviceUse use(device);
    if (device && !use) return MMSYSERR_INVALHANDLE;
    g_volume.store(volume);
    return MMSYSERR_NOERROR;
}

uint32_t WaveOutGetDevCaps(uint32_t device_id, WaveOutCaps* caps, uint32_t size) {
    const WaveBackend* backend = WaveCurrentBackend();
    const uint32_t count = backend ? backend->device_count() : 0;
    if (count == 0) return MMSYSERR_NODRIVER;
    if (device_id != WAVE_MAPPER && device_id >= count) return MMSYSERR_BADDEVICEID;
    if (!caps || size == 0) return MMSYSERR_INVALPARAM;
    WaveOutCaps full{};
    full.wChannels = 2;
    full.dwSupport = WAVECAPS_VOLUME | WAVECAPS_LRVOLUME | WAVECAPS_SAMPLEACCURATE;
    backend->caps(&full);
    std::memcpy(caps, &full, std::min<size_t>(size, sizeof full));
    return MMSYSERR_NOERROR;
}

uint32_t WaveOutGetNumDevs() {
    const WaveBackend* backend = WaveCurrentBackend();
    return backend ? backend->device_count() : 0;
}

void WaveOutTestHoldPause(bool hold) {
    g_pause_held.store(hold);
    if (hold) return;
    std::lock_guard<std::mutex> lock(g_devices_mutex);
    for (auto* device : g_devices)
        if (device) {
            // Under the device's lock, so its thread cannot miss the wake-up.
            std::lock_guard<std::mutex> device_lock(device->mutex);
            device->wake.notify_all();
        }
}

int WaveOutTestCallers(WaveOutHandle device, bool waiting) {
    std::lock_guard<std::mutex> lock(g_devices_mutex);
    if (!WaveDeviceRegisteredLocked(device)) return 0;
    if (!waiting) return device->callers;
    std::lock_guard<std::mutex> device_lock(device->mutex);
    return device->waiting;
}

int WaveOutSelect(const char* spec) {
    if (!spec) return 0;
    std::lock_guard<std::mutex> lock(g_select_mutex);
    if (std::strcmp(spec, "default") == 0) {
        WaveSelectDefaultLocked();
        return 1;
    }
    if (std::strcmp(spec, "virtual") == 0 || std::strcmp(spec, "virtual-fast") == 0) {
        const bool fast = spec[7] != '\0';
        VirtualDeviceSetPaced(!fast);
        g_kind = fast ? WaveBackendKind::kVirtualFast : WaveBackendKind::kVirtual;
        g_fell_back = false;
        std::snprintf(g_backend_name, sizeof g_backend_name, "%s", spec);
        return 1;
    }
    if (std::strcmp(spec, "none") == 0) {
        g_kind = WaveBackendKind::kNone;
        g_fell_back = false;
        std::snprintf(g_backend_name, sizeof g_backend_name, "none");
        return 1;
    }
    if (std::strncmp(spec, "alsa:", 5) == 0 && spec[5] != '\0' && kAlsaBackend) {
        if (std::strlen(spec) >= sizeof g_backend_name || !AlsaSelect(spec + 5)) return 0;
        g_kind = WaveBackendKind::kAlsa;
        g_fell_back = false;
        std::snprintf(g_backend_name, sizeof g_backend_name, "%s", spec);
        return 1;
    }
    return 0;
}

namespace {

struct DeviceList {
    char* buffer;
    int bytes;
    int needed = 0;
};

// One line, its description on one line too.
void DeviceListAdd(DeviceList& list, const char* spec, const char* description) {
    std::string line = std::string(spec) + "\t";
    for (const char* c = description; *c; ++c) line += (*c == '\n' || *c == '\t' || *c == '\r') ? ' ' : *c;
    line += "\n";
    const int at = list.needed;
    list.needed += int(line.size());
    if (!list.buffer || list.bytes <= 0 || at >= list.bytes - 1) return;
    const int take = std::min(int(line.size()), list.bytes - 1 - at);
    std::memcpy(list.buffer + at, line.data(), size_t(take));
    list.buffer[at + take] = '\0';
}

}  // namespace

int WaveOutListDevices(char* buffer, int bytes) {
    DeviceList list{buffer, bytes};
    if (buffer && bytes > 0) buffer[0] = '\0';
    DeviceListAdd(list, "default", "the system's sound device (ALSA default), else the virtual device");
    DeviceListAdd(list, "virtual", "the built-in virtual device, at the real-time pace");
    DeviceListAdd(list, "virtual-fast", "the built-in virtual device, unpaced");
    DeviceListAdd(list, "none", "no wave device");
    if (kAlsaBackend)
        AlsaListPcms(
            [](const char* name, const char* description, void* context) {
                auto& l = *static_cast<DeviceList*>(context);
                DeviceListAdd(l, ("alsa:" + std::string(name)).c_str(), description);
            },
            &list);
    return list.needed + 1;
}

const char* WaveOutBackendName() {
    WaveCurrentBackend();  // settles the default
    std::lock_guard<std::mutex> lock(g_select_mutex);
    return g_backend_name;
}

int WaveOutDefaultFellBack() {
    WaveCurrentBackend();
    std::lock_guard<std::mutex> lock(g_select_mutex);
    return g_fell_back ? 1 : 0;
}

void WaveOutSelectVirtual(bool paced) {
    std::lock_guard<std::mutex> lock(g_select_mutex);
    g_kind = paced ? WaveBackendKind::kVirtual : WaveBackendKind::kVirtualFast;
    g_fell_back = false;
    std::snprintf(g_backend_name, sizeof g_backend_name, paced ? "virtual" : "virtual-fast");
}

}  // namespace qvr
