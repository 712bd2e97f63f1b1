// SPDX-License-Identifier: MIT
// The output router: one block of 32 subband samples per channel, from
// either layer family, through the synthesis form in use into the PCM
// buffer at PcmWritePosition, which it advances.
#pragma once

#include <cstdint>

#include "synthesis/pcm_output.h"

namespace qvr {

struct SynthesisState;

// The routing case of a block, from the stream's channel count and the
// output channel mode.
enum class OutputRoute { OneChannel, Mix, Stereo };

// The rate of the decode routine: full, half, or full made by interpolating
// half-rate synthesis (the float form of Layers I and II only).
enum class OutputRate { Full, Half, Interpolated };

struct OutputPlan {
    OutputRoute route;
    int channel;           // the source of a one-channel output, 0 or 1
    int state;             // the synthesis history a one-channel output runs through
    bool mmx;              // the MMX form, else the floating-point one
    bool precise = false;  // the precise form in place of the floating-point one
};

// Where a decoding stage sends its blocks: the synthesis histories, the PCM
// output they are written to, and the host's channel routing.
struct OutputTarget {
    SynthesisState& synth;
    PcmOutput& pcm;
    const OutputRouting& routing;
};

// The plan for a frame of nch channels (1 or 2) under the host's routing; a
// one-channel output runs through history 0.
OutputPlan OutputPlanOf(const OutputRouting& routing, int nch);

// The MMX modes of a route: first for channel 0 (or the one channel),
// second for channel 1 (the same as first for a one-channel output).
struct MmxModes {
    MmxMode first;
    MmxMode second;
};

constexpr MmxModes MmxModesOf(OutputRoute route, bool half) {
    switch (route) {
        case OutputRoute::Mix:
            return half ? MmxModes{MmxMode::HalfMono, MmxMode::HalfMix} : MmxModes{MmxMode::Mono, MmxMode::Mix};
        case OutputRoute::Stereo:
            return half ? MmxModes{MmxMode::HalfLeft, MmxMode::HalfRight} : MmxModes{MmxMode::Left, MmxMode::Right};
        default: return half ? MmxModes{MmxMode::HalfMono, MmxMode::HalfMono} : MmxModes{MmxMode::Mono, MmxMode::Mono};
    }
}

// Samples one block adds to PcmWritePosition.
constexpr int32_t OutputAdvance(OutputRoute route, OutputRate rate) {
    return (rate == OutputRate::Half ? 16 : 32) * (route == OutputRoute::Stereo ? 2 : 1);
}

// Synthesises block0 (channel 0) and block1 (channel 1) through s as plan
// says, at PcmBuffer + PcmWritePosition of out (and of WideBuffer where set),
// and advances the position.
// The blocks are modified in place (the equalizer); block1 is unused for a
// one-channel output of channel 0, block0 for one of channel 1.
void OutputRouteBlock(SynthesisState& s, PcmOutput& out, const OutputPlan& plan, float* block0, float* block1,
                      OutputRate rate);

}  // namespace qvr
