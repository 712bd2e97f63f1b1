// SPDX-License-Identifier: MIT
// The playback subsystem's record in DecoderState: wave buffers and device
// format, the free-buffer ring and queue state, echo, capture, monitoring.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "platform/wave_out.h"

namespace qvr {

constexpr int kWaveBufferCount = 40;
constexpr int kWaveBufferBytes = 9216;
constexpr int kWaveBufferSamples = kWaveBufferBytes / 2;
constexpr int kWavHeaderBytes = 44;
// The RIFF size (the file less its first 8 bytes) is a 32-bit field.
constexpr uint32_t kWavMaxRiffBytes = 0xFFFFFFFFu;
constexpr int kFreeRingSlots = 128;
constexpr int kMaxQueueLimit = 40;
// The most a decode routine writes in one call (a stereo MPEG-1 Layer II or III frame).
constexpr int kMaxFrameSamples = 2304;
// Each PCM area holds a full buffer and one frame more (see DecodeIntoBuffer).
constexpr int kWaveAreaSamples = kWaveBufferSamples + kMaxFrameSamples;
constexpr int kEchoBlocks = 9;
constexpr int kEchoBlockSamples = 2304;
constexpr int kDumpBlockWords = 512;
// WAV files written at once: the capture and the files decoded to.
constexpr int kCaptureTargets = 4;
// Why a WAV file ended before the PCM did (the result of commands 3 and 13).
constexpr int32_t kCaptureCutAtLimit = 1;         // the 4 GiB a RIFF size can describe
constexpr int32_t kCaptureCutAtFormatChange = 2;  // the output's channels or rate changed

// Where a wave buffer is. Each of the 40 is in exactly one place at a time;
// a callback for a buffer that is not where the callback expects it is stale
// and ignored, so no buffer is filled while the device or the ring holds it.
enum BufferPlace : uint8_t {
    kBufferFree = 0,       // ours, idle: handed out at the next start or flush
    kBufferStreamLib = 1,  // queued with the stream library, which calls back
    kBufferRing = 2,       // in the FreeBufferRing
    kBufferWorker = 3,     // taken by the worker, being filled
    kBufferDevice = 4,     // written to the device, until WOM_DONE
    kBufferRetired = 5,    // left circulation at the end of the data
};

struct WaveBufferRecord {
    uint8_t header[kWavHeaderBytes];  // copy of WavHeaderTemplate
    int16_t* pcm;                     // the buffer's PCM area
};

// Gapless playback: the trim of the stream being decoded, in output sample
// frames, and the stream queued to follow it on the same device. The host
// sets what the lock guards; the worker takes it at its next pass.
// A lock held only for a few copies; constant-initialised, unlike std::mutex on every build.
struct ChainLock {
    std::atomic<bool> held{false};
    void lock() {
        while (held.exchange(true, std::memory_order_acquire)) {}
    }
    void unlock() { held.store(false, std::memory_order_release); }
};

struct ChainState {
    ChainLock lock;
    static constexpr int kNameSize = 4096;
    static constexpr int kQueued = 4;
    char next_name[kQueued][kNameSize] = {};  // in order; "" ends the queue
    bool next_gapless[kQueued] = {};
    std::atomic<bool> trim_pending{false};  // set under the lock, looked at without it
    int64_t trim_skip = 0, trim_keep = -1;
    // The worker's own: what is still to drop and to keep (-1 all).
    int64_t skip_left = 0, keep_left = -1;
    // Frames written to the device since its position last restarted
    // (a reset, or another device), for where a join sounds.
    uint64_t epoch_resets = 0;
    const void* epoch_device = nullptr;
    int64_t frames_written = 0;
    // Joins made, and where the newest one sounds in the device's position.
    std::atomic<int32_t> joins{0};
    std::atomic<int64_t> join_ms{-1};
    uint64_t join_resets = 0;
    const void* join_device = nullptr;
};

struct PlaybackState {
    // Output format and the WAV header kept in step with it.
    WaveFormatEx WaveFormat{1, 2, 44100, 176400, 4, 16, 0};
    uint8_t WavHeaderTemplate[kWavHeaderBytes] = {
        'R', 'I', 'F',  'F',  0, 0, 0,    0,    'W',  'A', 'V', 'E', 'f', 'm', 't', ' ', 16,  0,   0, 0, 1, 0,
        2,   0,   0x44, 0xAC, 0, 0, 0x10, 0xB1, 0x02, 0,   4,   0,   16,  0,   'd', 'a', 't', 'a', 0, 0, 0, 0};

