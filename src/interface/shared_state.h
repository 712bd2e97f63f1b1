// SPDX-License-Identifier: MIT
// The fields of DecoderState that several subsystems share (flags the host
// threads, the worker and the callbacks all touch are atomics), and the
// handles created at load.
#pragma once

#include <atomic>
#include <cstdint>

#include "synthesis/pcm_output.h"

namespace qvr {

struct PlatformEvent;
struct PlatformLock;
struct PlatformThread;
struct WaveDevice;

using DecodeRoutineFn = int (*)();

struct SharedState {
    std::atomic<uint8_t> PlaybackReady{0};
    std::atomic<uint8_t> StopRequested{0};
    std::atomic<uint8_t> WorkerBusy{0};
    std::atomic<uint8_t> BufferInDecode{0};
    std::atomic<int32_t> EndOfData{0};
    std::atomic<int32_t> QueueLow{0};
    std::atomic<WaveDevice*> WaveOut{nullptr};
    std::atomic<int32_t> PlayedBytes{0};
    std::atomic<int32_t> TargetQueueDepth{10};
    std::atomic<int32_t> FramesPerBuffer{1};
    PcmOutput pcm;
    OutputRouting routing;
    int32_t RateMode = 0;
    int32_t ActiveRateMode = 0;
    DecodeRoutineFn DecodeRoutine = nullptr;
    std::atomic<int32_t> CaptureFile{-1};
    std::atomic<int32_t> EchoReadBlock{0};
    std::atomic<int32_t> EchoWriteBlock{0};
    int32_t StreamOpened = 1;
    int32_t SystemStreamMode = 1;
    int32_t StreamHandle = -1;
    static constexpr int kStreamNameSize = 4096;  // names up to 4095 bytes
    char StreamName[kStreamNameSize] = {};
    std::atomic<int32_t> Paused{0};
    std::atomic<uint32_t> DiscardThreshold{4096};
    std::atomic<int32_t> ReadTiming{0};
    std::atomic<int32_t> ReadTimeMs{0};
    bool SynthesisChosen = false;  // the synthesis form is fixed by the first stream entry point

    // Load and unload (library load).
    int32_t AttachCount = 0;
    PlatformEvent* WorkerWakeEvent = nullptr;
    PlatformThread* WorkerThread = nullptr;
    uint32_t WorkerThreadId = 0;
    PlatformEvent* ReadGateEvent = nullptr;
    PlatformLock* RingLock = nullptr;
    uintptr_t HostModule = 0;
    std::atomic<uint8_t> WorkerExit{0};  // asks the worker to end at unload
};

}  // namespace qvr
