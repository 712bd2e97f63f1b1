// SPDX-License-Identifier: MIT
// The playback-control entry points: initialise, play, stop, pause, flush,
// halt, close, channel and rate-mode changes on the fly, volume, and the
// hooks for the host's cooperation with the worker and the stream library.
#include "bitstream/bit_reader.h"
#include "bitstream/frame_header.h"
#include "interface/decoder_state.h"
#include "interface/entry_points.h"
#include "interface/stream_lib.h"
#include "frame/decode_routines.h"
#include "platform/system.h"
#include "playback/playback.h"
#include "playback/playback_internal.h"
#include "qvraudio.h"
#include "synthesis/interpolate.h"
#include "synthesis/synth_restart.h"

namespace qvr {
namespace {

constexpr uint32_t kNoDeviceVolume = 0x80008000u;

// The device open for playback, or one opened for the call; null when none opens.
WaveOutHandle VolumeDevice(bool& temporary) {
    temporary = false;
    if (WaveOutHandle device = Decoder.shared.WaveOut.load()) return device;
    WaveOutHandle device = nullptr;
    if (!DeviceOpenHandle(&device)) return nullptr;
    temporary = true;
    return device;
}

// Closes a device that is open without a pool in use, with the worker out.
void PlaybackDeviceShut() {
    SharedState& s = Decoder.shared;
    WaveOutHandle device = s.WaveOut.load();
    if (!device) return;
    s.StopRequested = 1;
    WorkerQuiesce();
    WaveOutReset(device);
    HeadersUnprepare();
    DeviceClose();
    s.WaveOut = nullptr;
}

int32_t PlaybackRestartWith(bool set_channels, int32_t mode) {
    SharedState& s = Decoder.shared;
    const uint8_t was_stopped = s.StopRequested;
    s.StopRequested = 1;
    WorkerQuiesce();
    if (set_channels) SetOutputChannels(mode);
    InterpolationReset();
    Resets();
    SelectDecodeRoutine();
    WaveOutHandle device = s.WaveOut.load();
    const bool was_open = device != nullptr;
    if (was_open) {
        WaveOutReset(device);
        PlaybackStop();
    }
    OutputFormatChoose();
    s.PlayedBytes = 0;
    BuffersRearm();
    StreamLib().SetState(QVRSYS_STATE_PLAYING);
    s.BufferInDecode = 0;
    Decoder.shared.pcm.PcmWritePosition = 0;
    s.EndOfData = 0;
    BitReaderClearEndOfStream(Decoder.bits.reader);
    s.StopRequested = was_stopped;
    if (s.Paused) return 0;
    return was_open ? PlaybackStart() : 0;
}

}  // namespace

void PauseForget() { Decoder.shared.Paused = 0; }

int32_t PlaybackStartAnew() {
    PauseForget();
    return PlaybackStart();
}

int32_t SetOutputChannels(int32_t mode) {
    SharedState& s = Decoder.shared;
    if (mode == QVR_CHANNEL_LEFT || mode == QVR_CHANNEL_RIGHT || mode == QVR_CHANNEL_MIX) {
        s.SingleChannelOutput = 1;
        s.OutputChannel = mode;
    } else {
        s.SingleChannelOutput = 0;
        s.OutputChannel = QVR_CHANNEL_STEREO;
    }
    return mode;
}

void SelectDecodeRoutine() {
    SharedState& s = Decoder.shared;
    s.ActiveRateMode = s.RateMode;
    if (s.RateMode == QVR_RATE_FULL) {
        s.DecodeRoutine = DecodeFrameFull;
        s.ActiveRateMode = 0;
    } else {
        s.DecodeRoutine = s.ActiveRateMode != 0 ? DecodeFrameHalf : DecodeFrameInterpolated;
    }
}

void OutputFormatChoose() {
    SharedState& s = Decoder.shared;
    const int stereo = s.SingleChannelOutput ? 0 : StreamHasTwoChannels();
    int32_t rate = HeaderSampleRate(Decoder.bits.header, Decoder.bits.params);
    if (s.ActiveRateMode != 0) rate /= 2;
    WaveFormatSetup(stereo, rate, kWaveBufferBytes);
}

void PlaybackRestart() { PlaybackRestartWith(false, 0); }

int32_t PlaybackPrepare() {
    SharedState& s = Decoder.shared;
    // Initialising again while playing: the worker and the device let go of
    // the old pool before anything it decodes from is reset.
    PlaybackDeviceShut();
    PauseForget();
    InterpolationReset();
    Resets();
    SelectDecodeRoutine();
    DecoderStart();
    OutputFormatChoose();
    s.PlaybackReady = 0;
    if (!DeviceCheck()) return 0;
    if (!BufferPoolAllocate()) return 0;  // frees an earlier pool first
    s.PlaybackReady = 1;
    return 1;
}

int32_t AudioInitialise(int32_t) { return PlaybackPrepare(); }

int32_t AudioPlay() {
    SharedState& s = Decoder.shared;
    s.PlayedBytes = 0;
    if (!s.PlaybackReady) return 0;
    if (!s.WaveOut.load()) PlaybackStartAnew();
    return s.WaveOut.load() ? 1 : 0;
}

void AudioStop() {
    SharedState& s = Decoder.shared;
    if (s.PlaybackReady && s.WaveOut.load()) PlaybackStop();
}

int32_t AudioSetChannelMode(int32_t mode) {
    SharedState& s = Decoder.shared;
    if (!s.PlaybackReady) return SetOutputChannels(mode);
    if (!PlayingHasTwoChannels()) return 0;
    return PlaybackRestartWith(true, mode);
}

int32_t AudioSetRateMode(int32_t mode) {
    SharedState& s = Decoder.shared;
    s.RateMode = mode;
    if (mode == s.ActiveRateMode) return mode;
    s.ActiveRateMode = mode;
    if (!s.PlaybackReady) return mode;
    return PlaybackRestartWith(false, 0);
}

void AudioFlush() {
    SharedState& s = Decoder.shared;
    if (!s.PlaybackReady || s.Paused) return;
    s.StopRequested = 1;
    WorkerQuiesce();
    s.BufferInDecode = 0;
    Decoder.shared.pcm.PcmWritePosition = 0;
    BitReaderRestart(Decoder.bits.reader);
    SynthRestartRequest();
    Resets();
    s.EndOfData = 0;
    BitReaderClearEndOfStream(Decoder.bits.reader);
    s.PlayedBytes = 0;
    BuffersRearm();
    if (!s.StreamOpened) {
        for (;;) {
            if (StreamLib().Buffered() <= s.DiscardThreshold) break;
            BitReaderRefill(Decoder.bits.reader);
            if (Decoder.bits.reader.EndOfStream) break;
        }
    }
    if (s.WaveOut.load()) {
        StreamLib().SetState(QVRSYS_STATE_PLAYING);
        s.PlayedBytes = 0;
        // The stop flag goes down first: a stream library that calls back at
        // once would otherwise see every buffer dropped.
        s.StopRequested = 0;
        BuffersHandOut();
    }
    s.StopRequested = 0;
}

void AudioHalt() {
    SharedState& s = Decoder.shared;
    if (!s.PlaybackReady) return;
    s.StopRequested = 1;
    WorkerQuiesce();
    if (WaveOutHandle device = s.WaveOut.load()) WaveOutReset(device);
    s.StopRequested = 0;
}

int32_t AudioPause(int32_t pause) {
    SharedState& s = Decoder.shared;
    if (!s.PlaybackReady) return s.WaveOut.load() ? 1 : 0;
    s.Paused = pause;
    if (pause) {
        s.StopRequested = 1;
        if (s.WaveOut.load()) PlaybackStop();
        if (s.BufferInDecode != 1) StreamLib().SetState(QVRSYS_STATE_PAUSED);
    } else {
        StreamLib().SetState(QVRSYS_STATE_RESUMED);
        if (!s.WaveOut.load()) PlaybackStart();
        AudioFlush();
        s.StopRequested = 0;
    }
    return s.WaveOut.load() ? 1 : 0;
}

uint32_t AudioGetVolume() {
    bool temporary = false;
    WaveOutHandle device = VolumeDevice(temporary);
    if (!device) return kNoDeviceVolume;
    uint32_t volume = 0;
    WaveOutGetVolume(device, &volume);
    if (temporary) WaveOutClose(device);
    return volume;
}

uint32_t AudioSetVolume(uint32_t volume) {
    bool temporary = false;
    WaveOutHandle device = VolumeDevice(temporary);
    if (!device) return volume;
    uint32_t old = 0;
    WaveOutGetVolume(device, &old);
    WaveOutSetVolume(device, volume);
    if (temporary) WaveOutClose(device);
    return old;
}

void AudioWaitForDecoder(int32_t) {
    SharedState& s = Decoder.shared;
    if (s.QueueLow && s.ReadGateEvent) EventWait(s.ReadGateEvent, WAIT_INFINITE);
}

int32_t AudioScheduleBuffer(void* buffer) { return BufferSchedule(buffer); }

void AudioClose() {
    SharedState& s = Decoder.shared;
    if (!s.PlaybackReady) return;
    s.StopRequested = 1;
    WorkerQuiesce();
    if (WaveOutHandle device = s.WaveOut.load()) WaveOutReset(device);
    BufferPoolRelease();
    PauseForget();
    if (s.StreamOpened)
        StreamClose();
    else
        s.SystemStreamMode = 0;
    s.StopRequested = 0;
    s.WaveOut = nullptr;
}

}  // namespace qvr
