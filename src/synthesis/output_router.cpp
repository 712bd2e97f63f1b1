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

// The precise form's last samples, unrounded, into the wide output: count
// of them, step floats apart.
void WideFromPrecise(const PreciseSynthState& prec, float* w, int count, int step) {
    for (int n = 0; n < count; ++n) w[n * step] = prec.last[n] * (1.0f / 32768.0f);
}

void WideFrom16(const int16_t* p, float* w, int32_t count) {
    for (int32_t n = 0; n < count; ++n) w[n] = float(p[n]) * (1.0f / 32768.0f);
}

// Each channel's samples go to their own address in the block's area, the
// layout's stride apart (bytes): 2 alone, 4 interleaved, 8 interleaved at
// half rate between interpolated samples. w: the precise form's wide output
// at the block's position, or null.
void OutputRouteFloat(SynthesisState& s, const SynthFloatForm& f, const OutputPlan& plan, float* b0, float* b1,
                      OutputRate rate, int16_t* p, float* w) {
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
    const int count = half ? 16 : 32;
    auto single = half ? f.half : f.full;
    if (stereo) {
        single(s, b0, 0, p, 4);
        if (w) WideFromPrecise(s.prec, w, count, 2);
        single(s, b1, 1, p + 1, 4);
        if (w) WideFromPrecise(s.prec, w + 1, count, 2);
    } else {
        if (mix)
            (half ? f.mix_half : f.mix_full)(s, b0, b1, p, 2);
        else
            single(s, one, plan.state, p, 2);
        if (w) WideFromPrecise(s.prec, w, count, 1);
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
    float* w = out.WideBuffer ? out.WideBuffer + out.PcmWritePosition : nullptr;
    const int32_t advance = OutputAdvance(plan.route, rate);
    // The precise form's samples go to the wide output unrounded, except
    // where interpolation makes them from the rounded ones.
    const bool exact = w && plan.precise && rate != OutputRate::Interpolated;
    if (plan.mmx)
        OutputRouteMmx(s, plan, block0, block1, rate, p);
    else
        OutputRouteFloat(s, plan.precise ? *s.forms.precise : *s.forms.flt, plan, block0, block1, rate, p,
                         exact ? w : nullptr);
    if (w && !exact) WideFrom16(p, w, advance);
    out.PcmWritePosition += advance;
}

}  // namespace qvr
