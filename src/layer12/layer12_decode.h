// SPDX-License-Identifier: MIT
// Layer I and Layer II decoding stages: each reads from the bit reader it is
// given or works on the layer's record, for the frame whose parameters it
// is given. The decode routines check EndOfStream after each stage.
#pragma once

#include "bitstream/bit_reader.h"
#include "bitstream/frame_header.h"
#include "layer12/layer12_state.h"
#include "synthesis/output_router.h"

namespace qvr {

// The Layer I and Layer II branches of the decode routines, run after the
// header and CRC word: 0 when the stream ended inside the frame, else 1.
int Layer1DecodeFrame(BitReader& in, const FrameParams& p, Layer12State& l, OutputTarget& out, OutputRate rate);
int Layer2DecodeFrame(BitReader& in, const FrameHeader& h, const FrameParams& p, Layer12State& l, OutputTarget& out,
                      OutputRate rate);

// Layer I: side information, then per block (12 per frame) one sample per
// subband and channel into row 0.
void Layer1ReadAllocation(BitReader& in, const FrameParams& p, Layer12State& l);
void Layer1ReadScaleFactors(BitReader& in, const FrameParams& p, Layer12State& l);
void Layer1ReadBlock(BitReader& in, const FrameParams& p, Layer12State& l);
void Layer1Dequantise(const FrameParams& p, Layer12State& l);
void Layer1Scale(const FrameParams& p, Layer12State& l);
// The decode routine's frame, after the scale factors: the block plan made
// from them, then per block (12) Layer1DecodeBlock, which is
// Layer1ReadBlock and, unless the stream ended in it (then 0),
// Layer1Dequantise and Layer1Scale in one pass: the same codes and samples.
void Layer1PlanBlocks(const FrameParams& p, Layer12State& l);
int Layer1DecodeBlock(BitReader& in, const FrameParams& p, Layer12State& l);

// Layer II: side information, then per granule (12 per frame) three samples
// per subband and channel into rows 0..2; part = granule div 4.
void Layer2ReadAllocation(BitReader& in, const FrameParams& p, Layer12State& l);
void Layer2ReadScaleFactors(BitReader& in, const FrameParams& p, Layer12State& l);
void Layer2ReadGranule(BitReader& in, const FrameParams& p, Layer12State& l);
void Layer2Dequantise(const FrameParams& p, Layer12State& l);
void Layer2Scale(const FrameParams& p, Layer12State& l, int part);
// The decode routine's granule g (0..11): Layer2ReadGranule and, unless the
// stream ended in it (then 0), Layer2Dequantise and Layer2Scale with part
// g div 4 in one pass, the scales gathered once a part: the same codes and
// samples.
int Layer2DecodeGranule(BitReader& in, const FrameParams& p, Layer12State& l, int granule);

// The frame's Layer12Shape from its parameters.
inline Layer12Shape L12FrameShape(const FrameParams& p) {
    Layer12Shape f;
    f.nch = p.nch == 1 ? 1 : 2;
    f.sblimit = p.sblimit < 0 ? 0 : p.sblimit > 32 ? 32 : p.sblimit;
    f.bound = p.bound < 0 ? 0 : p.bound > f.sblimit ? f.sblimit : p.bound;
    return f;
}

}  // namespace qvr
