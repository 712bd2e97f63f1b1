// SPDX-License-Identifier: MIT
// The three per-frame decode routines: frame start, CRC word, then the
// frame's layer decoder at the routine's rate, on the records of Decoder.
#include "frame/decode_routines.h"

#include "frame/frame_start.h"
#include "interface/decoder_state.h"
#include "layer12/layer12_decode.h"
#include "layer3/layer3_decode.h"
#include "platform/stream_lib.h"
#include "platform/system.h"
#include "synthesis/output_router.h"

namespace qvr {
namespace {

int FrameDecode(BitstreamState& bits, OutputRate rate) {
    BitReader& in = bits.reader;
    const FrameHeader& h = bits.header;
    if (!FrameStart(in, bits.header, bits.params)) return 0;
    if (in.EndOfStream) return 0;
    if (h.crc_present) BitReaderRead(in, 16);  // crc_check, not verified
    OutputTarget out{Decoder.synth, Decoder.shared.pcm, Decoder.shared.routing};
    switch (h.layer) {
        case 1: return Layer1DecodeFrame(in, bits.params, Decoder.l12, out, rate);
        case 2: return Layer2DecodeFrame(in, h, bits.params, Decoder.l12, out, rate);
        case 3: return L3DecodeFrame(in, h, bits.params, Decoder.l3, out, rate);
        default: return 1;  // reserved layer: skipped, the next call searches on
    }
}

int32_t DecoderStreamRead(void* context, void* buffer, int32_t bytes) {
    SharedState& s = *static_cast<SharedState*>(context);
    const bool timing = s.worker.ReadTiming != 0;
    const uint32_t start = timing ? ClockMs() : 0;
    const bool gate = s.worker.QueueLow != 0;
    if (gate && s.load.ReadGateEvent) EventReset(s.load.ReadGateEvent);
    const int32_t n = StreamLib().Read(buffer, bytes);
    if (gate && s.load.ReadGateEvent) EventSet(s.load.ReadGateEvent);
    if (timing) s.reads.ReadTimeMs += int32_t(ClockMs() - start);
    return n;
}

}  // namespace

int DecodeFrameFull() { return FrameDecode(Decoder.bits, OutputRate::Full); }
int DecodeFrameHalf() { return FrameDecode(Decoder.bits, OutputRate::Half); }
int DecodeFrameInterpolated() { return FrameDecode(Decoder.bits, OutputRate::Interpolated); }

void DecoderStart() {
    // The first decode routine finds this header again and decodes the frame whole.
    if (FrameStart(Decoder.bits.reader, Decoder.bits.header, Decoder.bits.params)) BitReaderRewind(Decoder.bits.reader);
}

ByteSource DecoderStreamSource() { return {DecoderStreamRead, &Decoder.shared}; }

}  // namespace qvr
