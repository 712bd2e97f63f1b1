// AudioControl: the library's less common operations behind one entry point.
#include "interface/decoder_state.h"
#include "interface/entry_points.h"
#include "platform/wave_out.h"
#include "playback/playback.h"
#include "synthesis/equalizer.h"

namespace qvr {
namespace {

int32_t Clamp(intptr_t v, int32_t low, int32_t high) {
    return v < low ? low : v > high ? high : int32_t(v);
}

int32_t Handle(intptr_t argument) { return int32_t(argument); }

// Decoding without playback needs a chosen routine and a device that is not
// playing from the same decoder.
bool DecodeOnlyAllowed() {
    const SharedState& s = Decoder.shared;
    return s.DecodeRoutine && !s.WaveOut.load();
}

intptr_t ControlDecodeIntoBuffer(intptr_t argument) {
    SharedState& s = Decoder.shared;
    int32_t* count = reinterpret_cast<int32_t*>(argument);
    if (!DecodeOnlyAllowed()) {
        if (count) *count = 0;
        return 0;
    }
    int16_t* pcm = Decoder.play.PcmArea[0];
    if (!DecodeIntoBuffer(pcm)) s.EndOfData = 1;
    if (count) *count = 2 * Decoder.shared.pcm.PcmWritePosition;
    return reinterpret_cast<intptr_t>(pcm);
}

}  // namespace

intptr_t AudioControl(int32_t command, intptr_t argument) {
    SharedState& s = Decoder.shared;
    switch (command) {
        case 1:
            return s.EndOfData;
        case 2:
            CaptureStart(Handle(argument));
            return 0;
        case 3:
            CaptureEnd();
            return 0;
        case 4:
            return ControlDecodeIntoBuffer(argument);
        case 5:
            return s.PlaybackReady ? PlaybackStartAnew() : 0;
        case 6:
            if (s.PlaybackReady) PlaybackStop();
            return 0;
        case 7:
            return DeviceSupportsRate(Clamp(argument, INT32_MIN, INT32_MAX));
        case 8:
            return DeviceRateChannels(Clamp(argument, INT32_MIN, INT32_MAX));
        case 9:  // the dumps read the stream the worker decodes from: not while playing
            return s.WaveOut.load() ? 0 : DumpStream(Handle(argument));
        case 10:
            return s.WaveOut.load() ? 0 : DumpStreamFromSync(Handle(argument));
        case 11:
            CaptureWriteHeader(Handle(argument));
            return 0;
        case 12:
            return DecodeOnlyAllowed() ? DecodeBufferToFile(Handle(argument)) : 0;
        case 13:
            CaptureFinish(Handle(argument));
            return 0;
        case 14:
            return PlayingLayer();
        case 15:
            if (argument) *reinterpret_cast<int32_t*>(argument) = PlayingSampleRate();
            return PlayingSamplingFrequency();
        case 16:
            return PlayingMode();
        case 17:
            return reinterpret_cast<intptr_t>(s.WaveOut.load());
        case 18:
            AudioGetSnapshot(reinterpret_cast<int32_t*>(argument), 1);
            return 0;
        case 19:
            return 16;
        case 20:
            s.FramesPerBuffer = Clamp(argument, 1, 2);
            return 0;
        case 21:
            if (WaveOutHandle device = s.WaveOut.load()) WaveOutPause(device);
            return 0;
        case 22:
            if (WaveOutHandle device = s.WaveOut.load()) WaveOutRestart(device);
            return 0;
        case 23:
            EchoSetDelay(Clamp(argument, -1, kEchoBlocks - 1));
            return 0;
        case 24:
            return PlaybackFinished();
        case 25:
            return DecodeBenchmark(reinterpret_cast<BenchmarkFigures*>(argument));
        case 26:
            s.DiscardThreshold = uint32_t(argument);
            return 0;
        case 27:
            if (argument) EqualizerGet(reinterpret_cast<float*>(argument));
            return 0;
        case 28:
            if (argument) EqualizerSet(reinterpret_cast<const float*>(argument));
            return 0;
        case 29:
            s.TargetQueueDepth = Clamp(argument, 1, kMaxQueueLimit);
            return 0;
        default:
            return 0;
    }
}

}  // namespace qvr
