// SPDX-License-Identifier: MIT
// Where the decode routines' PCM goes, and how the host asked for it to be
// laid out: the records the output router reads and writes.
#pragma once

#include <cstdint>

namespace qvr {

// How one MMX-form synthesis call lays out its 32 samples: the first call of
// a block writes (Mono, Left), the second completes it (Right, Mix); the
// Half forms keep the odd samples.
enum class MmxMode : int32_t {
    Mono = 0,
    Left = 1,
    Right = 2,
    Mix = 3,
    HalfMono = 4,
    HalfLeft = 5,
    HalfRight = 6,
    HalfMix = 7,
};

// The wave buffer being filled (set by the decode-into-buffer loop) and the
// samples written so far (advanced by the output router).
struct PcmOutput {
    int16_t* PcmBuffer = nullptr;
    int32_t PcmWritePosition = 0;  // 16-bit samples, not sample frames
    // Where set (a conversion's wide output), the same samples as floats at
    // the same index, full scale 1.0: the precise form's unrounded and
    // unclipped, the other forms' 16-bit ones scaled.
    float* WideBuffer = nullptr;
};

// The host's choice of channels and synthesis form, read at each frame.
struct OutputRouting {
    int32_t SingleChannelOutput = 0;
    int32_t OutputChannel = 2;     // QVR_CHANNEL_STEREO
    uint8_t MmxPresent = 0;        // the MMX form, else the floating-point one
    uint8_t PreciseSynthesis = 0;  // with MmxPresent 0: the precise form in place of the floating-point one
};

}  // namespace qvr
