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

// What AudioGetVolume answers when no device can be opened.
constexpr uint32_t kNoDeviceVolume = 0x80008000u;

// The device open for playback, or one opened for the call; null when none opens.
WaveOutHandle VolumeDevice(bool& temporary) {
    // The flag tells the caller who owns the handle: true means it must close the device after
    // use, false means playback owns it and it must stay open.
    temporary = false;
    if (WaveOutHandle device = Decoder.shared.control.WaveOut.load()) return device;
    WaveOutHandle device = nullptr;
    if (!DeviceOpenHandle(&device)) return nullptr;
    temporary = true;
    return device;
}

// Closes a device that is open without a pool in use, with the worker out.
void PlaybackDeviceShut() {
    SharedState& s = Decoder.shared;
    WaveOutHandle device = s.control.WaveOut.load();
    if (!device) return;
    // The order matters: the worker is told to stop and is out before the device is reset, and the
    // reset returns queued buffers so that their headers can be unprepared before the close.
    s.control.StopRequested = 1;
    WorkerQuiesce();
    WaveOutReset(device);
    HeadersUnprepare();
    DeviceClose();
    s.control.WaveOut = nullptr;
}

// Applies a channel or rate change on the fly: the worker is held off, decode state reset, and
// routine and format chosen again. Returns PlaybackStart's result if a device was open and no
// pause is set, otherwise 0.
int32_t PlaybackRestartWith(bool set_channels, int32_t mode) {
    SharedState& s = Decoder.shared;
    // Saved and put back at the end, so a change made while stopped does not lift the stop.
    const uint8_t was_stopped = s.control.StopRequested;
    s.control.StopRequested = 1;
    WorkerQuiesce();
    if (set_channels) SetOutputChannels(mode);
    InterpolationReset(Decoder.synth.interp);
    Resets();
    SelectDecodeRoutine();
    WaveOutHandle device = s.control.WaveOut.load();
    // Noted before PlaybackStop, because it decides at the end whether playback starts again.
    const bool was_open = device != nullptr;
    if (was_open) {
        WaveOutReset(device);
        PlaybackStop();
    }
    OutputFormatChoose();
    s.control.PlayedBytes = 0;
    BuffersRearm();
    StreamLib().SetState(QVRSYS_STATE_PLAYING);
    s.control.BufferInDecode = 0;
    PcmOutputRewind();
    s.control.EndOfData = 0;
    BitReaderClearEndOfStream(Decoder.bits.reader);
    s.control.StopRequested = was_stopped;
    if (s.settings.Paused) return 0;
    return was_open ? PlaybackStart() : 0;
}

}  // namespace

void PauseForget() { Decoder.shared.settings.Paused = 0; }

int32_t PlaybackStartAnew() {
    PauseForget();
    return PlaybackStart();
}

// Any mode other than the three single-channel ones selects stereo. The return value is the mode
// as passed, even when stereo was stored in its place.
int32_t SetOutputChannels(int32_t mode) {
    SharedState& s = Decoder.shared;
    if (mode == QVR_CHANNEL_LEFT || mode == QVR_CHANNEL_RIGHT || mode == QVR_CHANNEL_MIX) {
        s.routing.SingleChannelOutput = 1;
        s.routing.OutputChannel = mode;
    } else {
        s.routing.SingleChannelOutput = 0;
        s.routing.OutputChannel = QVR_CHANNEL_STEREO;
    }
    return mode;
}

// QVR_RATE_FULL selects the full routine and sets ActiveRateMode to 0; another mode selects half
// rate when nonzero and interpolated when zero. OutputFormatChoose relies on this: only a nonzero
// ActiveRateMode halves the output rate.
void SelectDecodeRoutine() {
    SharedState& s = Decoder.shared;
    s.settings.ActiveRateMode = s.settings.RateMode;
    if (s.settings.RateMode == QVR_RATE_FULL) {
        s.settings.DecodeRoutine = DecodeFrameFull;
        s.settings.ActiveRateMode = 0;
    } else {
        s.settings.DecodeRoutine = s.settings.ActiveRateMode != 0 ? DecodeFrameHalf : DecodeFrameInterpolated;
    }
}

// Needs a parsed header and a settled ActiveRateMode, so it runs after DecoderStart and
// SelectDecodeRoutine. At half rate, a 44100 Hz stream opens the device at 22050 Hz.
void OutputFormatChoose() {
    SharedState& s = Decoder.shared;
    const int stereo = s.routing.SingleChannelOutput ? 0 : StreamHasTwoChannels();
    int32_t rate = HeaderSampleRate(Decoder.bits.header, Decoder.bits.params);
    if (s.settings.ActiveRateMode != 0) rate /= 2;
    WaveFormatSetup(stereo, rate, kWaveBufferBytes);
}

void PlaybackRestart() { PlaybackRestartWith(false, 0); }

int32_t PlaybackPrepare() {
    SharedState& s = Decoder.shared;
    // Initialising again while playing: the worker and the device let go of
    // the old pool before anything it decodes from is reset.
    PlaybackDeviceShut();
    PauseForget();
    ChainReset();
    InterpolationReset(Decoder.synth.interp);
    Resets();
    SelectDecodeRoutine();
    DecoderStart();
    OutputFormatChoose();
    // Stays zero until the device check and the pool allocation have both succeeded, so after a
    // failure the entry points that test it do not start playback.
    s.control.PlaybackReady = 0;
    if (!DeviceCheck()) return 0;
    if (!BufferPoolAllocate()) return 0;  // frees an earlier pool first
    s.control.PlaybackReady = 1;
    return 1;
}

int32_t AudioInitialise(int32_t) { return PlaybackPrepare(); }

