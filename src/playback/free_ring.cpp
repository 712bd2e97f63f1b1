// SPDX-License-Identifier: MIT
// The FreeBufferRing and the two callbacks that feed it: buffers handed back
// by the stream library and by the device (WOM_DONE). Every buffer has one
// place; a callback for a buffer that is not where the callback says it was
// is stale and changes nothing.
#include "interface/decoder_state.h"
#include "platform/stream_lib.h"
#include "platform/system.h"
#include "playback/playback.h"
#include "playback/playback_internal.h"
#include "playback/ring_lock.h"

namespace qvr {
namespace {

constexpr int32_t kRingMask = kFreeRingSlots - 1;

// Under RingLock.
void RingPushLocked(int i) {
    PlaybackState& p = Decoder.play;
    p.FreeBufferRing[p.FreeRingHead] = p.WaveHeaders[i];
    p.FreeRingHead = (p.FreeRingHead + 1) & kRingMask;
    p.Place[i] = kBufferRing;
}

void WorkerWake() {
    if (PlatformEvent* e = Decoder.shared.load.WorkerWakeEvent) EventSet(e);
}

}  // namespace

bool CallbackEnter() {
    PlaybackState& p = Decoder.play;
    p.CallbacksInside.fetch_add(1);
    if (p.ShuttingDown.load()) {
        p.CallbacksInside.fetch_sub(1);
        return false;
    }
    return true;
}

void CallbackLeave() { Decoder.play.CallbacksInside.fetch_sub(1); }

void PlaybackQueueReset() {
    PlaybackState& p = Decoder.play;
    SharedState& s = Decoder.shared;
    RingLockEnter();
    p.FreeRingHead = p.FreeRingTail = 0;
    for (WaveHeader*& slot : p.FreeBufferRing) slot = nullptr;
    int32_t on_device = 0;
    for (int i = 0; i < kWaveBufferCount; ++i) {
        if (p.Place[i] == kBufferRing) p.Place[i] = kBufferFree;
        if (p.Place[i] == kBufferDevice) ++on_device;
    }
    // Buffers the device still holds come back through WOM_DONE and are counted off then.
    p.QueuedCount = on_device;
    p.WarmupCount = 0;
    s.worker.QueueLow = 0;
    p.QueueLimit = s.settings.TargetQueueDepth.load();
    RingLockLeave();
}

uint8_t BufferPlaceSet(int i, uint8_t place) {
    PlaybackState& p = Decoder.play;
    RingLockEnter();
    const uint8_t old = p.Place[i];
    p.Place[i] = place;
    if (place == kBufferRetired || place == kBufferFree) p.Pending[i] = 0;
    RingLockLeave();
    return old;
}

int RingTake() {
    PlaybackState& p = Decoder.play;
    int taken = -1;
    RingLockEnter();
    while (p.FreeRingTail != p.FreeRingHead && p.QueuedCount < p.QueueLimit) {
        WaveHeader* h = p.FreeBufferRing[p.FreeRingTail];
        p.FreeBufferRing[p.FreeRingTail] = nullptr;
        p.FreeRingTail = (p.FreeRingTail + 1) & kRingMask;
        const int i = BufferIndexOf(h);
        if (i >= 0 && p.Place[i] == kBufferRing) {
            p.Place[i] = kBufferWorker;
            taken = i;
            break;
        }
    }
    RingLockLeave();
    return taken;
}

void BufferQueued(int i) {
    PlaybackState& p = Decoder.play;
    RingLockEnter();
    p.Place[i] = kBufferDevice;
    p.Pending[i] = 1;
    p.QueuedCount += 1;
    RingLockLeave();
}

void BufferRefused(int i) {
    PlaybackState& p = Decoder.play;
    RingLockEnter();
    if (p.Place[i] == kBufferDevice) {
        p.Place[i] = kBufferFree;
        p.Pending[i] = 0;
        p.QueuedCount -= 1;
    }
    RingLockLeave();
}

int32_t BufferToStreamLib(int i) {
    PlaybackState& p = Decoder.play;
    WaveHeader* h = p.WaveHeaders[i];
    p.StreamLibHeld.fetch_add(1);  // before: the callback may come at once
    int32_t r = StreamLib().QueueBuffer(StreamBufferCallback, h);
    if (!r) {
        p.StreamLibHeld.fetch_sub(1);
        // Not kept: it will never be called back.
        RingLockEnter();
        if (p.Place[i] == kBufferStreamLib) p.Place[i] = kBufferFree;
        RingLockLeave();
    }
    return r;
}

void BuffersHandOut() {
    PlaybackState& p = Decoder.play;
    for (int i = 0; i < kWaveBufferCount; ++i) {
        RingLockEnter();
        const uint8_t place = p.Place[i];
        const bool idle = p.WaveHeaders[i] && (place == kBufferFree || place == kBufferRetired);
        if (idle) p.Place[i] = kBufferStreamLib;
        RingLockLeave();
        if (idle) BufferToStreamLib(i);
    }
}

int32_t BufferSchedule(void* buffer) {
    PlaybackState& p = Decoder.play;
    RingLockEnter();
    const int i = BufferIndexOf(buffer);
    const bool idle = i >= 0 && (p.Place[i] == kBufferFree || p.Place[i] == kBufferRetired);
    if (idle) p.Place[i] = kBufferStreamLib;
    RingLockLeave();
    // Anything else (a foreign address, a buffer still out) is not queued:
    // the worker must never fill memory that is not an idle buffer of ours.
    return idle ? BufferToStreamLib(i) : 0;
}

void QVRSYS_CALL StreamBufferCallback(void* buffer) {
    PlaybackState& p = Decoder.play;
    if (!CallbackEnter()) {
        p.StreamLibHeld.fetch_sub(1);
        return;
    }
    bool wake = false;
    RingLockEnter();
    const int i = BufferIndexOf(buffer);
    if (i >= 0 && p.Place[i] == kBufferStreamLib) {
        if (Decoder.shared.control.StopRequested) {
            p.Place[i] = kBufferFree;  // dropped while stopped
        } else {
            RingPushLocked(i);
            wake = true;
        }
    }
    RingLockLeave();
    if (wake) WorkerWake();
    CallbackLeave();
    p.StreamLibHeld.fetch_sub(1);
}

void QVR_STDCALL WaveOutDone(WaveOutHandle, uint32_t message, uintptr_t, uintptr_t param1, uintptr_t) {
    if (message != WOM_DONE) return;
    if (!CallbackEnter()) return;
    PlaybackState& p = Decoder.play;
    bool wake = false;
    RingLockEnter();
    const int i = BufferIndexOf(reinterpret_cast<const void*>(param1));
    if (i >= 0 && p.Place[i] == kBufferDevice) {
        p.Pending[i] = 0;
        p.QueuedCount -= 1;
        if (Decoder.shared.control.StopRequested) {
            p.Place[i] = kBufferFree;  // dropped while stopped
        } else {
            Decoder.shared.control.PlayedBytes += int32_t(p.WaveHeaders[i]->dwBufferLength);
            RingPushLocked(i);
            wake = true;
        }
    }
    RingLockLeave();
    if (wake) WorkerWake();
    CallbackLeave();
}

}  // namespace qvr
