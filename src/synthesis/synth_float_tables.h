// SPDX-License-Identifier: MIT
// Constant tables of the floating-point synthesis and its conversion of a
// windowed sum to a 16-bit sample.
#pragma once

#include <array>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace qvr {

template <size_t R, size_t C>
using SynthTable = std::array<std::array<float, C>, R>;

// [q][j] = trunc(16384 cos(q(2j+1)pi/16)), pi taken as 3.14159265358979.
extern const SynthTable<8, 8> SynthCosA;
// [q][j] = trunc(16384 cos((2q+1)(2j+1)pi/32)).
extern const SynthTable<8, 8> SynthCosB;
// [k][j] = trunc(16384 cos((4k+1)(2j+1)pi/64)), [k][16+j] the same for 4k+3.
extern const SynthTable<8, 32> SynthCosOdd;
// D[0..511] of the standard's synthesis window, times 65536.
extern const std::array<int32_t, 512> SynthWindowD65536;
// Row j, column i: D[32i + j].
extern const SynthTable<32, 16> SynthWindowRows;

// The tables in the layouts that the loops read, all in single precision.
struct SynthFloatLayouts {
    // The cosine tables by column, [j][q] = table[q][j]: the products of one
    // input value with its whole column lie side by side, so the sums of all
    // eight outputs advance together.
    alignas(32) float cos_a[8][8];
    alignas(32) float cos_b[8][8];
    alignas(32) float cos_odd1[16][8];  // SynthCosOdd for X[4k+1]
    alignas(32) float cos_odd3[16][8];  // SynthCosOdd for X[4k+3]
    // Each window row reversed and repeated, [j][k] = SynthWindowRows[j][(31
    // - k) mod 16]: history column col of slot c pairs with window column (c
    // - col) mod 16, which is entry 15 - c + col, so the sixteen entries of
    // any slot lie side by side. Rows 17..31 are applied to history row 32 -
    // j instead of j, with their odd entries negated (see SynthWindow).
    // Entry 15 meets the new vector, whose product is added apart, and is
    // held as 0 here; newest holds it for every row j, newest_even for the
    // even j alone.
    alignas(64) float runs[32][32];
    alignas(32) float newest[32];
    alignas(32) float newest_even[16];
};
extern const SynthFloatLayouts SynthLayouts;

// Nearest integer with ties to even, as the processor rounds by default,
// for |v| <= 2^22.
inline float SynthRoundNearest(float v) {
#if FLT_EVAL_METHOD == 0
    // Adding 1.5 * 2^23 leaves no bits for a fraction: one rounding, in the
    // current (default) mode, and no call into the maths library.
    constexpr float kShift = 12582912.0f;
    return (v + kShift) - kShift;
#else
    return std::nearbyint(v);
#endif
}

// Each sum is first held to the clipping range, which changes no result and
// keeps the conversion to an integer defined for any sum (NaN goes low).

// A single-channel sum is half the sample: rounded, doubled, clipped.
inline int16_t SynthConvertSingle(float sum) {
    float v = sum > -16384.0f ? sum : -16384.0f;
    v = v < 16384.0f ? v : 16384.0f;
    const int32_t doubled = 2 * int32_t(SynthRoundNearest(v));
    return int16_t(doubled < 32767 ? doubled : 32767);
}

// A mixing sum holds both channels: it is the sample itself.
inline int16_t SynthConvertMix(float sum) {
    float v = sum > -32768.0f ? sum : -32768.0f;
    v = v < 32767.0f ? v : 32767.0f;
    return int16_t(SynthRoundNearest(v));
}

}  // namespace qvr
