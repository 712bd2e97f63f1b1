// SPDX-License-Identifier: MIT
// Read-outs for the host while it plays: the device position, a snapshot of
// the samples sounding now, and whether playback has finished.
#include <cstdint>

#include "bitstream/frame_header.h"
#include "interface/decoder_state.h"
#include "platform/system.h"
#include "playback/playback.h"

namespace qvr {
namespace {

uint32_t DevicePosition(WaveOutHandle device, uint32_t format) {
    WaveTime t{format, 0};
    if (WaveOutGetPosition(device, &t, sizeof t) != MMSYSERR_NOERROR) return 0;
    if (t.wType == format) return t.value;
    // A device may answer in another form than the one asked (winmm's give
    // bytes for milliseconds): brought to it through the format it plays.
    const WaveFormatEx& f = Decoder.play.WaveFormat;
    if (f.nAvgBytesPerSec == 0 || f.nBlockAlign == 0) return 0;
    uint64_t bytes = 0;
    switch (t.wType) {
        case TIME_BYTES: bytes = t.value; break;
        case TIME_SAMPLES: bytes = uint64_t(t.value) * f.nBlockAlign; break;
        case TIME_MS: bytes = uint64_t(t.value) * f.nAvgBytesPerSec / 1000; break;
        default: return 0;
    }
    switch (format) {
        case TIME_MS: return uint32_t(bytes * 1000 / f.nAvgBytesPerSec);
        case TIME_SAMPLES: return uint32_t(bytes / f.nBlockAlign);
        default: return uint32_t(bytes);
    }
}

// Holds buffer i's PCM for the snapshot while the device has it; the worker
// waits for the pin before it fills the buffer again. 0 when it is not
// queued on the device (or empty): its PCM may be being written.
int32_t SnapshotPinFrames(int i, int32_t frame_bytes) {
    PlaybackState& p = Decoder.play;
    p.SnapshotPin[i] = 1;
    if (p.Place[i] == kBufferDevice) {
        const int32_t frames = int32_t(p.Length[i] / uint32_t(frame_bytes));
        if (frames > 0) return frames;
    }
    p.SnapshotPin[i] = 0;
    return 0;
}

void SnapshotUnpin(int i) { Decoder.play.SnapshotPin[i] = 0; }

void SnapshotZero(int32_t* pairs, int32_t from, int32_t count) {
    for (int32_t k = from; k < count; ++k) pairs[2 * k] = pairs[2 * k + 1] = 0;
}

}  // namespace

void PlayingHeaderPublish() {
    const FrameHeader& h = Decoder.bits.header;
    PlaybackState& p = Decoder.play;
    p.PlayingId = Decoder.bits.params.header_current ? h.ID : 0;
    p.PlayingLayer = h.layer;
    p.PlayingSamplingFrequency = h.sampling_frequency;
    p.PlayingMode = h.mode;
    p.PlayingBitrateIndex = h.bitrate_index;
}

namespace {

bool HeaderInWorkersHands() { return Decoder.shared.control.WaveOut.load() != nullptr; }

}  // namespace

int32_t PlayingLayer() { return HeaderInWorkersHands() ? Decoder.play.PlayingLayer.load() : Decoder.bits.header.layer; }

int32_t PlayingSamplingFrequency() {
    return HeaderInWorkersHands() ? Decoder.play.PlayingSamplingFrequency.load()
                                  : Decoder.bits.header.sampling_frequency;
}

int32_t PlayingMode() { return HeaderInWorkersHands() ? Decoder.play.PlayingMode.load() : Decoder.bits.header.mode; }

int32_t PlayingSampleRate() {
    if (!HeaderInWorkersHands()) return HeaderSampleRate();
    return HeaderSampleRateHz(Decoder.play.PlayingId, Decoder.play.PlayingSamplingFrequency);
}

int32_t PlayingBitRateKbps() {
    if (!HeaderInWorkersHands()) return HeaderBitRate();
    const PlaybackState& p = Decoder.play;
    return HeaderBitRateKbps(p.PlayingId, p.PlayingLayer, p.PlayingBitrateIndex);
}

int PlayingHasTwoChannels() { return PlayingMode() != 3 ? 1 : 0; }

int32_t AudioGetPosition() {
    WaveOutHandle device = Decoder.shared.control.WaveOut.load();
    // Milliseconds: the form a host can show without knowing the rate.
    return device ? int32_t(DevicePosition(device, TIME_MS)) : 0;
}

void AudioGetSnapshot(int32_t* pairs, int32_t count) {
    if (!pairs || count <= 0) return;
    PlaybackState& p = Decoder.play;
    WaveOutHandle device = Decoder.shared.control.WaveOut.load();
    if (!device) return SnapshotZero(pairs, 0, count);
    const bool stereo = p.WaveFormat.nChannels == 2;
    const int32_t frame_bytes = stereo ? 4 : 2;
    int b = 0;
    int32_t frames = 0;
    for (; b < kWaveBufferCount; ++b)
        if ((frames = SnapshotPinFrames(b, frame_bytes)) > 0) break;
    if (frames == 0) return SnapshotZero(pairs, 0, count);

    const int64_t pos = DevicePosition(device, TIME_SAMPLES);
    int64_t start = pos - count - Decoder.shared.control.PlayedBytes / frame_bytes;
    if (start < 0) start = -start;
    // The start can lie beyond this buffer's frames; it stays inside them.
    start %= frames;
    for (int32_t k = 0; k < count; ++k) {
        const int16_t* src = p.PcmArea[b];
        if (stereo) {
            pairs[2 * k] = src[2 * start];
            pairs[2 * k + 1] = src[2 * start + 1];
        } else {
            pairs[2 * k] = pairs[2 * k + 1] = src[start];
        }
        if (++start < frames) continue;
        start = 0;
        SnapshotUnpin(b);
        b = (b + 1) % kWaveBufferCount;
        frames = SnapshotPinFrames(b, frame_bytes);
        if (frames == 0) return SnapshotZero(pairs, k + 1, count);
    }
    SnapshotUnpin(b);
}

int32_t PlaybackFinished() {
    PlaybackState& p = Decoder.play;
    WaveOutHandle device = Decoder.shared.control.WaveOut.load();
    if (!device) return 1;
    const int32_t ms = int32_t(DevicePosition(device, TIME_MS));
    if (ms == p.LastPositionMs) return 1;  // the device has not moved since the last call
    p.LastPositionMs = ms;
    for (int i = 0; i < kWaveBufferCount; ++i) {
        if (!p.WaveHeaders[i]) return 1;
        if (p.Length[i] != 0 && p.Pending[i]) return 0;
    }
    p.LastPositionMs = 0;
    return 1;
}

}  // namespace qvr
