// Playback engine operations used by the entry points.
#pragma once

#include <cstdint>

namespace qvr {

// Wave buffers and device.
void WaveFormatSetup(int stereo, int32_t rate, int32_t size);
int BufferPoolAllocate();
int BufferPoolFree();
void BufferPoolRelease();
int DeviceOpen();
uint32_t DeviceClose();
int DeviceCheck();
int DeviceSupportsRate(int32_t rate);
int DeviceRateChannels(int32_t rate);

// Worker and circulation.
void WorkerQuiesce();
int PlaybackStart();
void PlaybackStop();
int DecodeIntoBuffer(int16_t* pcm);
uint32_t PlaybackWorker(void* parameter);
void StreamBufferCallback(void* buffer);

// Queue state to its start (part of the decoder reset).
void PlaybackQueueReset();
// At unload: stop playback and close the device, so the worker can be ended.
void PlaybackShutdown();

// Echo.
void EchoClear();

}  // namespace qvr
