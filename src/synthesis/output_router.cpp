// SPDX-License-Identifier: MIT
// The output router: the routing cases of both layer families, for the float
// and the MMX synthesis, in one place.
#include "synthesis/output_router.h"

#include "qvraudio.h"
#include "synthesis/interpolate.h"
#include "synthesis/synth_float.h"
#include "synthesis/synth_mmx.h"
#include "synthesis/synth_precise.h"
#include "synthesis/synthesis_state.h"

namespace qvr {
namespace {

// Each channel's samples go to their own address in the block's area, the
// layout's stride apart (bytes): 2 alone, 4 interleaved, 8 interleaved at
// half rate between interpolated samples.
void OutputRouteFloat(SynthesisState& s, const SynthFloatForm& f, const OutputPlan& plan, float* b0, float* b1,
                      OutputRate rate, int16_t* p) {
    float* one = plan.channel ? b1 : b0;
    const bool stereo = plan.route == OutputRoute::Stereo;
    const bool mix = plan.route == OutputRoute::Mix;
    if (rate == OutputRate::Interpolated) {
        // Half-rate samples into the odd positions, interpolation between.
        if (stereo) {
            f.half(s, b0, 0, p + 2, 8);
            f.half(s, b1, 1, p + 3, 8);
            InterpolateStereo(s.interp, p);
        } else {
            if (mix)
                f.mix_half(s, b0, b1, p + 1, 4);
            else
                f.half(s, one, plan.state, p + 1, 4);
            InterpolateMono(s.interp, p);
        }
        return;
    }
    const bool half = rate == OutputRate::Half;
    auto single = half ? f.half : f.full;
    if (stereo) {
        single(s, b0, 0, p, 4);
        single(s, b1, 1, p + 1, 4);
    } else if (mix) {
        (half ? f.mix_half : f.mix_full)(s, b0, b1, p, 2);
    } else {
        single(s, one, plan.state, p, 2);
    }
}

// The MMX form always synthesises full rate; the mode lays out, mixes or
// decimates, and the interpolated rate takes the full-rate modes.
void OutputRouteMmx(SynthesisState& s, const OutputPlan& plan, float* b0, float* b1, OutputRate rate, int16_t* p) {
    const MmxModes modes = MmxModesOf(plan.route, rate == OutputRate::Half);
    if (plan.route == OutputRoute::OneChannel) {
        SynthMmx(s, plan.channel ? b1 : b0, plan.state, modes.first, p);
        return;
    }
    SynthMmx(s, b0, 0, modes.first, p);
    SynthMmx(s, b1, 1, modes.second, p);
}

}  // namespace

OutputPlan OutputPlanOf(const OutputRouting& routing, int nch) {
    const bool mmx = routing.MmxPresent != 0;
    const bool precise = !mmx && routing.PreciseSynthesis != 0;
    if (nch == 1) return {OutputRoute::OneChannel, 0, 0, mmx, precise};
    if (!(routing.SingleChannelOutput & 0xFF)) return {OutputRoute::Stereo, 0, 0, mmx, precise};
    const int c = routing.OutputChannel & 0xFF;
    if (c == QVR_CHANNEL_MIX) return {OutputRoute::Mix, 0, 0, mmx, precise};
    // A single-channel output other than right or mix is taken as left.
    return {OutputRoute::OneChannel, c == QVR_CHANNEL_RIGHT ? 1 : 0, 0, mmx, precise};
}

void OutputRouteBlock(SynthesisState& s, PcmOutput& out, const OutputPlan& plan, float* block0, float* block1,
                      OutputRate rate) {
    int16_t* p = out.PcmBuffer + out.PcmWritePosition;
    if (plan.mmx)
        OutputRouteMmx(s, plan, block0, block1, rate, p);
    else
        OutputRouteFloat(s, plan.precise ? *s.forms.precise : *s.forms.flt, plan, block0, block1, rate, p);
    out.PcmWritePosition += OutputAdvance(plan.route, rate);
}

}  // namespace qvr
