// SPDX-License-Identifier: MIT
// Interpolated rate mode: the even positions of an area between the odd ones
// that the half-rate synthesis wrote, and the carry from the block before.
#include "synthesis/interpolate.h"

namespace qvr {
namespace {

// The carry as a frame: left in the low half, right in the high half.
int16_t CarryLeft(uint32_t carry) { return int16_t(uint16_t(carry)); }
int16_t CarryRight(uint32_t carry) { return int16_t(uint16_t(carry >> 16)); }
int32_t CarryFrame(int16_t left, int16_t right) {
    return int32_t(uint32_t(uint16_t(left)) | (uint32_t(uint16_t(right)) << 16));
}

}  // namespace

void InterpolationReset(InterpolationState& interp) { interp.InterpolationCarry = 0; }

// A mono carry fills both halves, so that a switch to the stereo form starts
// both channels from it; the mono form reads the low half, so after stereo
// output it continues from the left channel.
void InterpolateMono(InterpolationState& interp, int16_t* area) {
    int32_t& carry = interp.InterpolationCarry;
    int32_t prev = CarryLeft(uint32_t(carry));
    for (int i = 0; i < 16; ++i) {
        const int32_t real = area[2 * i + 1];
        area[2 * i] = int16_t((prev + real) >> 1);  // rounds toward minus infinity
        prev = real;
    }
    carry = CarryFrame(int16_t(prev), int16_t(prev));
}

// Each operand loses its lowest bit before the sum, so the result may lie
// one below the mono form's average; that is the intended arithmetic.
void InterpolateStereo(InterpolationState& interp, int16_t* area) {
    int32_t& carry = interp.InterpolationCarry;
    int32_t left = CarryLeft(uint32_t(carry));
    int32_t right = CarryRight(uint32_t(carry));
    for (int i = 0; i < 16; ++i) {
        const int32_t real_left = area[4 * i + 2];
        const int32_t real_right = area[4 * i + 3];
        area[4 * i] = int16_t((left >> 1) + (real_left >> 1));
        area[4 * i + 1] = int16_t((right >> 1) + (real_right >> 1));
        left = real_left;
        right = real_right;
    }
    carry = CarryFrame(int16_t(left), int16_t(right));
}

}  // namespace qvr