// Success is judged by whether a device is open afterwards. A call while already playing only
// restarts the played-byte count.
int32_t AudioPlay() {
    SharedState& s = Decoder.shared;
    s.control.PlayedBytes = 0;
    if (!s.control.PlaybackReady) return 0;
    if (!s.control.WaveOut.load()) PlaybackStartAnew();
    return s.control.WaveOut.load() ? 1 : 0;
}

void AudioStop() {
    SharedState& s = Decoder.shared;
    if (s.control.PlaybackReady && s.control.WaveOut.load()) PlaybackStop();
}

int32_t AudioSetChannelMode(int32_t mode) {
    SharedState& s = Decoder.shared;
    // Before initialisation only the routing is stored, and PlaybackPrepare picks it up later.
    // Once ready, a single-channel stream refuses the change with 0.
    if (!s.control.PlaybackReady) return SetOutputChannels(mode);
    if (!PlayingHasTwoChannels()) return 0;
    return PlaybackRestartWith(true, mode);
}

int32_t AudioSetRateMode(int32_t mode) {
    SharedState& s = Decoder.shared;
    // Stored even when no restart follows, since SelectDecodeRoutine reads RateMode the next time
    // it runs.
    s.settings.RateMode = mode;
    if (mode == s.settings.ActiveRateMode) return mode;
    s.settings.ActiveRateMode = mode;
    if (!s.control.PlaybackReady) return mode;
    return PlaybackRestartWith(false, 0);
}

void AudioFlush() {
    SharedState& s = Decoder.shared;
    if (!s.control.PlaybackReady || s.settings.Paused) return;
    s.control.StopRequested = 1;
    WorkerQuiesce();
    s.control.BufferInDecode = 0;
    PcmOutputRewind();
    BitReaderRestart(Decoder.bits.reader);
    SynthRestartRequest(Decoder.synth);
    Resets();
    s.control.EndOfData = 0;
    BitReaderClearEndOfStream(Decoder.bits.reader);
    s.control.PlayedBytes = 0;
    BuffersRearm();
    // With StreamOpened zero, as after AudioResetStream, buffered input is read and dropped down
    // to DiscardThreshold. End of stream also ends the loop, as no further refill could then lower
    // the amount.
    if (!s.stream.StreamOpened) {
        for (;;) {
            if (StreamLib().Buffered() <= s.settings.DiscardThreshold) break;
            BitReaderRefill(Decoder.bits.reader);
            if (Decoder.bits.reader.EndOfStream) break;
        }
    }
    if (s.control.WaveOut.load()) {
        StreamLib().SetState(QVRSYS_STATE_PLAYING);
        s.control.PlayedBytes = 0;
        // The stop flag goes down first: a stream library that calls back at
        // once would otherwise see every buffer dropped.
        s.control.StopRequested = 0;
        BuffersHandOut();
    }
    s.control.StopRequested = 0;
}

// The device is reset but stays open and WaveOut is kept. No buffers are handed out again here;
// AudioFlush does that.
void AudioHalt() {
    SharedState& s = Decoder.shared;
    if (!s.control.PlaybackReady) return;
    s.control.StopRequested = 1;
    WorkerQuiesce();
    if (WaveOutHandle device = s.control.WaveOut.load()) WaveOutReset(device);
    s.control.StopRequested = 0;
}

int32_t AudioPause(int32_t pause) {
    SharedState& s = Decoder.shared;
    if (!s.control.PlaybackReady) return s.control.WaveOut.load() ? 1 : 0;
    // Stored before anything else because AudioFlush returns at once while it is set: the resume
    // branch below depends on it being zero already.
    s.settings.Paused = pause;
    if (pause) {
        s.control.StopRequested = 1;
        if (s.control.WaveOut.load()) PlaybackStop();
        if (s.control.BufferInDecode != 1) StreamLib().SetState(QVRSYS_STATE_PAUSED);
    } else {
        StreamLib().SetState(QVRSYS_STATE_RESUMED);
        // PlaybackStart is called directly, as this is the resume itself and not a new start that
        // forgets a pause.
        if (!s.control.WaveOut.load()) PlaybackStart();
        AudioFlush();
        s.control.StopRequested = 0;
    }
    return s.control.WaveOut.load() ? 1 : 0;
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
    // Without a device the requested volume is returned in place of the previous one.
    if (!device) return volume;
    uint32_t old = 0;
    WaveOutGetVolume(device, &old);
    WaveOutSetVolume(device, volume);
    if (temporary) WaveOutClose(device);
    return old;
}

void AudioWaitForDecoder(int32_t) {
    SharedState& s = Decoder.shared;
    // Waits only while QueueLow is set. DecoderStreamRead lowers the gate just for the length of
    // one read, so the wait ends when that read returns.
    if (s.worker.QueueLow && s.load.ReadGateEvent) EventWait(s.load.ReadGateEvent, WAIT_INFINITE);
}

int32_t AudioScheduleBuffer(void* buffer) { return BufferSchedule(buffer); }

void AudioClose() {
    SharedState& s = Decoder.shared;
    if (!s.control.PlaybackReady) return;
    s.control.StopRequested = 1;
    WorkerQuiesce();
    // The reset makes the device give up its queued buffers before BufferPoolRelease takes the
    // pool away.
    if (WaveOutHandle device = s.control.WaveOut.load()) WaveOutReset(device);
    BufferPoolRelease();
    PauseForget();
    if (s.stream.StreamOpened)
        StreamClose();
    else
        s.stream.SystemStreamMode = 0;
    s.control.StopRequested = 0;
    s.control.WaveOut = nullptr;
}

}  // namespace qvr
