// SPDX-License-Identifier: MIT
// The output format, the WAV header kept beside it, and the 40 wave buffers:
// their heap headers, static PCM areas and records.
#include <cstring>

#include "interface/decoder_state.h"
#include "platform/system.h"
#include "playback/playback.h"
#include "playback/ring_lock.h"

namespace qvr {
namespace {

// Keeps the output format in two matching forms, the device's WaveFormat and a WAV header written
// byte by byte, and ties each static PCM area to a heap header the device can queue.
// WaveFormatSetup runs before BufferPoolAllocate, which reads buffer lengths out of the header
// copies. HeadersPrepare then needs both the pool and the open device, and HeadersUnprepare must
// come before the device is closed. Header pointers, places and the ring are swapped under
// RingLock, with heap calls kept outside it.
void Put16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

void Put32(uint8_t* p, uint32_t v) {
    // Put16 drops everything above bit 15, so v needs no mask; 44100 (0xAC44) is stored as 44 AC
    // 00 00.
    Put16(p, v);
    Put16(p + 2, v >> 16);
}

uint32_t Get32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Offsets of the RIFF header fields that follow the format.
constexpr int kRiffSizeAt = 4, kChannelsAt = 22, kRateAt = 24, kByteRateAt = 28, kAlignAt = 32, kDataSizeAt = 40;

}  // namespace

void WaveFormatSetup(int stereo, int32_t rate, int32_t size) {
    PlaybackState& p = Decoder.play;
    uint8_t* t = p.WavHeaderTemplate;
    Put32(t + kDataSizeAt, uint32_t(size));
    // The RIFF size leaves out the file's first 8 bytes, so 44 - 8 = 36 header bytes are added:
    // 9216 bytes of PCM give 9252.
    Put32(t + kRiffSizeAt, uint32_t(size) + 36);
    const uint16_t channels = stereo ? 2 : 1;
    // Samples are 16-bit, two bytes per channel: stereo at 44100 gives align 4 and 176400 bytes a
    // second, mono gives 2 and 88200.
    const uint16_t align = uint16_t(2 * channels);
    const uint32_t byte_rate = uint32_t(rate) * align;
    p.WaveFormat.nSamplesPerSec = uint32_t(rate);
    p.WaveFormat.nAvgBytesPerSec = byte_rate;
    p.WaveFormat.nBlockAlign = align;
    p.WaveFormat.nChannels = channels;
    Put32(t + kRateAt, uint32_t(rate));
    Put32(t + kByteRateAt, byte_rate);
    Put16(t + kAlignAt, align);
    Put16(t + kChannelsAt, channels);
    Decoder.shared.control.PlayedBytes = 0;
    for (WaveBufferRecord& r : p.WaveBufferRecords) std::memcpy(r.header, t, kWavHeaderBytes);
}

int BufferPoolAllocate() {
    PlaybackState& p = Decoder.play;
    // A second initialisation takes a fresh pool; the old headers go first.
    if (p.WaveHeaders[0]) BufferPoolFree();
    Decoder.shared.control.PlayedBytes = 0;
    // Headers are gathered here first, so a failed allocation frees just those already made and
    // leaves no partial pool visible.
    WaveHeader* made[kWaveBufferCount] = {};
    for (int i = 0; i < kWaveBufferCount; ++i) {
        made[i] = static_cast<WaveHeader*>(GlobalBlockAlloc(sizeof(WaveHeader)));
        if (!made[i]) {
            for (int j = 0; j < i; ++j) GlobalBlockFree(made[j]);
            return 0;
        }
        WaveBufferRecord& r = p.WaveBufferRecords[i];
        r.pcm = p.PcmArea[i];
        made[i]->lpData = reinterpret_cast<char*>(p.PcmArea[i]);
        made[i]->dwBufferLength = Get32(r.header + kDataSizeAt);
    }
    RingLockEnter();
    for (int i = 0; i < kWaveBufferCount; ++i) {
        p.WaveHeaders[i] = made[i];
        p.Place[i] = kBufferFree;
        p.Length[i] = made[i]->dwBufferLength;
        p.Pending[i] = 0;
    }
    RingLockLeave();
    p.ShuttingDown = 0;
    return 1;
}

int BufferPoolFree() {
    PlaybackState& p = Decoder.play;
    Decoder.shared.control.PlayedBytes = 0;
    // The pointers are taken out under the lock and freed after it, so a thread holding RingLock
    // cannot find a header that is being freed.
    WaveHeader* gone[kWaveBufferCount];
    RingLockEnter();
    for (int i = 0; i < kWaveBufferCount; ++i) {
        gone[i] = p.WaveHeaders[i];
        p.WaveHeaders[i] = nullptr;
        p.Place[i] = kBufferFree;
        p.Length[i] = 0;
        p.Pending[i] = 0;
    }
    // The ring holds the same pointers, so it is emptied in the same locked step.
    for (WaveHeader*& slot : p.FreeBufferRing) slot = nullptr;
    p.FreeRingHead = p.FreeRingTail = 0;
    RingLockLeave();
    for (WaveHeader* h : gone) GlobalBlockFree(h);
    return 1;
}

void BufferPoolRelease() {
    // The device has to let go of the headers before BufferPoolFree releases their memory.
    if (Decoder.shared.control.WaveOut.load()) {
        HeadersUnprepare();
        DeviceClose();
    }
    BufferPoolFree();
    Decoder.shared.control.PlaybackReady = 0;
}

int BufferIndexOf(const void* header) {
    // With no pool every slot is null, and a null argument would otherwise match index 0.
    if (!header) return -1;
    const PlaybackState& p = Decoder.play;
    for (int i = 0; i < kWaveBufferCount; ++i)
        if (p.WaveHeaders[i] == header) return i;
    return -1;
}

int HeadersPrepare() {
    PlaybackState& p = Decoder.play;
    PlaybackQueueReset();
    Decoder.shared.control.PlayedBytes = 0;
    WaveOutHandle device = Decoder.shared.control.WaveOut.load();
    for (int i = 0; i < kWaveBufferCount; ++i) {
        WaveHeader* h = p.WaveHeaders[i];
        // Without a pool this fails at the first buffer, before anything is prepared.
        if (!h) return 0;
        h->dwFlags = 0;
        h->lpNext = nullptr;
        h->reserved = 0;
        if (WaveOutPrepareHeader(device, h, sizeof(WaveHeader)) != MMSYSERR_NOERROR) {
            // Leave nothing half-prepared for the device that is about to close.
            for (int j = 0; j < i; ++j) WaveOutUnprepareHeader(device, p.WaveHeaders[j], sizeof(WaveHeader));
            return 0;
        }
        h->dwFlags = WHDR_PREPARED;
        p.Pending[i] = 1;
    }
    return 1;
}

int HeadersUnprepare() {
    PlaybackState& p = Decoder.play;
    Decoder.shared.control.PlayedBytes = 0;
    WaveOutHandle device = Decoder.shared.control.WaveOut.load();
    for (WaveHeader* h : p.WaveHeaders)
        if (h) WaveOutUnprepareHeader(device, h, sizeof(WaveHeader));
    return 1;
}

uint32_t BufferWrite(WaveHeader* header) {
    WaveOutHandle device = Decoder.shared.control.WaveOut.load();
    // No device is a failed write, not a success code the caller would trust.
    if (!device) return MMSYSERR_INVALHANDLE;
    return WaveOutWrite(device, header, sizeof(WaveHeader));
}

// BufferFill shortens a header to what was decoded, so the last buffer of a stream may be nearly
// empty; this restores the full 9216 bytes before reuse.
void BuffersRearm() {
    PlaybackState& p = Decoder.play;
    for (int i = 0; i < kWaveBufferCount; ++i) {
        WaveBufferRecord& r = p.WaveBufferRecords[i];
        Put32(r.header + kDataSizeAt, uint32_t(kWaveBufferBytes));
        WaveHeader* h = p.WaveHeaders[i];
        // A buffer still queued on the device keeps what it plays.
        if (!h || p.Place[i] == kBufferDevice) continue;
        h->dwBufferLength = kWaveBufferBytes;
        // Assigning the whole field also clears flags left from the last round, such as the done
        // flag.
        h->dwFlags = WHDR_PREPARED;
        p.Length[i] = kWaveBufferBytes;
        p.Pending[i] = 1;
    }
}

}  // namespace qvr
