// SPDX-License-Identifier: MIT
// Playback engine operations used by the entry points.
#pragma once

#include <cstdint>

#include "platform/wave_out.h"
#include "playback/playback_state.h"
#include "qvrsys.h"

struct BenchmarkResult;  // qvraudio.h

namespace qvr {

// Wave buffers and device.
void WaveFormatSetup(int stereo, int32_t rate, int32_t size);
int BufferPoolAllocate();
int BufferPoolFree();
void BufferPoolRelease();
int DeviceOpen();
uint32_t DeviceClose();  // clears WaveOut, after host threads inside a device call have left
// Device pause or restart for a host thread (commands 21 and 22), counted so
// that a close waits for it.
void DevicePauseSet(bool pause);
int DeviceCheck();
int DeviceSupportsRate(int32_t rate);
int DeviceRateChannels(int32_t rate);
int HeadersPrepare();
int HeadersUnprepare();
uint32_t BufferWrite(WaveHeader* header);
// Opens the device and prepares the headers; on failure closes what it
// opened and puts the stop flag back to was_stopped.
int DeviceOpenPrepared(uint8_t was_stopped);
// Fills buffer i through the decode routine and sets its header's length and
// flags; bytes receives the length. A fill that ends the data flags it.
int BufferFill(int i, uint32_t& bytes);
// Sets length and flags of every buffer the device does not hold (restart, flush).
void BuffersRearm();
// Index 0..39 of one of the pool's headers, -1 for any other address.
int BufferIndexOf(const void* header);

// Gapless playback (chain.cpp).
// The host's side: the trim of the stream decoding (from the worker's next
// pass), the stream to go on with, and the joins made.
int ChainSetTrim(int64_t skip, int64_t keep);
int ChainQueueNext(const char* name, int gapless);
int32_t ChainJoins(int64_t* join_ms);
// A new stream or initialisation: no trim, nothing queued.
void ChainReset();
// The worker's side: trims what a decode step wrote to pcm[from, *end) (and
// to wide, when not null, at the same indices) and returns false once the
// stream's kept samples are all out.
bool ChainTrim(int16_t* pcm, float* wide, int32_t from, int32_t* end);
// Goes on with the queued stream, in the same output format; false when
// there is none or it cannot follow.
bool ChainNext(int32_t written_in_buffer);
// Counts the frames of a buffer written to the device.
void ChainCountWritten(const void* device, uint32_t bytes);

// Worker and circulation.
void WorkerQuiesce();
int PlaybackStart();
void PlaybackStop();
// wide: floats beside the samples (a conversion's wide output), or null.
int DecodeIntoBuffer(int16_t* pcm, float* wide = nullptr);
// Back to the start of the PCM area: nothing written since the last buffer counts.
void PcmOutputRewind();
uint32_t PlaybackWorker(void* parameter);
void QVRSYS_CALL StreamBufferCallback(void* buffer);
void QVR_STDCALL WaveOutDone(WaveOutHandle device, uint32_t message, uintptr_t instance, uintptr_t param1,
                             uintptr_t param2);
// Gives every idle buffer to the stream library; buffers still out (with the
// stream library, in the ring, on the device) are left where they are.
void BuffersHandOut();
// AudioScheduleBuffer: queues one of the pool's idle buffers; 0 for any other.
int32_t BufferSchedule(void* buffer);
// One step of the adaptive queue depth, after a buffer was written or retired.
void WorkerDepthControl();

// Queue state to its start (part of the decoder reset).
void PlaybackQueueReset();
// At unload: stop playback and close the device, so the worker can be ended.
void PlaybackShutdown();

// Echo.
void EchoClear();
void EchoStore(const int16_t* samples, int32_t count);
void EchoMix(int16_t* samples, int32_t count);
void EchoSetDelay(int32_t passes);  // control command 23
// The echo step of one decode pass: store, then mix, while the echo is on.
void EchoPass(int16_t* samples, int32_t count);

// WAV capture and raw dumps.
// A WAV file stops growing at the last whole sample frame whose size the
// 32-bit RIFF size still describes; finishing it then reports 1, else 0.
int32_t CaptureWriteHeader(int32_t file);
void CaptureWrite(const void* data, int32_t bytes);                     // appends to CaptureFile, if one is open
int32_t CaptureWriteTo(int32_t file, const void* data, int32_t bytes);  // the bytes the file took
int32_t CaptureFinish(int32_t file);
void CaptureStart(int32_t file);  // control command 2
int32_t CaptureEnd();             // control command 3
// For tests: the file's count, as if that many PCM bytes had been written.
void CaptureTargetPreset(int32_t file, uint32_t bytes);
int32_t DumpStream(int32_t file);
int32_t DumpStreamFromSync(int32_t file);
int32_t DecodeBufferToFile(int32_t file);

// Entry points of the playback engine: 73, 66, 83.
int32_t AudioCheckDevice();
int32_t AudioGetPosition();
void AudioGetSnapshot(int32_t* pairs, int32_t count);
// For tests: called with each buffer the snapshot has pinned, before it reads
// that buffer's PCM; null for none.
using SnapshotHookFn = void (*)(int buffer);
void SnapshotHookSet(SnapshotHookFn hook);

// Monitoring and benchmark.
// Copies the current header's fields for the host (the worker, or the host
// while the worker is out).
void PlayingHeaderPublish();
// Header fields safe to read from the host: while a device is open the
// worker writes the header, so the published copy answers.
int32_t PlayingLayer();
int32_t PlayingSamplingFrequency();
int32_t PlayingMode();
int32_t PlayingSampleRate();
int32_t PlayingBitRateKbps();
int PlayingHasTwoChannels();
int32_t PlaybackFinished();
int32_t DecodeBenchmark(::BenchmarkResult* result);

}  // namespace qvr
