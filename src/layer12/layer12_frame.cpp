// SPDX-License-Identifier: MIT
// The Layer I and Layer II branches of the decode routines: the stages with
// the end-of-stream check after each, and every block of subband samples to
// the output router.
#include <cstring>

#include "layer12/layer12_decode.h"

namespace qvr {
namespace {

// Row `row` of SubbandSamples, one block per channel, to PCM. The plan is
// made once a frame, as Layer III makes it once a granule: a change of the
// output channel mode takes effect at the next frame.
void L12RouteBlock(Layer12State& l, OutputTarget& out, const OutputPlan& plan, int row, OutputRate rate) {
    OutputRouteBlock(out.synth, out.pcm, plan, l.SubbandSamples[0][row], l.SubbandSamples[1][row], rate);
}

}  // namespace

int Layer1DecodeFrame(BitReader& in, const FrameParams& p, Layer12State& l, OutputTarget& out, OutputRate rate) {
    Layer1ReadAllocation(in, p, l);
    if (in.EndOfStream) return 0;
    const OutputPlan plan = OutputPlanOf(out.routing, L12FrameShape(p).nch);
    Layer1ReadScaleFactors(in, p, l);
    if (in.EndOfStream) return 0;
    Layer1PlanBlocks(p, l);
    for (int block = 0; block < 12; ++block) {
        if (!Layer1DecodeBlock(in, p, l)) return 0;
        L12RouteBlock(l, out, plan, 0, rate);
    }
    return 1;
}

int Layer2DecodeFrame(BitReader& in, const FrameHeader& h, const FrameParams& p, Layer12State& l, OutputTarget& out,
                      OutputRate rate) {
    // Free format is not supported: its allocation table would be chosen
    // for a rate of 0 and the frame decoded as noise. Like a free-format
    // Layer III frame it gives no PCM; the next call searches on.
    if (h.bitrate_index == 0) return 1;
    Layer2ReadAllocation(in, p, l);
    if (in.EndOfStream) return 0;
    const OutputPlan plan = OutputPlanOf(out.routing, L12FrameShape(p).nch);
    Layer2ReadScaleFactors(in, p, l);
    if (in.EndOfStream) return 0;
    for (int granule = 0; granule < 12; ++granule) {
        if (!Layer2DecodeGranule(in, p, l, granule)) return 0;
        for (int row = 0; row < 3; ++row) L12RouteBlock(l, out, plan, row, rate);
    }
    return 1;
}

void L12Reset(Layer12State& l) {
    std::memset(l.BitAllocation, 0, sizeof l.BitAllocation);
    std::memset(l.Scfsi, 0, sizeof l.Scfsi);
    std::memset(l.ScaleFactorIndex, 0, sizeof l.ScaleFactorIndex);
    std::memset(l.SampleCodes, 0, sizeof l.SampleCodes);
    std::memset(l.SubbandSamples, 0, sizeof l.SubbandSamples);
}

}  // namespace qvr
