// SPDX-License-Identifier: MIT
// The stream entry points, the stream facts and the reset sequences.
#include "interface/entry_points.h"

#include <cstring>

#include "bitstream/bit_reader.h"
#include "bitstream/frame_header.h"
#include "frame/decode_routines.h"
#include "interface/decoder_state.h"
#include "interface/stream_lib.h"
#include "layer12/layer12_state.h"
#include "layer3/layer3_state.h"
#include "platform/cpu_features.h"
#include "playback/playback.h"
#include "qvraudio.h"
#include "synthesis/synth_dispatch.h"
#include "synthesis/synth_float.h"
#include "synthesis/synth_restart.h"

namespace qvr {
namespace {

// A stream entry point resets what the worker decodes from: stop playback
// first so the worker never sees the state half-reset.
void StopBeforeStreamChange() {
    SharedState& s = Decoder.shared;
    // Filled before the first stream plays, so no synthesis or stage call is running.
    if (!Decoder.synth.forms.filled) SynthDispatchInit(Decoder.synth, CpuFeatures());
    if (!s.settings.SynthesisChosen) {
        // The stages' processor forms, fixed with the synthesis form.
        const uint32_t cpu = CpuFeatures();
        L12FormsChoose(Decoder.l12, cpu);
        L3FormsChoose(Decoder.l3, cpu);
    }
    s.settings.SynthesisChosen = true;
    if (s.control.PlaybackReady && s.control.WaveOut.load()) AudioStop();
}

}  // namespace

void DecoderReset() {
    PlaybackQueueReset();
    ClearSynthHistory(Decoder.synth);
    L12Reset(Decoder.l12);
    L3StateReset(Decoder.l3);
}

void Resets() {
    DecoderReset();
    ReservoirReset(Decoder.l3);
    EchoClear();
}

void StreamReset() {
    PauseForget();
    ChainReset();
    Decoder.shared.control.EndOfData = 0;
    Decoder.shared.control.BufferInDecode = 0;
    PcmOutputRewind();
    BitReaderReset(Decoder.bits.reader, DecoderStreamSource());
    SynthRestartRequest(Decoder.synth);
    Resets();
}

int StreamHasTwoChannels() { return Decoder.bits.header.mode != 3 ? 1 : 0; }

int32_t AudioOpenStream(const char* name) {
    SharedState& s = Decoder.shared;
    // A name that does not fit is refused whole: a shortened one would open another file.
    if (!name || std::strlen(name) >= sizeof s.stream.StreamName) return 0;
    StopBeforeStreamChange();
    s.stream.StreamOpened = 0;
    s.control.PlaybackReady = 0;
    StreamReset();
    L3PowerTablesRequest(Decoder.l3);

    const int32_t kind = StreamLib().Classify(name, 0);
    if (kind == QVRSYS_KIND_SYSTEM_NO_AUDIO || kind == QVRSYS_KIND_NOT_AUDIO || kind == QVRSYS_KIND_UNREADABLE)
        return 0;

    s.stream.SystemStreamMode = kind == QVRSYS_KIND_SYSTEM ? 1 : 0;
    if (kind == QVRSYS_KIND_SYSTEM) {
        const int32_t sync = int32_t(StreamLib().Query(QVRSYS_QUERY_SYNC_WORD, 0) & 0xFFFF);
        if (sync != 0)
            SyncWordSet(Decoder.bits.reader, sync, 16);
        else
            SyncWordSet(Decoder.bits.reader, 0xFFF, 12);
    }
    std::strcpy(s.stream.StreamName, name);
    StreamLib().SetState(QVRSYS_STATE_NEW_STREAM);
    FrameHeaderMakeCurrent(Decoder.bits.params);
    StreamOpenByName();
    s.stream.StreamOpened = 1;
    return s.stream.StreamHandle;
}

void AudioResetStream(int32_t) {
    SharedState& s = Decoder.shared;
    StopBeforeStreamChange();
    s.stream.StreamOpened = 0;
    FrameHeaderMakeCurrent(Decoder.bits.params);
    s.stream.SystemStreamMode = 0;
    s.control.PlaybackReady = 0;
    StreamReset();
}

void AudioAttachSystemStream() {
    SharedState& s = Decoder.shared;
    StopBeforeStreamChange();
    s.stream.StreamOpened = 1;
    s.stream.SystemStreamMode = 1;
    s.stream.StreamHandle = -1;
    s.settings.Paused = 0;
    s.routing.SingleChannelOutput = 0;
    s.routing.OutputChannel = QVR_CHANNEL_STEREO;
    s.control.WaveOut = nullptr;  // taken over as it stands; not closed here
    StreamReset();
}

intptr_t AudioStreamCommand(intptr_t a, intptr_t b) {
    return Decoder.shared.stream.StreamOpened ? StreamLib().Command(a, b) : 0;
}

// While the worker decodes, the header it publishes is read, not the one it writes.
int32_t AudioGetBitRate() { return PlayingBitRateKbps() << 10; }

void AudioSetFlag(int32_t) {}

}  // namespace qvr
