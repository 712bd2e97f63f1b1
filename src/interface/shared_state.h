// SPDX-License-Identifier: MIT
// The fields of DecoderState that several subsystems share, in records by
// the folder that writes them (scripts/owner_writes.sh keeps to the map);
// flags the host threads, the worker and the callbacks all touch are atomics.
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

// interface/: what the host has set through the commands and entry points.
struct HostSettings {
    int32_t RateMode = 0;
    int32_t ActiveRateMode = 0;
    DecodeRoutineFn DecodeRoutine = nullptr;
    bool SynthesisChosen = false;  // the synthesis form is fixed by the first stream entry point
    std::atomic<int32_t> TargetQueueDepth{10};
    std::atomic<int32_t> FramesPerBuffer{1};
    std::atomic<uint32_t> DiscardThreshold{4096};
    std::atomic<int32_t> Paused{0};
    float* WideOutput = nullptr;  // qvraudio_set_wide_output: floats beside each decode-only buffer
};

// interface/: the stream the decoder is attached to.
struct StreamAttachment {
    int32_t StreamOpened = 1;
    int32_t SystemStreamMode = 1;
    int32_t StreamHandle = -1;
    static constexpr int kStreamNameSize = 4096;  // names up to 4095 bytes
    char StreamName[kStreamNameSize] = {};
};

// interface/: the handles made at library load and the worker's end at unload.
struct LoadHandles {
    int32_t AttachCount = 0;
    PlatformEvent* WorkerWakeEvent = nullptr;
    PlatformThread* WorkerThread = nullptr;
    uint32_t WorkerThreadId = 0;
    PlatformEvent* ReadGateEvent = nullptr;
    PlatformLock* RingLock = nullptr;
    uintptr_t HostModule = 0;
    std::atomic<uint8_t> WorkerExit{0};  // asks the worker to end at unload
};

// playback/: the worker's own flags, the capture file, the echo blocks and
// the benchmark's switch for timing the reads.
struct WorkerFlags {
    std::atomic<uint8_t> WorkerBusy{0};
    std::atomic<int32_t> QueueLow{0};
    std::atomic<int32_t> CaptureFile{-1};
    std::atomic<int32_t> EchoReadBlock{0};
    std::atomic<int32_t> EchoWriteBlock{0};
    std::atomic<int32_t> ReadTiming{0};
};

// frame/: the time spent in stream reads (the decoder's byte source) while ReadTiming is on; the
// benchmark takes differences of it.
struct ReadClock {
    std::atomic<int32_t> ReadTimeMs{0};
};

// interface/ and playback/: the start and stop handshake between the host's
// playback commands and the worker, each side setting what it hands over.
struct PlaybackControl {
    std::atomic<uint8_t> PlaybackReady{0};
    std::atomic<uint8_t> StopRequested{0};
    std::atomic<uint8_t> BufferInDecode{0};
    std::atomic<int32_t> EndOfData{0};
    std::atomic<WaveDevice*> WaveOut{nullptr};
    std::atomic<int32_t> PlayedBytes{0};
};

struct SharedState {
    PlaybackControl control;  // interface/ and playback/
    WorkerFlags worker;       // playback/
    PcmOutput pcm;            // playback/ (the router advances it as a parameter)
    OutputRouting routing;    // interface/
    HostSettings settings;    // interface/
    StreamAttachment stream;  // interface/
    ReadClock reads;          // frame/
    LoadHandles load;         // interface/
};

}  // namespace qvr
