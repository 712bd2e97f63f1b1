// SPDX-License-Identifier: MIT
// The playback worker: takes buffers from the ring, fills them through the
// decode routine, writes them to the device and adapts the queue depth; and
// starting, stopping and quiescing the circulation.
#include <atomic>

#include "interface/decoder_state.h"
#include "platform/stream_lib.h"
#include "platform/system.h"
#include "playback/playback.h"
#include "playback/playback_internal.h"

namespace qvr {
namespace {

// The snapshot may be reading this buffer's PCM: wait until it lets go. A
// pin the worker waits on reads 2, so a test can see the worker held there.
void WorkerWaitForSnapshot(int i) {
    std::atomic<uint8_t>& pin = Decoder.play.SnapshotPin[i];
    uint8_t pinned = 1;
    pin.compare_exchange_strong(pinned, 2);
    while (pin.load()) SleepMs(0);
}

void WorkerHandleBuffer(int i) {
    SharedState& s = Decoder.shared;
    PlaybackState& p = Decoder.play;
    WaveHeader* h = p.WaveHeaders[i];
    if (s.control.EndOfData) {
        BufferPlaceSet(i, kBufferRetired);
        WorkerDepthControl();
        return;
    }
    // Nothing is decoded for a closed device.
    if (!s.control.WaveOut.load()) {
        BufferPlaceSet(i, kBufferFree);
        return;
    }
    if (StreamLib().IsBusy()) {
        BufferPlaceSet(i, kBufferStreamLib);
        BufferToStreamLib(i);
        SleepMs(0);
        return;
    }
    WorkerWaitForSnapshot(i);
    s.control.BufferInDecode = 1;
    uint32_t bytes = 0;
    const int r = BufferFill(i, bytes);
    PlayingHeaderPublish();
    if (!r && bytes == 0) {
        BufferPlaceSet(i, kBufferRetired);
        return;
    }
    if (s.control.StopRequested) {
        s.control.BufferInDecode = 0;
        BufferPlaceSet(i, kBufferFree);
        return;
    }
    BufferQueued(i);
    const uint32_t written = h->dwBufferLength;
    if (BufferWrite(h) != MMSYSERR_NOERROR) {
        BufferRefused(i);
    } else {
        ChainCountWritten(s.control.WaveOut.load(), written);
        if (p.WarmupCount < s.settings.TargetQueueDepth) p.WarmupCount += 1;
    }
    s.control.BufferInDecode = 0;
    WorkerDepthControl();
}

// Handles ring entries until the ring is empty, the device queue is deep
// enough or the stop flag is seen. The busy flag is raised before the stop
// flag is read, so a host that raised the stop flag and then saw busy clear
// knows that the worker touches nothing until the flag is cleared.
void WorkerRun() {
    SharedState& s = Decoder.shared;
    s.worker.WorkerBusy = 1;
    while (!s.control.StopRequested && !s.load.WorkerExit) {
        const int i = RingTake();
        if (i < 0) break;
        WorkerHandleBuffer(i);
    }
    s.worker.WorkerBusy = 0;
}

void PlaybackAtExit() { PlaybackShutdown(); }

// Playback ends before the process's static objects go, the stream
// library's among them: handlers registered after them run before them.
void PlaybackExitHookInstall() {
    static std::atomic<bool> installed{false};
    if (!installed.exchange(true)) AtProcessExit(PlaybackAtExit);
}

}  // namespace

void WorkerDepthControl() {
    SharedState& s = Decoder.shared;
    PlaybackState& p = Decoder.play;
    const int32_t target = s.settings.TargetQueueDepth;
    const int32_t queued = p.QueuedCount;
    if (p.WarmupCount >= target && queued < target / 2) {
        if (p.QueueLimit + 2 <= kMaxQueueLimit) p.QueueLimit += 2;
        s.worker.QueueLow = 1;
    }
    if (queued > p.QueueLimit / 2) {
        s.worker.QueueLow = 0;
        SleepMs(0);
    }
}

uint32_t PlaybackWorker(void*) {
    SharedState& s = Decoder.shared;
    for (;;) {
        s.worker.WorkerBusy = 0;
        s.worker.QueueLow = 0;
        if (s.load.WorkerExit || !s.load.WorkerWakeEvent) return 0;
        EventWait(s.load.WorkerWakeEvent, WAIT_INFINITE);
        if (s.load.WorkerExit) return 0;
        WorkerRun();
    }
}

void WorkerQuiesce() {
    SharedState& s = Decoder.shared;
    if (s.load.WorkerWakeEvent) EventReset(s.load.WorkerWakeEvent);
    while (s.worker.WorkerBusy) SleepMs(1);
}

int BufferFill(int i, uint32_t& bytes) {
    SharedState& s = Decoder.shared;
    PlaybackState& p = Decoder.play;
    WaveHeader* h = p.WaveHeaders[i];
    const int r = DecodeIntoBuffer(p.PcmArea[i]);
    bytes = uint32_t(2 * Decoder.shared.pcm.PcmWritePosition);
    h->dwBufferLength = bytes;
    h->dwFlags = WHDR_PREPARED;
    p.Length[i] = bytes;
    if (!r) {
        s.control.EndOfData = 1;
        if (bytes == 0) s.control.BufferInDecode = 0;
    }
    return r;
}

int DeviceOpenPrepared(uint8_t was_stopped) {
    SharedState& s = Decoder.shared;
    if (!DeviceOpen()) {
        s.control.StopRequested = was_stopped;
        return 0;
    }
    if (!HeadersPrepare()) {
        DeviceClose();
        s.control.WaveOut = nullptr;
        s.control.StopRequested = was_stopped;
        return 0;
    }
    return 1;
}

int PlaybackStart() {
    SharedState& s = Decoder.shared;
    if (!s.control.PlaybackReady) return 0;
    // Already playing: a second device would orphan the first with our buffers on it.
    if (s.control.WaveOut.load()) return 1;
    PlaybackExitHookInstall();
    const uint8_t was_stopped = s.control.StopRequested;
    s.control.StopRequested = 1;
    WorkerQuiesce();
    StreamLib().SetState(QVRSYS_STATE_PLAYING);
    if (!DeviceOpenPrepared(was_stopped)) return 0;
    Decoder.play.ShuttingDown = 0;
    PlayingHeaderPublish();
    s.control.StopRequested = 0;
    StreamLib().SetState(QVRSYS_STATE_PLAYING);
    s.control.PlayedBytes = 0;
    BuffersHandOut();
    return 1;
}

void PlaybackStop() {
    SharedState& s = Decoder.shared;
    WaveOutHandle device = s.control.WaveOut.load();
    if (!s.control.PlaybackReady || !device) return;
    s.control.StopRequested = 1;
    WorkerQuiesce();
    WaveOutReset(device);  // every queued buffer comes back now, and is dropped
    HeadersUnprepare();
    DeviceClose();
    s.control.WaveOut = nullptr;
}

void PlaybackShutdown() {
    SharedState& s = Decoder.shared;
    PlaybackState& p = Decoder.play;
    p.ShuttingDown = 1;
    s.control.StopRequested = 1;
    WorkerQuiesce();
    if (WaveOutHandle device = s.control.WaveOut.load()) {
        WaveOutReset(device);
        HeadersUnprepare();
        DeviceClose();
        s.control.WaveOut = nullptr;
    }
    while (p.CallbacksInside.load()) SleepMs(1);
    // The library may be unloaded next: the stream library must be done with
    // the callbacks it holds. One that never calls back is given 200 ms.
    for (int ms = 0; p.StreamLibHeld.load() > 0 && ms < 200; ++ms) SleepMs(1);
    BufferPoolFree();
    s.control.PlaybackReady = 0;
}

}  // namespace qvr
