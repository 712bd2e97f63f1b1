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
template <size_t R, size_t C>
using SynthMatrixTable = std::array<std::array<double, C>, R>;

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

// The forms the loops read, in double so that the sums run in double: the
// cosine tables as they are, and each window row reversed and repeated,
// [j][k] = SynthWindowRows[j][(15 - k) mod 16]. History column col of slot c
// pairs with window column (c - col) mod 16, which is run entry 15 - c + col:
// sixteen consecutive entries for every c, and no index arithmetic.
extern const SynthMatrixTable<8, 8> SynthCosA64;
extern const SynthMatrixTable<8, 8> SynthCosB64;
extern const SynthMatrixTable<8, 32> SynthCosOdd64;
extern const SynthMatrixTable<32, 32> SynthWindowRuns;

// Nearest integer with ties to even, as the processor rounds by default,
// for |v| <= 2^51.
inline double SynthRoundNearest(double v) {
#if FLT_EVAL_METHOD == 0
    // Adding 1.5 * 2^52 leaves no bits for a fraction: one rounding, in the
    // current (default) mode, and no call into the maths library.
    constexpr double kShift = 6755399441055744.0;
    return (v + kShift) - kShift;
#else
    return std::nearbyint(v);
#endif
}

// Each sum is first held to the clipping range, which changes no result and
// keeps the conversion to an integer defined for any sum (NaN goes low).

// A single-channel sum is half the sample: rounded, doubled, clipped.
inline int16_t SynthConvertSingle(double sum) {
    double v = sum > -16384.0 ? sum : -16384.0;
    v = v < 16384.0 ? v : 16384.0;
    const double doubled = 2.0 * SynthRoundNearest(v);
    return int16_t(doubled < 32767.0 ? doubled : 32767.0);
}

// A mixing sum holds both channels: it is the sample itself.
inline int16_t SynthConvertMix(double sum) {
    double v = sum > -32768.0 ? sum : -32768.0;
    v = v < 32767.0 ? v : 32767.0;
    return int16_t(SynthRoundNearest(v));
}

}  // namespace qvr
