// The floating-point synthesis kernel, compiled once per instruction set:
// each file that includes it gets its own copy of these templates (they
// live in an unnamed namespace), built for its own target. The sums, their
// terms and their order are the same in every copy, so every copy gives the
// same samples.
//
// Every sum is taken in double with its terms in a fixed order, and the loops
// are laid out so that the compiler can do several of them at a time; a
// layout changes where the products are computed, never which ones or in
// what order they are added.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>

#include "interface/decoder_state.h"
#include "synthesis/equalizer.h"
#include "synthesis/synth_float.h"
#include "synthesis/synth_float_tables.h"
#include "synthesis/synth_restart.h"

#if defined(QVR_SYNTH_KERNEL_AVX2)
#include <immintrin.h>
#endif

namespace qvr {

constexpr int kSynthColumns = 16;

// Layouts of the constant tables for the loops below, made from them once.
struct SynthLayouts {
    // The cosine tables by column, [j][q] = table[q][j]: the products of one
    // input value with its whole column lie side by side, so the sums of all
    // eight outputs advance together.
    alignas(16) double cos_a[8][8];
    alignas(16) double cos_b[8][8];
    alignas(16) double cos_odd1[16][8];  // SynthCosOdd for X[4k+1]
    alignas(16) double cos_odd3[16][8];  // SynthCosOdd for X[4k+3]
    // The window runs, [shift][j][k] = SynthWindowRuns[j][k + shift], so that
    // the sixteen entries for any slot start on a 16-byte boundary in one of
    // the two; rows 32 + t hold row 16 + t with every odd entry of the
    // unshifted run negated (see SynthWindow).
    alignas(16) double runs[2][48][32];
};

// Built on first use from the constant tables.
const SynthLayouts& SynthTableLayouts();

// The file that defines QVR_SYNTH_KERNEL_AVX2 gets its copy built for AVX2.
#if defined(QVR_SYNTH_KERNEL_AVX2) && defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#elif defined(QVR_SYNTH_KERNEL_AVX2)
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

namespace {

// out[q] = sum over j of column[j][q] * v[j] for q = 0..7, each sum in two
// partial sums (even j, odd j) taken in order of j and added at the end:
// the same sums, added in the same order, as the row-by-row dot products with v.
template <int N>
inline void SynthColumnSums(const double (*column)[8], const double* v, double* out) {
    double even[8], odd[8];
#pragma GCC unroll 8
    for (int q = 0; q < 8; ++q) {
        even[q] = column[0][q] * v[0];
        odd[q] = column[1][q] * v[1];
    }
#pragma GCC unroll 8
    for (int j = 2; j < N; j += 2) {
#pragma GCC unroll 8
        for (int q = 0; q < 8; ++q) {
            even[q] += column[j][q] * v[j];
            odd[q] += column[j + 1][q] * v[j + 1];
        }
    }
#pragma GCC unroll 8
    for (int q = 0; q < 8; ++q) out[q] = even[q] + odd[q];
}

// X[m] = sum over k of 16384 cos(m(2k+1)pi/64) x[k] with the truncated
// coefficients, through the even/odd butterflies. Without kOdd only the even
// X[m] are computed: the rows the half-rate forms use need no others.
template <bool kOdd>
void SynthMatrix(const double* x, double* X) {
    double s[16], d[16];
    for (int i = 0; i < 16; ++i) {
        s[i] = x[i] + x[31 - i];
        d[i] = x[i] - x[31 - i];
    }
    double e[8], f[8];
    for (int i = 0; i < 8; ++i) {
        e[i] = s[i] + s[15 - i];
        f[i] = s[i] - s[15 - i];
    }
    const SynthLayouts& l = SynthTableLayouts();
    double sums[8];
    SynthColumnSums<8>(l.cos_a, e, sums);
    for (int q = 0; q < 8; ++q) X[4 * q] = sums[q];
    SynthColumnSums<8>(l.cos_b, f, sums);
    for (int q = 0; q < 8; ++q) X[4 * q + 2] = sums[q];
    if constexpr (kOdd) {
        SynthColumnSums<16>(l.cos_odd1, d, sums);
        for (int k = 0; k < 8; ++k) X[4 * k + 1] = sums[k];
        SynthColumnSums<16>(l.cos_odd3, d, sums);
        for (int k = 0; k < 8; ++k) X[4 * k + 3] = sums[k];
    }
}

// Column c of P receives V[0..31], of Q V[32..63] (every step-th row).
void SynthStore(const double* X, float* P, float* Q, int c, int step) {
    for (int t = 0; t < 16; t += step) {
        P[t * kSynthColumns + c] = float(X[16 + t]);
        Q[t * kSynthColumns + c] = float(-X[16 - t]);
    }
    P[16 * kSynthColumns + c] = 0.0f;
    Q[16 * kSynthColumns + c] = float(-X[0]);
    for (int t = step; t < 16; t += step) {
        P[(16 + t) * kSynthColumns + c] = float(-X[32 - t]);
        Q[(16 + t) * kSynthColumns + c] = float(-X[t]);
    }
}

// Sixteen products of one history row with its window run in four partial
// sums (columns i mod 4), each in order of i, added pairwise at the end.
#if defined(QVR_SYNTH_KERNEL_AVX2)
// The four partial sums are the four lanes of one register.
inline __m256d SynthWindowLanes(const double* run, const __m256d* row) {
    __m256d lanes = _mm256_mul_pd(_mm256_loadu_pd(run), row[0]);
    for (int i = 1; i < kSynthColumns / 4; ++i)
        lanes = _mm256_add_pd(lanes, _mm256_mul_pd(_mm256_loadu_pd(run + 4 * i), row[i]));
    return lanes;
}

inline void SynthRowToDouble(const float* row, __m256d* out) {
    for (int i = 0; i < kSynthColumns / 4; ++i) out[i] = _mm256_cvtps_pd(_mm_loadu_ps(row + 4 * i));
}

// The sums (lane 0 + lane 1) + (lane 2 + lane 3) of four rows' lanes, in order.
inline __m256d SynthLanesSum4(__m256d a, __m256d b, __m256d c, __m256d d) {
    const __m256d ab = _mm256_hadd_pd(a, b);  // a01 b01 a23 b23
    const __m256d cd = _mm256_hadd_pd(c, d);  // c01 d01 c23 d23
    return _mm256_add_pd(_mm256_permute2f128_pd(ab, cd, 0x20), _mm256_permute2f128_pd(ab, cd, 0x31));
}

// The windowed sums of rows 0, step, 2 step, ... of P for slot c: the
// portable SynthWindow's sums, four outputs added up at a time.
template <int kStep>
void SynthWindow(const float* P, int c, double* sums) {
    const int first_run = 15 - c;
    const int shift = first_run & 1;
    const double(*runs)[32] = SynthTableLayouts().runs[shift];
    const int first = first_run - shift;
    auto run = [&](int row) { return &runs[row][first]; };
    constexpr int kSums = 32 / kStep;
    __m256d lanes[kSums];
    __m256d row[kSynthColumns / 4];
    SynthRowToDouble(P, row);
    lanes[0] = SynthWindowLanes(run(0), row);
    SynthRowToDouble(P + 16 * kSynthColumns, row);
    lanes[16 / kStep] = SynthWindowLanes(run(16), row);
    for (int t = kStep; t < 16; t += kStep) {
        SynthRowToDouble(P + (16 - t) * kSynthColumns, row);
        lanes[(16 - t) / kStep] = SynthWindowLanes(run(16 - t), row);
        lanes[(16 + t) / kStep] = SynthWindowLanes(run(32 + t), row);
    }
    for (int n = 0; n < kSums; n += 4)
        _mm256_storeu_pd(sums + n, SynthLanesSum4(lanes[n], lanes[n + 1], lanes[n + 2], lanes[n + 3]));
}
#else
inline double SynthWindowRow(const double* run, const float* row) {
    double lane[4];
    for (int l = 0; l < 4; ++l) lane[l] = run[l] * double(row[l]);
    for (int i = 4; i < kSynthColumns; i += 4)
        for (int l = 0; l < 4; ++l) lane[l] += run[i + l] * double(row[i + l]);
    return (lane[0] + lane[1]) + (lane[2] + lane[3]);
}

// The same for one row against two runs at once.
inline void SynthWindowRowTwice(const double* run0, const double* run1, const float* row, double* out0,
                                double* out1) {
    double lane0[4], lane1[4];
    for (int l = 0; l < 4; ++l) {
        const double h = row[l];
        lane0[l] = run0[l] * h;
        lane1[l] = run1[l] * h;
    }
    for (int i = 4; i < kSynthColumns; i += 4)
        for (int l = 0; l < 4; ++l) {
            const double h = row[i + l];
            lane0[l] += run0[i + l] * h;
            lane1[l] += run1[i + l] * h;
        }
    *out0 = (lane0[0] + lane0[1]) + (lane0[2] + lane0[3]);
    *out1 = (lane1[0] + lane1[1]) + (lane1[2] + lane1[3]);
}
#endif

#if !defined(QVR_SYNTH_KERNEL_AVX2)
// The windowed sums of rows 0, step, 2 step, ... of P for slot c.
//
// Rows 16 + t and 16 - t (t = 1..15) of a history half hold the same values,
// negated in the columns that were stored while the half was P (V[16 + t] =
// -V[16 - t]) and equal in the others (V[48 + t] = V[48 - t]). Those are the
// columns of the half's own parity, and in the run of slot c they fall on the
// odd run entries: so row 16 + t is row 16 - t against a run with its odd
// entries negated, products and sums unchanged, and each such pair of rows
// is read and converted once.
template <int kStep>
void SynthWindow(const float* P, int c, double* sums) {
    const int first_run = 15 - c;
    const int shift = first_run & 1;
    const double(*runs)[32] = SynthTableLayouts().runs[shift];
    const int first = first_run - shift;
    auto run = [&](int row) { return std::assume_aligned<16>(&runs[row][first]); };
    sums[0] = SynthWindowRow(run(0), P);
    sums[16 / kStep] = SynthWindowRow(run(16), P + 16 * kSynthColumns);
    for (int t = kStep; t < 16; t += kStep)
        SynthWindowRowTwice(run(16 - t), run(32 + t), P + (16 - t) * kSynthColumns, &sums[(16 - t) / kStep],
                            &sums[(16 + t) / kStep]);
}
#endif

// SynthConvertSingle or SynthConvertMix on every sum of a block, in two
// passes over all of them so that the compiler can do two sums at a time.
// The upper clip comes after the rounding here: rounding is monotonic and
// leaves the upper limit as it is, so every sum above it still ends at
// 32767, and all others take the same steps as in the two conversions.
template <int N, bool kMix>
void SynthConvertBlock(double* sums, int16_t* pcm) {
    constexpr double kLow = kMix ? -32768.0 : -16384.0;
    for (int n = 0; n < N; ++n) sums[n] = sums[n] > kLow ? sums[n] : kLow;
    for (int n = 0; n < N; ++n) {
        const double v = kMix ? SynthRoundNearest(sums[n]) : 2.0 * SynthRoundNearest(sums[n]);
        pcm[n] = int16_t(int32_t(v < 32767.0 ? v : 32767.0));
    }
}

// The common body: x is the (equalized, for mixing summed) block in double.
// kHalf: only the even rows and samples; kMix: the sum is the sample itself.
template <bool kHalf, bool kMix>
void SynthRun(const double* x, int ch, void* out) {
    FloatSynthState& f = Decoder.synth.flt;
    // The parity always equals the slot's own (16 is even); SynthWindow
    // counts on it.
    const int p = (f.parity[ch] ^ 1) & 1;
    const int c = (f.slot[ch] + 1) & 15;
    f.parity[ch] = p;
    f.slot[ch] = c;

    double X[32];
    SynthMatrix<!kHalf>(x, X);
    constexpr int kStep = kHalf ? 2 : 1;
    float* P = f.SynthHistory[ch][p];
    float* Q = f.SynthHistory[ch][p ^ 1];
    SynthStore(X, P, Q, c, kStep);

    constexpr int kSamples = 32 / kStep;
    double sums[kSamples];
    SynthWindow<kStep>(P, c, sums);
    int16_t pcm[kSamples];
    SynthConvertBlock<kSamples, kMix>(sums, pcm);

    // Only the sample's own two bytes: in interleaved layouts the bytes
    // between belong to the other channel.
    uint8_t* dst = static_cast<uint8_t*>(out);
    const ptrdiff_t stride = Decoder.shared.pcm.SynthOutputStride;
    for (int n = 0; n < kSamples; ++n) std::memcpy(dst + n * stride, &pcm[n], sizeof pcm[n]);
}

template <bool kHalf>
void SynthSingle(float* block, int ch, void* out) {
    EqualizerApply(block);
    SynthRestartIfPending();
    double x[32];
    for (int i = 0; i < 32; ++i) x[i] = block[i];
    SynthRun<kHalf, false>(x, ch & 1, out);
}

// The matrixing is linear, so the two blocks are summed before it rather
// than matrixed apart and their sums added.
template <bool kHalf>
void SynthMix(float* block0, float* block1, void* out) {
    EqualizerApply(block0);
    EqualizerApply(block1);
    SynthRestartIfPending();
    double x[32];
    for (int i = 0; i < 32; ++i) x[i] = double(block0[i]) + double(block1[i]);
    SynthRun<kHalf, true>(x, 0, out);
}

}  // namespace

#if defined(QVR_SYNTH_KERNEL_AVX2) && defined(__clang__)
#pragma clang attribute pop
#elif defined(QVR_SYNTH_KERNEL_AVX2)
#pragma GCC pop_options
#endif

}  // namespace qvr