    // The 40 wave buffers: PCM areas and records are static, headers come
    // from the heap while the pool exists. WaveHeaders changes under RingLock.
    alignas(16) int16_t PcmArea[kWaveBufferCount][kWaveAreaSamples] = {};
    WaveBufferRecord WaveBufferRecords[kWaveBufferCount] = {};
    WaveHeader* WaveHeaders[kWaveBufferCount] = {};
    std::atomic<uint8_t> Place[kWaveBufferCount] = {};        // BufferPlace, changed under RingLock
    std::atomic<uint32_t> Length[kWaveBufferCount] = {};      // dwBufferLength, for the monitors
    std::atomic<uint8_t> Pending[kWaveBufferCount] = {};      // prepared and not yet returned done
    std::atomic<uint8_t> SnapshotPin[kWaveBufferCount] = {};  // the snapshot is reading its PCM (2: the worker waits)

    // Free-buffer ring and device queue; head and tail change under RingLock.
    WaveHeader* FreeBufferRing[kFreeRingSlots] = {};
    int32_t FreeRingHead = 0;
    int32_t FreeRingTail = 0;
    std::atomic<int32_t> QueuedCount{0};
    std::atomic<int32_t> WarmupCount{0};
    std::atomic<int32_t> QueueLimit{10};

    // Echo: 9 blocks of one pass each; the lock keeps command 23 from
    // clearing blocks the worker is mixing.
    int16_t EchoRing[kEchoBlocks][kEchoBlockSamples] = {};
    std::atomic<uint8_t> EchoLock{0};
    // A block was written since the ring was last cleared (changed under
    // EchoLock): clearing a ring never written leaves its pages untouched.
    std::atomic<uint8_t> EchoRingWritten{0};

    // WAV files being written, each with its own count, found by file
    // handle: the capture (command 2) and decoding to a file (commands
    // 11-13) may run at once. A free slot has file -1.
    struct CaptureTarget {
        std::atomic<int32_t> file{-1};
        std::atomic<uint32_t> bytes{0};  // PCM bytes after the header
        // The most PCM bytes a RIFF size can describe, in whole sample
        // frames of the format the header was written with.
        std::atomic<uint32_t> limit{0};
        std::atomic<uint32_t> align{1};  // bytes of one sample frame
        std::atomic<uint8_t> cut{0};     // why PCM was left out: kCaptureCut*, 0 for none
        // Channels and rate of the header written: PCM of another format
        // ends the file, which describes one format only.
        std::atomic<uint64_t> format{0};
    };
    CaptureTarget CaptureTargets[kCaptureTargets];
    std::atomic<int32_t> CaptureWriteBusy{0};

    // The raw dumps' transfer block, so that they leave the reader's ring alone.
    uint32_t DumpBlock[kDumpBlockWords] = {};

    // Monitoring. The header of the frame decoded last, as the worker
    // publishes it for the host's queries while it plays.
    int32_t LastPositionMs = 0;
    std::atomic<int32_t> PlayingId{0};  // the header's table row: ID, or 2 for MPEG-2.5
    std::atomic<int32_t> PlayingLayer{0};
    std::atomic<int32_t> PlayingSamplingFrequency{0};
    std::atomic<int32_t> PlayingMode{0};
    std::atomic<int32_t> PlayingBitrateIndex{0};

    // Unload: callbacks arriving once it is set do nothing.
    std::atomic<uint8_t> ShuttingDown{0};
    std::atomic<int32_t> CallbacksInside{0};
    // Buffers given to the stream library and not yet called back: its
    // thread will still call into this library for each of them.
    std::atomic<int32_t> StreamLibHeld{0};

    // Host threads inside a device call of their own (device pause and
    // restart, commands 21 and 22): the device is closed only once they have
    // left. Closing is set while a close waits for them.
    std::atomic<int32_t> DeviceCallers{0};
    std::atomic<uint8_t> DeviceClosing{0};

    ChainState chain;
};

}  // namespace qvr
