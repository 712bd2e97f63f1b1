// SPDX-License-Identifier: MIT
// The three per-frame decode routines: frame start, CRC word, then the
// frame's layer decoder at the routine's rate.
#include "frame/decode_routines.h"

#include "bitstream/bit_reader.h"
#include "frame/frame_start.h"
#include "interface/decoder_state.h"
#include "layer12/layer12_decode.h"
#include "layer3/layer3_decode.h"
#include "synthesis/output_router.h"

namespace qvr {
namespace {

int FrameDecode(OutputRate rate) {
    if (!FrameStart()) return 0;
    if (Decoder.bits.reader.EndOfStream) return 0;
    if (Decoder.bits.header.crc_present) BitReaderRead(16);  // crc_check, not verified
    switch (Decoder.bits.header.layer) {
        case 1: return Layer1DecodeFrame(rate);
        case 2: return Layer2DecodeFrame(rate);
        case 3: return Layer3DecodeFrame(rate);
        default: return 1;  // reserved layer: skipped, the next call searches on
    }
}

}  // namespace

int DecodeFrameFull() { return FrameDecode(OutputRate::Full); }
int DecodeFrameHalf() { return FrameDecode(OutputRate::Half); }
int DecodeFrameInterpolated() { return FrameDecode(OutputRate::Interpolated); }

}  // namespace qvr
