// SPDX-License-Identifier: MIT
// The Layer I and Layer II branches of the decode routines: the stages with
// the end-of-stream check after each, and every block of subband samples to
// the output router.
#include <cstring>

#include "interface/decoder_state.h"
#include "layer12/layer12_decode.h"
#include "platform/cpu_features.h"

namespace qvr {
namespace {

// Row `row` of SubbandSamples, one block per channel, to PCM. The plan is
// made once a frame, as Layer III makes it once a granule: a change of the
// output channel mode takes effect at the next frame.
void L12RouteBlock(const OutputPlan& plan, int row, OutputRate rate) {
    Layer12State& l = Decoder.l12;
    OutputRouteBlock(Decoder.synth, Decoder.shared.pcm, plan, l.SubbandSamples[0][row], l.SubbandSamples[1][row], rate);
}

bool L12StreamEnded() { return Decoder.bits.reader.EndOfStream != 0; }

}  // namespace

int Layer1DecodeFrame(OutputRate rate) {
    Layer1ReadAllocation();
    if (L12StreamEnded()) return 0;
    const OutputPlan plan = OutputPlanOf(Decoder.shared.routing, Layer12FrameShape().nch);
    Layer1ReadScaleFactors();
    if (L12StreamEnded()) return 0;
    Layer1PlanBlocks();
    for (int block = 0; block < 12; ++block) {
        if (!Layer1DecodeBlock()) return 0;
        L12RouteBlock(plan, 0, rate);
    }
    return 1;
}

int Layer2DecodeFrame(OutputRate rate) {
    // Free format is not supported: its allocation table would be chosen
    // for a rate of 0 and the frame decoded as noise. Like a free-format
    // Layer III frame it gives no PCM; the next call searches on.
    if (Decoder.bits.header.bitrate_index == 0) return 1;
    Layer2ReadAllocation();
    if (L12StreamEnded()) return 0;
    const OutputPlan plan = OutputPlanOf(Decoder.shared.routing, Layer12FrameShape().nch);
    Layer2ReadScaleFactors();
    if (L12StreamEnded()) return 0;
    for (int granule = 0; granule < 12; ++granule) {
        if (!Layer2DecodeGranule(granule)) return 0;
        for (int row = 0; row < 3; ++row) L12RouteBlock(plan, row, rate);
    }
    return 1;
}

#if defined(__x86_64__) || defined(__i386__)
bool Layer12HaveAvx2() { return CpuHasAvx2(); }
bool Layer12HaveBmi2() { return CpuHasBmi2(); }
#else
bool Layer12HaveAvx2() { return false; }
bool Layer12HaveBmi2() { return false; }
#endif

void Layer12Reset() {
    Layer12State& l = Decoder.l12;
    std::memset(l.BitAllocation, 0, sizeof l.BitAllocation);
    std::memset(l.Scfsi, 0, sizeof l.Scfsi);
    std::memset(l.ScaleFactorIndex, 0, sizeof l.ScaleFactorIndex);
    std::memset(l.SampleCodes, 0, sizeof l.SampleCodes);
    std::memset(l.SubbandSamples, 0, sizeof l.SubbandSamples);
}

}  // namespace qvr
