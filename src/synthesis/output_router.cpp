// SPDX-License-Identifier: MIT
// The output router: the routing cases of both layer families, for the float
// and the MMX synthesis, in one place.
#include "synthesis/output_router.h"

#include "interface/decoder_state.h"
#include "qvraudio.h"
#include "synthesis/interpolate.h"
#include "synthesis/synth_float.h"
#include "synthesis/synth_mmx.h"

namespace qvr {
namespace {

void OutputRouteFloat(const OutputPlan& plan, float* b0, float* b1, OutputRate rate, int16_t* p) {
    int32_t& stride = Decoder.shared.pcm.SynthOutputStride;
    float* one = plan.channel ? b1 : b0;
    const bool stereo = plan.route == OutputRoute::Stereo;
    const bool mix = plan.route == OutputRoute::Mix;
    if (rate == OutputRate::Interpolated) {
        // Half-rate samples into the odd positions, interpolation between.
        if (stereo) {
            stride = 8;
            SynthHalf(b0, 0, p + 2);
            SynthHalf(b1, 1, p + 3);
            InterpolateStereo(p);
        } else {
            stride = 4;
            if (mix)
                SynthMixHalf(b0, b1, p + 1);
            else
                SynthHalf(one, plan.state, p + 1);
            InterpolateMono(p);
        }
        return;
    }
    const bool half = rate == OutputRate::Half;
    auto single = half ? SynthHalf : SynthFull;
    if (stereo) {
        stride = 4;
        single(b0, 0, p);
        single(b1, 1, p + 1);
    } else {
        stride = 2;
        if (mix)
            (half ? SynthMixHalf : SynthMixFull)(b0, b1, p);
        else
            single(one, plan.state, p);
    }
}

// The MMX form always synthesises full rate; the mode lays out, mixes or
// decimates, and the interpolated rate takes the full-rate modes.
void OutputRouteMmx(const OutputPlan& plan, float* b0, float* b1, OutputRate rate, int16_t* p) {
    PcmOutput& out = Decoder.shared.pcm;
    const MmxModes modes = MmxModesOf(plan.route, rate == OutputRate::Half);
    out.MmxOutputMode = modes.first;
    if (plan.route == OutputRoute::OneChannel) {
        SynthMmx(plan.channel ? b1 : b0, plan.state, p);
        return;
    }
    SynthMmx(b0, 0, p);
    out.MmxOutputMode = modes.second;
    SynthMmx(b1, 1, p);
}

}  // namespace

OutputPlan OutputPlanOf(int nch) {
    const SharedState& s = Decoder.shared;
    if (nch == 1) return {OutputRoute::OneChannel, 0, 0};
    if (!(s.SingleChannelOutput & 0xFF)) return {OutputRoute::Stereo, 0, 0};
    const int c = s.OutputChannel & 0xFF;
    if (c == QVR_CHANNEL_MIX) return {OutputRoute::Mix, 0, 0};
    // A single-channel output other than right or mix is taken as left.
    return {OutputRoute::OneChannel, c == QVR_CHANNEL_RIGHT ? 1 : 0, 0};
}

void OutputRouteBlock(const OutputPlan& plan, float* block0, float* block1, OutputRate rate) {
    PcmOutput& out = Decoder.shared.pcm;
    int16_t* p = out.PcmBuffer + out.PcmWritePosition;
    if (Decoder.shared.MmxPresent)
        OutputRouteMmx(plan, block0, block1, rate, p);
    else
        OutputRouteFloat(plan, block0, block1, rate, p);
    out.PcmWritePosition += OutputAdvance(plan.route, rate);
}

}  // namespace qvr
