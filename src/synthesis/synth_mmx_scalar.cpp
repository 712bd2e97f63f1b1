// SPDX-License-Identifier: MIT
// The 16-bit synthesis in plain integer code: the reference that every
// vector form must match byte for byte.
#include <cmath>

#include "synthesis/synth_mmx.h"

namespace qvr {

namespace {

int16_t MmxSat(int64_t v) { return int16_t(v < -32768 ? -32768 : v > 32767 ? 32767 : v); }

// The sums are exact (64 bits hold every one); a result beyond 16 bits
// saturates, so a sum past the 32-bit range near full scale gives full scale
// and not its wrapped opposite.

void MmxConvertScalar(const float* block, int16_t* x) {
    for (int i = 0; i < 32; ++i) {
        float v = block[i] * 16384.0f;
        if (v != v) v = 0.0f;  // NaN carries no sound
        v = v < -32768.0f ? -32768.0f : v > 32767.0f ? 32767.0f : v;
        x[i] = int16_t(std::lrint(v));
    }
}

// y = -X of the matrixing, rounded down, in natural order.
void MmxMatrixY(const int16_t* x, int16_t* y) {
    int16_t s[16], w[16], e[8], f[8];
    for (int i = 0; i < 16; ++i) s[i] = MmxSat(x[i] + x[31 - i]);
    // The differences as the odd sums consume them: negated below 8.
    for (int i = 0; i < 8; ++i) w[i] = MmxSat(x[31 - i] - x[i]);
    for (int i = 8; i < 16; ++i) w[i] = MmxSat(x[i] - x[31 - i]);
    for (int i = 0; i < 8; ++i) {
        e[i] = MmxSat(s[i] + s[15 - i]);
        f[i] = MmxSat(s[i] - s[15 - i]);
    }
    for (int q = 0; q < 8; ++q) {
        int64_t sa = 0, sb = 0;
        for (int j = 0; j < 8; ++j) {
            sa += int32_t(MmxCosA[q][j]) * e[j];
            sb += int32_t(MmxCosB[q][j]) * f[j];
        }
        y[4 * q] = MmxSat(-sa >> 14);
        y[4 * q + 2] = MmxSat(-sb >> 14);
    }
    for (int r = 0; r < 16; ++r) {
        int64_t sum = 0;
        for (int j = 0; j < 8; ++j) sum += int32_t(MmxCosOdd[r][j]) * w[j];
        for (int j = 8; j < 16; ++j) sum -= int32_t(MmxCosOdd[r][j]) * w[j];
        y[2 * r + 1] = MmxSat(sum >> 14);
    }
}

// The standard's V[0..63] in the input's scale.
void MmxVector(const int16_t* y, int16_t* v) {
    for (int i = 0; i < 16; ++i) v[i] = MmxSat(-y[16 + i]);
    v[16] = 0;
    for (int i = 17; i < 48; ++i) v[i] = y[48 - i];
    v[48] = y[0];
    for (int i = 49; i < 64; ++i) v[i] = y[i - 48];
}

int16_t MmxRound(int64_t t) {
    // The bias of a negative sum is 16383, not 8191: intended, it is the
    // rounding the output is defined by.
    return MmxSat((t < 0 ? t + 16383 : t) >> 13);
}

void MmxMatrixScalar(const int16_t* x, int16_t* ring, int32_t slot) {
    int16_t y[32];
    MmxMatrixY(x, y);
    MmxVector(y, ring + slot);
}

void MmxSynthScalar(const int16_t* x, int16_t* ring, int32_t slot, int16_t* pcm) {
    MmxMatrixScalar(x, ring, slot);
    for (int n = 0; n < 32; ++n) {
        int64_t sum = 0;
        for (int k = 0; k < 8; ++k) {
            const int16_t* pair = MmxWindow + 64 * k + 16 * (n / 8) + 2 * (n % 8);
            sum += int32_t(pair[0]) * ring[(slot + 128 * k + n) & 1023];
            sum += int32_t(pair[1]) * ring[(slot + 128 * k + 96 + n) & 1023];
        }
        pcm[n] = MmxRound(sum);
    }
}

// The reference for the half-rate step: the whole vector, its odd elements
// kept, and the odd samples from the taps of the full form.
void MmxSynthHalfScalar(const int16_t* x, MmxHalfRing& half, int32_t s, int16_t* odd) {
    int16_t y[32], v[64];
    MmxMatrixY(x, y);
    MmxVector(y, v);
    for (int i = 0; i < 16; ++i) {
        half[s][2 * i] = v[2 * i + 1];
        half[(s - 1) & 15][2 * i + 1] = v[2 * i + 33];
    }
    for (int i = 0; i < 16; ++i) {
        const int n = 2 * i + 1;
        int64_t sum = 0;
        for (int k = 0; k < 8; ++k) {
            const int16_t* pair = MmxWindow + 64 * k + 16 * (n / 8) + 2 * (n % 8);
            const int16_t* row = half[(s + 2 * k) & 15];
            sum += int32_t(pair[0]) * row[2 * i] + int32_t(pair[1]) * row[2 * i + 1];
        }
        odd[i] = MmxRound(sum);
    }
}

}  // namespace

const MmxForm MmxFormScalar = {MmxConvertScalar, MmxSynthScalar, MmxMatrixScalar, MmxSynthHalfScalar, "scalar"};

}  // namespace qvr
