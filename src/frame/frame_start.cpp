// SPDX-License-Identifier: MIT
// The frame start (header after the sync word, derived parameters, the
// Layer II table choice) and the decoder start on a stream's first header.
#include "frame/frame_start.h"

#include "bitstream/bit_reader.h"
#include "bitstream/frame_header.h"
#include "interface/decoder_state.h"
#include "layer12/layer2_tables.h"

namespace qvr {

void FrameParamsDerive() {
    const FrameHeader& h = Decoder.bits.header;
    if (h.layer != 2) return FrameParamsFromHeader(nullptr);
    const Layer2TableChoice choice = Layer2TableChoose(h);
    FrameParamsFromHeader(&choice);
}

int FrameStart() {
    const BitReader& r = Decoder.bits.reader;
    if (!SyncSearch(r.SyncWord, r.SyncWidth)) return 0;
    LearnSyncWord();
    FrameHeaderRead();
    FrameParamsDerive();
    return 1;
}

void DecoderStart() {
    // The first decode routine finds this header again and decodes the frame whole.
    if (FrameStart()) BitReaderRewind();
}

}  // namespace qvr
