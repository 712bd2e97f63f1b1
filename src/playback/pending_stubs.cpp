// Placeholders until the playback stages land; delete each as it is written.
#include "interface/entry_points.h"
#include "playback/playback.h"

namespace qvr {
// Empty bodies with constant results that let callers link while touching no shared state.
// PlaybackStart, DeviceOpen and BufferPoolAllocate answer 0, their failure result, so nothing
// starts to play; BufferPoolFree answers 1, the result its full implementation gives even when
// there is nothing to free.
void WaveFormatSetup(int, int32_t, int32_t) {}
int BufferPoolAllocate() { return 0; }
int BufferPoolFree() { return 1; }
void BufferPoolRelease() {}
int DeviceOpen() { return 0; }
uint32_t DeviceClose() { return 0; }
int DeviceCheck() { return 0; }
int DeviceSupportsRate(int32_t) { return 0; }
int DeviceRateChannels(int32_t) { return 0; }
void WorkerQuiesce() {}
int PlaybackStart() { return 0; }
void PlaybackStop() {}
int DecodeIntoBuffer(int16_t*) { return 0; }
uint32_t PlaybackWorker(void*) { return 0; }
void StreamBufferCallback(void*) {}
void EchoClear() {}
void PlaybackQueueReset() {}
void PlaybackShutdown() {}
int32_t AudioCheckDevice() { return 0; }
int32_t AudioGetPosition() { return 0; }
void AudioGetSnapshot(int32_t*, int32_t) {}
}  // namespace qvr
