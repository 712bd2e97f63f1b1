// SPDX-License-Identifier: MIT
// AudioControl: the library's less common operations behind one entry point.
#include "interface/decoder_state.h"
#include "interface/entry_points.h"
#include "platform/wave_out.h"
#include "playback/playback.h"
#include "qvraudio.h"
#include "synthesis/equalizer.h"

namespace qvr {
namespace {

// The comparison is made at pointer width before narrowing, so an oversized argument lands on a
// bound instead of wrapping. With bounds 1 and 2, 0 gives 1, 7 gives 2, and 5000000000 on a 64-bit
// host also gives 2.
int32_t Clamp(intptr_t v, int32_t low, int32_t high) { return v < low ? low : v > high ? high : int32_t(v); }

// Keeps the low 32 bits without a range check, so -1 passes through as -1.
int32_t Handle(intptr_t argument) { return int32_t(argument); }

// Decoding without playback needs a chosen routine and a device that is not
// playing from the same decoder.
bool DecodeOnlyAllowed() {
    const SharedState& s = Decoder.shared;
    return s.settings.DecodeRoutine && !s.control.WaveOut.load();
}

// Decodes into the first pool buffer and returns its address, or null when decoding without
// playback is not allowed. The argument may be null; otherwise it receives the byte count, two per
// 16-bit sample, so a write position of 2304 reports 4608.
intptr_t ControlDecodeIntoBuffer(intptr_t argument) {
    SharedState& s = Decoder.shared;
    int32_t* count = reinterpret_cast<int32_t*>(argument);
    if (!DecodeOnlyAllowed()) {
        if (count) *count = 0;
        return 0;
    }
    int16_t* pcm = Decoder.play.PcmArea[0];
    // A zero result only raises EndOfData. The count and the buffer address are still handed out,
    // so the caller learns of the end through QVR_CMD_END_OF_DATA, not from a null result.
    if (!DecodeIntoBuffer(pcm, s.settings.WideOutput)) s.control.EndOfData = 1;
    if (count) *count = 2 * Decoder.shared.pcm.PcmWritePosition;
    return reinterpret_cast<intptr_t>(pcm);
}

}  // namespace

// The command decides whether the argument is a number, a handle or a pointer. Commands without a
// result and unknown commands answer 0 too, so 0 alone does not tell a failure.
intptr_t AudioControl(int32_t command, intptr_t argument) {
    SharedState& s = Decoder.shared;
    switch (command) {
        case QVR_CMD_END_OF_DATA: return s.control.EndOfData;
        case QVR_CMD_CAPTURE_START: CaptureStart(Handle(argument)); return 0;
        case QVR_CMD_CAPTURE_END: return CaptureEnd();
        case QVR_CMD_DECODE_BUFFER: return ControlDecodeIntoBuffer(argument);
        case QVR_CMD_PLAY: return s.control.PlaybackReady ? PlaybackStartAnew() : 0;
        case QVR_CMD_STOP:
            if (s.control.PlaybackReady) PlaybackStop();
            return 0;
        case QVR_CMD_DEVICE_SUPPORTS_RATE: return DeviceSupportsRate(Clamp(argument, INT32_MIN, INT32_MAX));
        case QVR_CMD_DEVICE_RATE_CHANNELS: return DeviceRateChannels(Clamp(argument, INT32_MIN, INT32_MAX));
        case QVR_CMD_DUMP_STREAM:  // the dumps read the stream the worker decodes from: not while playing
            return s.control.WaveOut.load() ? 0 : DumpStream(Handle(argument));
        case QVR_CMD_DUMP_STREAM_FROM_SYNC: return s.control.WaveOut.load() ? 0 : DumpStreamFromSync(Handle(argument));
        case QVR_CMD_CAPTURE_WRITE_HEADER: CaptureWriteHeader(Handle(argument)); return 0;
        case QVR_CMD_DECODE_BUFFER_TO_FILE: return DecodeOnlyAllowed() ? DecodeBufferToFile(Handle(argument)) : 0;
        case QVR_CMD_CAPTURE_FINISH: return CaptureFinish(Handle(argument));
        case QVR_CMD_LAYER: return PlayingLayer();
        case QVR_CMD_SAMPLING_FREQUENCY:
            // The pointer is optional: the sample rate goes through it, while the return value
            // comes from a separate query.
            if (argument) *reinterpret_cast<int32_t*>(argument) = PlayingSampleRate();
            return PlayingSamplingFrequency();
        case QVR_CMD_MODE: return PlayingMode();
        case QVR_CMD_WAVE_OUT: return reinterpret_cast<intptr_t>(s.control.WaveOut.load());
        case QVR_CMD_SNAPSHOT: AudioGetSnapshot(reinterpret_cast<int32_t*>(argument), 1); return 0;
        case QVR_CMD_BITS_PER_SAMPLE: return 16;
        case QVR_CMD_FRAMES_PER_BUFFER: s.settings.FramesPerBuffer = Clamp(argument, 1, 2); return 0;
        case QVR_CMD_DEVICE_PAUSE: DevicePauseSet(true); return 0;
        case QVR_CMD_DEVICE_RESTART: DevicePauseSet(false); return 0;
        // The lower bound is -1, not 0, so -1 reaches EchoSetDelay unchanged and anything below it
        // becomes -1.
        case QVR_CMD_ECHO: EchoSetDelay(Clamp(argument, -1, kEchoBlocks - 1)); return 0;
        case QVR_CMD_FINISHED: return PlaybackFinished();
        case QVR_CMD_BENCHMARK: return DecodeBenchmark(reinterpret_cast<::BenchmarkResult*>(argument));
        // Taken unclamped as unsigned. AudioFlush discards input until the buffered amount is no
        // more than this, so a larger value keeps more of it.
        case QVR_CMD_DISCARD_THRESHOLD: s.settings.DiscardThreshold = uint32_t(argument); return 0;
        case QVR_CMD_EQUALIZER_GET:
            if (argument) EqualizerGet(Decoder.synth.eq, reinterpret_cast<float*>(argument));
            return 0;
        case QVR_CMD_EQUALIZER_SET:
            if (argument) EqualizerSet(Decoder.synth.eq, reinterpret_cast<const float*>(argument));
            return 0;
        case QVR_CMD_QUEUE_DEPTH: s.settings.TargetQueueDepth = Clamp(argument, 1, kMaxQueueLimit); return 0;
        default: return 0;
    }
}

}  // namespace qvr
