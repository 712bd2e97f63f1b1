// SPDX-License-Identifier: MIT
// Constant tables of Layer I and II requantisation and scaling.
#pragma once

#include <array>
#include <cstdint>

namespace qvr {

// ISO/IEC 11172-3 Table 3-B.1: entry i is 2^(1 - i/3); entry 63, the index of
// a subband without allocation, is 1e-20.
extern const std::array<float, 64> kScaleFactors;

// Layer I requantisation factor R[a] = 2 / (2^(a+1) - 1); R[0] is not used.
extern const std::array<float, 16> kLayer1Requant;

// Layer II requantisation by quantisation class 0..16 (Table 3-B.4).
extern const std::array<float, 17> kLayer2C;         // C
extern const std::array<float, 17> kLayer2CD;        // C x D, stored instead of D
extern const std::array<float, 17> kLayer2F;         // F[nb] = 2^-(nb-1) for nb = 1..16; F[0] unused
extern const std::array<int32_t, 17> kLayer2Offset;  // centring offset of the codes
extern const std::array<uint8_t, 17> kLayer2Width;   // nb, the width of the centred code
extern const std::array<float, 17> kLayer2Factor;    // F[width] x C

// Degrouping of the grouped codewords of 3, 5 and 9 steps: for codeword c the
// samples c mod n, (c div n) mod n, (c div n^2) mod n, earliest first, for
// every value of the codeword's width (5, 7 and 10 bits).
using Layer2Triple = std::array<uint8_t, 3>;
extern const std::array<Layer2Triple, 32> kLayer2Degroup3;
extern const std::array<Layer2Triple, 128> kLayer2Degroup5;
extern const std::array<Layer2Triple, 1024> kLayer2Degroup9;

}  // namespace qvr
