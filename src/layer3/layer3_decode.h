// SPDX-License-Identifier: MIT
// The Layer III branch of the decode routines, run after the header and CRC
// word: side information, main data, and per granule the hybrid stage with
// its hand-over to the output router at the decode routine's rate.
// Returns 0 when the stream ended after the side information, else 1.
#pragma once

#include "bitstream/bit_reader.h"
#include "bitstream/frame_header.h"
#include "layer3/layer3_state.h"
#include "synthesis/output_router.h"

namespace qvr {

int L3DecodeFrame(BitReader& in, const FrameHeader& h, const FrameParams& p, Layer3State& l3, OutputTarget& out,
                  OutputRate rate);
// One granule's main data to stereo-processed lines: per channel scale
// factors, Huffman decoding and requantisation, then the stereo step.
void L3DecodeGranule(Layer3State& l3, const FrameHeader& h, int nch, int gr);

}  // namespace qvr
