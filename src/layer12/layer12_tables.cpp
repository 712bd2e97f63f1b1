// SPDX-License-Identifier: MIT
// Constant tables of Layer I and II requantisation and scaling.
#include "layer12/layer12_tables.h"

#include <cstddef>

#include "layer12/layer2_tables_check.h"

namespace qvr {
namespace {

// 2^(1 - i/3) = 2^(1 - i div 3) x 2^(-(i mod 3)/3); the scaling by a power of
// two is exact, so each entry is a cube-root constant rounded once to float.
constexpr std::array<float, 64> L12ScaleFactorTable() {
    constexpr double kCubeRoots[3] = {1.0, 0.7937005259840998, 0.6299605249474366};
    std::array<float, 64> t{};
    double power = 2.0;
    for (int i = 0; i < 63; ++i) {
        t[i] = float(kCubeRoots[i % 3] * power);
        if (i % 3 == 2) power /= 2.0;
    }
    t[63] = 1.0e-20f;
    return t;
}

constexpr std::array<float, 16> Layer1RequantTable() {
    std::array<float, 16> t{};
    for (int a = 0; a < 16; ++a) t[a] = 2.0f / float((int32_t(1) << (a + 1)) - 1);
    return t;
}

// C of Table 3-B.4 is 2^b / steps with 2^b the power of two above the steps
// (4/3, 8/5, 8/7, 16/9, 16/15, ..., 65536/65535).
constexpr std::array<float, 17> Layer2CTable() {
    std::array<float, 17> t{};
    for (int q = 0; q < 17; ++q) {
        int32_t power = 1;
        while (power <= kLayer2ClassSteps[q]) power *= 2;
        t[q] = float(power) / float(kLayer2ClassSteps[q]);
    }
    return t;
}

// D of Table 3-B.4: 1/2 for 3, 5 and 9 steps, 1/4 for 7, and 2^-(b-1) for
// 2^b - 1 steps from 15 on.
constexpr std::array<float, 17> Layer2DTable() {
    std::array<float, 17> t{};
    for (int q = 0; q < 17; ++q) {
        if (q == 0 || q == 1 || q == 3) {
            t[q] = 0.5f;
        } else {
            float d = 1.0f;
            for (int b = 1; b < kLayer2ClassBits[q]; ++b) d /= 2.0f;
            t[q] = d;
        }
    }
    return t;
}

constexpr std::array<float, 17> Layer2FTable() {
    std::array<float, 17> t{};
    float f = 1.0f;
    for (int nb = 1; nb < 17; ++nb, f /= 2.0f) t[nb] = f;
    return t;
}

// The small classes are centred by hand-picked offsets and widths (3 steps:
// offset 2 at width 2; 5 and 7: 4 at 3; 9: 8 at 4); from 15 steps on, half
// the steps plus one at the codeword's own width.
constexpr std::array<int32_t, 17> Layer2OffsetTable() {
    std::array<int32_t, 17> t{2, 4, 4, 8};
    for (int q = 4; q < 17; ++q) t[q] = kLayer2ClassSteps[q] / 2 + 1;
    return t;
}

constexpr std::array<uint8_t, 17> Layer2WidthTable() {
    std::array<uint8_t, 17> t{2, 3, 3, 4};
    for (int q = 4; q < 17; ++q) t[q] = kLayer2ClassBits[q];
    return t;
}

template <std::size_t N, std::size_t Entries>
constexpr std::array<Layer2Triple, Entries> Layer2DegroupTable() {
    std::array<Layer2Triple, Entries> t{};
    for (std::size_t c = 0; c < Entries; ++c) t[c] = {uint8_t(c % N), uint8_t(c / N % N), uint8_t(c / (N * N) % N)};
    return t;
}

// C x D; D is a power of two, so the product is exact.
constexpr std::array<float, 17> Layer2CDTable() {
    const std::array<float, 17> c = Layer2CTable();
    const std::array<float, 17> d = Layer2DTable();
    std::array<float, 17> t{};
    for (int q = 0; q < 17; ++q) t[q] = c[q] * d[q];
    return t;
}

constexpr std::array<float, 17> Layer2FactorTable() {
    const std::array<float, 17> c = Layer2CTable();
    const std::array<float, 17> f = Layer2FTable();
    const std::array<uint8_t, 17> width = Layer2WidthTable();
    std::array<float, 17> t{};
    for (int q = 0; q < 17; ++q) t[q] = f[width[q]] * c[q];
    return t;
}

}  // namespace

constexpr std::array<float, 64> kScaleFactors = L12ScaleFactorTable();
constexpr std::array<float, 16> kLayer1Requant = Layer1RequantTable();
constexpr std::array<float, 17> kLayer2C = Layer2CTable();
constexpr std::array<float, 17> kLayer2CD = Layer2CDTable();
constexpr std::array<float, 17> kLayer2F = Layer2FTable();
constexpr std::array<int32_t, 17> kLayer2Offset = Layer2OffsetTable();
constexpr std::array<uint8_t, 17> kLayer2Width = Layer2WidthTable();
constexpr std::array<float, 17> kLayer2Factor = Layer2FactorTable();
constexpr std::array<Layer2Triple, 32> kLayer2Degroup3 = Layer2DegroupTable<3, 32>();
constexpr std::array<Layer2Triple, 128> kLayer2Degroup5 = Layer2DegroupTable<5, 128>();
constexpr std::array<Layer2Triple, 1024> kLayer2Degroup9 = Layer2DegroupTable<9, 1024>();

static_assert(kLayer1Requant[1] == 2.0f / 3.0f && kLayer1Requant[15] == 2.0f / 65535.0f);
static_assert(kLayer2CD[0] == kLayer2C[0] * 0.5f && kLayer2CD[16] == kLayer2C[16] / 32768.0f);
static_assert(kLayer2Degroup3[31] == Layer2Triple{1, 1, 0} && kLayer2Degroup9[1023] == Layer2Triple{6, 5, 3});

}  // namespace qvr
