// SPDX-License-Identifier: MIT
// Filling one wave buffer: decode passes through the decode routine, the
// echo after each pass, the capture after the buffer.
#include "interface/decoder_state.h"
#include "playback/playback.h"

namespace qvr {
namespace {

// A routine may write a whole frame past this mark; the PCM area has room
// for that, so a stream that switches layers inside a pass stays inside it.
constexpr int32_t kFillMark = kWaveBufferSamples;
static_assert(kWaveAreaSamples >= kFillMark + kMaxFrameSamples);

bool RoomForFrame() { return Decoder.shared.pcm.PcmWritePosition <= kFillMark; }

}  // namespace

void PcmOutputRewind() { Decoder.shared.pcm.PcmWritePosition = 0; }

namespace {

// One call of the decode routine, its output trimmed; at the end of the
// stream (or of what it keeps) the queued stream, if any, goes on from here.
// at_pass_start: the end of the stream is looked at before the call.
bool DecodeStep(DecodeRoutineFn routine, int16_t* pcm, PcmOutput& l, bool at_pass_start) {
    const int32_t from = l.PcmWritePosition;
    bool more = !(at_pass_start && Decoder.bits.reader.EndOfStream) && routine();
    if (more) more = ChainTrim(pcm, l.WideBuffer, from, &l.PcmWritePosition);
    return more || ChainNext(l.PcmWritePosition);
}

}  // namespace

int DecodeIntoBuffer(int16_t* pcm, float* wide) {
    SharedState& s = Decoder.shared;
    PcmOutput& l = s.pcm;
    l.PcmBuffer = pcm;
    l.WideBuffer = wide;
    l.PcmWritePosition = 0;
    const DecodeRoutineFn routine = s.settings.DecodeRoutine;
    if (!routine) return 0;
    const int32_t passes_wanted = s.settings.FramesPerBuffer < 2 ? 1 : 2;
    int32_t echo_start = 0;
    int32_t passes = 0;
    int result = 1;
    while (passes < passes_wanted && result) {
        if (!RoomForFrame()) break;  // full: the buffer ends here
        if (!DecodeStep(routine, pcm, l, true)) {
            result = 0;
            break;
        }
        if (l.PcmWritePosition == 0) continue;  // frames with no PCM do not count while the buffer is empty
        // A Layer I pass is three frames: 1152 samples per channel, as one frame of Layer II or III.
        if (Decoder.bits.header.layer == 1) {
            for (int k = 0; k < 2 && result; ++k) {
                if (!RoomForFrame()) break;
                if (!DecodeStep(routine, pcm, l, false)) result = 0;
            }
        }
        EchoPass(pcm + echo_start, l.PcmWritePosition - echo_start);
        echo_start = l.PcmWritePosition;
        passes += 1;
    }
    // A pass cut short by the end of the stream still sounds, so it takes
    // the echo and goes to the capture like any other.
    if (l.PcmWritePosition > echo_start) EchoPass(pcm + echo_start, l.PcmWritePosition - echo_start);
    CaptureWrite(pcm, 2 * l.PcmWritePosition);
    return result;
}

}  // namespace qvr
