// SPDX-License-Identifier: MIT
// The floating-point synthesis kernel, compiled once per instruction set:
// each file that includes it gets its own copy of these templates (they
// live in an unnamed namespace), built for its own target: the portable
// copy in plain C++, and copies with SSE2 (four lanes) and AVX2 (eight).
//
// Every sum is taken in single precision with its terms in a fixed order,
// the same in every copy; a copy only changes how many of the sums advance
// at once, never which products are taken or in what order they are added.
// There is no fused multiply-add (the AVX2 copy is built without FMA), so
// every product is rounded before it is added, and every copy gives the
// same samples.
#pragma once

#include <cstdint>
#include <cstring>

#include "synthesis/equalizer.h"
#include "synthesis/synth_float.h"
#include "synthesis/synth_float_tables.h"
#include "synthesis/synth_restart.h"
#include "synthesis/synthesis_state.h"

#if defined(QVR_SYNTH_KERNEL_AVX2)
#include <immintrin.h>
#elif defined(QVR_SYNTH_KERNEL_SSE2)
#include <emmintrin.h>
#endif

namespace qvr {

constexpr int kSynthColumns = 16;

#if defined(QVR_SYNTH_KERNEL_AVX2) && defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#elif defined(QVR_SYNTH_KERNEL_AVX2)
#pragma GCC push_options
#pragma GCC target("avx2")
#elif defined(QVR_SYNTH_KERNEL_SSE2) && defined(__clang__)
#pragma clang attribute push(__attribute__((target("sse2"))), apply_to = function)
#elif defined(QVR_SYNTH_KERNEL_SSE2)
#pragma GCC push_options
#pragma GCC target("sse2")
#endif

namespace {

// The sums of a block and the new vector's values by row travel in these,
// kSynthLanes at a time.
#if defined(QVR_SYNTH_KERNEL_AVX2)
using SynthVec = __m256;
constexpr int kSynthLanes = 8;
#elif defined(QVR_SYNTH_KERNEL_SSE2)
using SynthVec = __m128;
constexpr int kSynthLanes = 4;
#else
using SynthVec = float;
constexpr int kSynthLanes = 1;
#endif

// The butterfly values of the matrixing: e[i] = s[i] + s[15 - i], f[i] =
// s[i] - s[15 - i] (i = 0..7) and d[i] = x[i] - x[31 - i] (i = 0..15), with
// s[i] = x[i] + x[31 - i].
struct SynthButterflies {
    alignas(32) float e[8];
    alignas(32) float f[8];
    alignas(32) float d[16];
};

// The matrixing outputs, first by residue as the column sums give them:
// a[q] = X[4q], b[q] = X[4q + 2], odd1[k] = X[4k + 1], odd3[k] = X[4k + 3];
// then in order, x[m] = X[m].
struct SynthOutputs {
    alignas(32) float a[8];
    alignas(32) float b[8];
    alignas(32) float odd1[8];
    alignas(32) float odd3[8];
    alignas(32) float x[32];
};

// ---------------------------------------------------------------- matrixing

#if defined(QVR_SYNTH_KERNEL_AVX2)
// In halves: callers copy their blocks in 16-byte pieces just before, and
// a load that spans two pending stores waits until both have finished.
inline __m256 SynthLoadHalves(const float* p) {
    return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(p)), _mm_loadu_ps(p + 4), 1);
}

template <bool kMix>
inline __m256 SynthInput8(const float* block0, const float* block1, int i) {
    const __m256 v = SynthLoadHalves(block0 + 8 * i);
    return kMix ? _mm256_add_ps(v, SynthLoadHalves(block1 + 8 * i)) : v;
}

inline __m256 SynthReverse8(__m256 v) { return _mm256_permutevar8x32_ps(v, _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0)); }
#elif defined(QVR_SYNTH_KERNEL_SSE2)
template <bool kMix>
inline __m128 SynthInput4(const float* block0, const float* block1, int i) {
    const __m128 v = _mm_loadu_ps(block0 + 4 * i);
    return kMix ? _mm_add_ps(v, _mm_loadu_ps(block1 + 4 * i)) : v;
}

inline __m128 SynthReverse4(__m128 v) { return _mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 1, 2, 3)); }
// [0, v[0], v[1], v[2]] and [v[3], 0, 0, 0]
inline __m128 SynthUp4(__m128 v) { return _mm_castsi128_ps(_mm_slli_si128(_mm_castps_si128(v), 4)); }
inline __m128 SynthDown4(__m128 v) { return _mm_castsi128_ps(_mm_srli_si128(_mm_castps_si128(v), 12)); }
#endif

// x = block0, or block0 + block1 for the mixing forms (the matrixing is
// linear, so the two blocks are added before it rather than matrixed apart).
template <bool kMix>
[[gnu::always_inline]] inline void SynthButterfly(const float* block0, const float* block1, SynthButterflies& bf) {
#if defined(QVR_SYNTH_KERNEL_AVX2)
    const __m256 x0 = SynthInput8<kMix>(block0, block1, 0), x1 = SynthInput8<kMix>(block0, block1, 1);
    const __m256 x2 = SynthReverse8(SynthInput8<kMix>(block0, block1, 2));
    const __m256 x3 = SynthReverse8(SynthInput8<kMix>(block0, block1, 3));
    const __m256 s_lo = _mm256_add_ps(x0, x3), s_hi = SynthReverse8(_mm256_add_ps(x1, x2));
    _mm256_store_ps(bf.d, _mm256_sub_ps(x0, x3));
    _mm256_store_ps(bf.d + 8, _mm256_sub_ps(x1, x2));
    _mm256_store_ps(bf.e, _mm256_add_ps(s_lo, s_hi));
    _mm256_store_ps(bf.f, _mm256_sub_ps(s_lo, s_hi));
#elif defined(QVR_SYNTH_KERNEL_SSE2)
    __m128 s[4];
    for (int i = 0; i < 4; ++i) {
        const __m128 lo = SynthInput4<kMix>(block0, block1, i);
        const __m128 hi = SynthReverse4(SynthInput4<kMix>(block0, block1, 7 - i));
        s[i] = _mm_add_ps(lo, hi);
        _mm_store_ps(bf.d + 4 * i, _mm_sub_ps(lo, hi));
    }
    for (int i = 0; i < 2; ++i) {
        const __m128 hi = SynthReverse4(s[3 - i]);
        _mm_store_ps(bf.e + 4 * i, _mm_add_ps(s[i], hi));
        _mm_store_ps(bf.f + 4 * i, _mm_sub_ps(s[i], hi));
    }
#else
    float x[32], s[16];
    for (int i = 0; i < 32; ++i) x[i] = kMix ? block0[i] + block1[i] : block0[i];
    for (int i = 0; i < 16; ++i) {
        s[i] = x[i] + x[31 - i];
        bf.d[i] = x[i] - x[31 - i];
    }
    for (int i = 0; i < 8; ++i) {
        bf.e[i] = s[i] + s[15 - i];
        bf.f[i] = s[i] - s[15 - i];
    }
#endif
}

// out[q] = sum over j of column[j][q] * v[j] for q = 0..7, in K partial
// sums (j mod K), each in order of j, added pairwise at the end: (p0 + p1),
// or (p0 + p1) + (p2 + p3). The partial sums keep the chains of dependent
// additions short.
template <int N, int K>
inline void SynthColumnSums(const float (*column)[8], const float* v, float* out) {
    static_assert(N % K == 0 && (K == 2 || K == 4));
#if defined(QVR_SYNTH_KERNEL_AVX2)
    __m256 part[K];
#pragma GCC unroll 4
    for (int r = 0; r < K; ++r) part[r] = _mm256_mul_ps(_mm256_load_ps(column[r]), _mm256_broadcast_ss(v + r));
#pragma GCC unroll 8
    for (int j = K; j < N; j += K)
#pragma GCC unroll 4
        for (int r = 0; r < K; ++r)
            part[r] =
                _mm256_add_ps(part[r], _mm256_mul_ps(_mm256_load_ps(column[j + r]), _mm256_broadcast_ss(v + j + r)));
    __m256 sum = _mm256_add_ps(part[0], part[1]);
    if constexpr (K == 4) sum = _mm256_add_ps(sum, _mm256_add_ps(part[2], part[3]));
    _mm256_store_ps(out, sum);
#elif defined(QVR_SYNTH_KERNEL_SSE2)
#pragma GCC unroll 2
    for (int h = 0; h < 8; h += 4) {
        __m128 part[K];
#pragma GCC unroll 4
        for (int r = 0; r < K; ++r) part[r] = _mm_mul_ps(_mm_load_ps(column[r] + h), _mm_set1_ps(v[r]));
#pragma GCC unroll 8
        for (int j = K; j < N; j += K)
#pragma GCC unroll 4
            for (int r = 0; r < K; ++r)
                part[r] = _mm_add_ps(part[r], _mm_mul_ps(_mm_load_ps(column[j + r] + h), _mm_set1_ps(v[j + r])));
        __m128 sum = _mm_add_ps(part[0], part[1]);
        if constexpr (K == 4) sum = _mm_add_ps(sum, _mm_add_ps(part[2], part[3]));
        _mm_store_ps(out + h, sum);
    }
#else
    float part[K][8];
    for (int r = 0; r < K; ++r)
        for (int q = 0; q < 8; ++q) part[r][q] = column[r][q] * v[r];
    for (int j = K; j < N; j += K)
        for (int r = 0; r < K; ++r)
            for (int q = 0; q < 8; ++q) part[r][q] += column[j + r][q] * v[j + r];
    for (int q = 0; q < 8; ++q) {
        float sum = part[0][q] + part[1][q];
        if constexpr (K == 4) sum += part[2][q] + part[3][q];
        out[q] = sum;
    }
#endif
}

// X.x from the sums by residue (only the even entries without kOdd).
template <bool kOdd>
[[gnu::always_inline]] inline void SynthInterleave(SynthOutputs& X) {
#if defined(QVR_SYNTH_KERNEL_AVX2)
    // Without kOdd the odd entries are never read; zeros keep them defined.
    const __m256 zero = _mm256_setzero_ps();
    const __m256 a = _mm256_load_ps(X.a), b = _mm256_load_ps(X.b);
    const __m256 o1 = kOdd ? _mm256_load_ps(X.odd1) : zero, o3 = kOdd ? _mm256_load_ps(X.odd3) : zero;
    const __m256 u0 = _mm256_unpacklo_ps(a, o1), u1 = _mm256_unpackhi_ps(a, o1);
    const __m256 v0 = _mm256_unpacklo_ps(b, o3), v1 = _mm256_unpackhi_ps(b, o3);
    // w[i] = [X[4i..4i+3] | X[16+4i..16+4i+3]]
    const __m256 w0 = _mm256_shuffle_ps(u0, v0, _MM_SHUFFLE(1, 0, 1, 0));
    const __m256 w1 = _mm256_shuffle_ps(u0, v0, _MM_SHUFFLE(3, 2, 3, 2));
    const __m256 w2 = _mm256_shuffle_ps(u1, v1, _MM_SHUFFLE(1, 0, 1, 0));
    const __m256 w3 = _mm256_shuffle_ps(u1, v1, _MM_SHUFFLE(3, 2, 3, 2));
    _mm256_store_ps(X.x, _mm256_permute2f128_ps(w0, w1, 0x20));
    _mm256_store_ps(X.x + 8, _mm256_permute2f128_ps(w2, w3, 0x20));
    _mm256_store_ps(X.x + 16, _mm256_permute2f128_ps(w0, w1, 0x31));
    _mm256_store_ps(X.x + 24, _mm256_permute2f128_ps(w2, w3, 0x31));
#elif defined(QVR_SYNTH_KERNEL_SSE2)
    const __m128 zero = _mm_setzero_ps();
    for (int h = 0; h < 8; h += 4) {
        const __m128 a = _mm_load_ps(X.a + h), b = _mm_load_ps(X.b + h);
        const __m128 o1 = kOdd ? _mm_load_ps(X.odd1 + h) : zero, o3 = kOdd ? _mm_load_ps(X.odd3 + h) : zero;
        const __m128 u0 = _mm_unpacklo_ps(a, o1), u1 = _mm_unpackhi_ps(a, o1);
        const __m128 v0 = _mm_unpacklo_ps(b, o3), v1 = _mm_unpackhi_ps(b, o3);
        _mm_store_ps(X.x + 4 * h, _mm_movelh_ps(u0, v0));
        _mm_store_ps(X.x + 4 * h + 4, _mm_movehl_ps(v0, u0));
        _mm_store_ps(X.x + 4 * h + 8, _mm_movelh_ps(u1, v1));
        _mm_store_ps(X.x + 4 * h + 12, _mm_movehl_ps(v1, u1));
    }
#else
    for (int q = 0; q < 8; ++q) {
        X.x[4 * q] = X.a[q];
        X.x[4 * q + 1] = kOdd ? X.odd1[q] : 0.0f;
        X.x[4 * q + 2] = X.b[q];
        X.x[4 * q + 3] = kOdd ? X.odd3[q] : 0.0f;
    }
#endif
}

// X[m] = sum over k of 16384 cos(m(2k+1)pi/64) x[k] with the truncated
// coefficients, through the butterflies. Without kOdd only the even X[m]
// are computed: the rows the half-rate forms use need no others.
template <bool kOdd>
[[gnu::always_inline]] inline void SynthMatrix(const SynthButterflies& bf, SynthOutputs& X) {
    const SynthFloatLayouts& l = SynthLayouts;
    SynthColumnSums<8, 2>(l.cos_a, bf.e, X.a);
    SynthColumnSums<8, 2>(l.cos_b, bf.f, X.b);
    if constexpr (kOdd) {
        SynthColumnSums<16, 4>(l.cos_odd1, bf.d, X.odd1);
        SynthColumnSums<16, 4>(l.cos_odd3, bf.d, X.odd3);
    }
    SynthInterleave<kOdd>(X);
}

// Column c of P receives V[0..31], of Q V[32..63] (every step-th row).
template <int kStep>
[[gnu::always_inline]] inline void SynthStore(const SynthOutputs& X, float* P, float* Q, int c) {
    const float* x = X.x;
    P += c;
    Q += c;
    P[0] = x[16];
    Q[0] = -x[16];
    P[16 * kSynthColumns] = 0.0f;
    Q[16 * kSynthColumns] = -x[0];
    for (int t = kStep; t < 16; t += kStep) {
        P[t * kSynthColumns] = x[16 + t];
        Q[t * kSynthColumns] = -x[16 - t];
        P[(16 + t) * kSynthColumns] = -x[32 - t];
        Q[(16 + t) * kSynthColumns] = -x[t];
    }
}

// ---------------------------------------------------------------- windowing

// Output j of slot c pairs row j of P (row 32 - j for j > 16, see below) with
// the sixteen entries of runs[j] from 15 - c on. Column c, the new vector,
// always meets entry 15 (window column 0): its product is added last, and
// entry 15 is held as 0 in the runs (so the stale value there counts for
// nothing unless it is not finite, which no decode produces). With p[i] =
// run[i] * h[i] over the sixteen columns,
//   a[l] = p[l] + p[l + 8], b[l] = a[l] + a[l + 4],
//   sum[j] = ((b[0] + b[2]) + (b[1] + b[3])) + newest[j] * N[j],
// N[j] the new vector's value in row j. So the windowing runs before the new
// vector is stored, and never waits for those narrow stores to reach the
// cache as a wide load of a row that one of them has just written would.
//
// Rows 16 + t and 16 - t (t = 1..15) of a history half hold the same values,
// negated in the columns that were stored while the half was P (V[16 + t] =
// -V[16 - t]) and equal in the others (V[48 + t] = V[48 - t]). Those are the
// columns of the half's own parity, and in the run of slot c they fall on the
// odd run entries: so row 16 + t is row 16 - t against a run with its odd
// entries negated, the same products and sums, and the rows 17..31 of a half
// are never read.
inline int SynthWindowRow(int j) { return j <= 16 ? j : 32 - j; }

// N[n] for the sums n = 0, 1, ... of rows 0, step, 2 step, ...: X[16 + j]
// for j < 16, 0 for j = 16, X[48 - j] above.
template <int kStep>
[[gnu::always_inline]] inline void SynthNewest(const SynthOutputs& X, SynthVec* N) {
#if defined(QVR_SYNTH_KERNEL_AVX2)
    // Lane 0 kept, then the others reversed.
    const __m256i turn = _mm256_setr_epi32(0, 7, 6, 5, 4, 3, 2, 1);
    const __m256 zero = _mm256_setzero_ps();
    if constexpr (kStep == 1) {
        const __m256 n0 = _mm256_load_ps(X.x + 16), n1 = _mm256_load_ps(X.x + 24);
        N[0] = n0;
        N[1] = n1;
        N[2] = _mm256_blend_ps(_mm256_permutevar8x32_ps(n1, turn), zero, 1);
        N[3] = _mm256_blend_ps(_mm256_permutevar8x32_ps(n0, turn), n1, 1);
    } else {
        const __m128 a = _mm_load_ps(X.a + 4), b = _mm_load_ps(X.b + 4);
        const __m256 n0 = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_unpacklo_ps(a, b)), _mm_unpackhi_ps(a, b), 1);
        N[0] = n0;
        N[1] = _mm256_blend_ps(_mm256_permutevar8x32_ps(n0, turn), zero, 1);
    }
#elif defined(QVR_SYNTH_KERNEL_SSE2)
    if constexpr (kStep == 1) {
        __m128 y[4];  // X[16..19], X[20..23], X[24..27], X[28..31]
        for (int i = 0; i < 4; ++i) {
            y[i] = _mm_load_ps(X.x + 16 + 4 * i);
            N[i] = y[i];
        }
        N[4] = SynthUp4(SynthReverse4(y[3]));
        for (int i = 1; i < 4; ++i)
            N[4 + i] = _mm_or_ps(SynthDown4(SynthReverse4(y[4 - i])), SynthUp4(SynthReverse4(y[3 - i])));
    } else {
        const __m128 a = _mm_load_ps(X.a + 4), b = _mm_load_ps(X.b + 4);
        const __m128 y0 = _mm_unpacklo_ps(a, b), y1 = _mm_unpackhi_ps(a, b);  // X[16, 18, .. 30]
        N[0] = y0;
        N[1] = y1;
        N[2] = SynthUp4(SynthReverse4(y1));
        N[3] = _mm_or_ps(SynthDown4(SynthReverse4(y1)), SynthUp4(SynthReverse4(y0)));
    }
#else
    for (int n = 0; n < 32 / kStep; ++n) {
        const int j = n * kStep;
        N[n] = j < 16 ? X.x[16 + j] : j == 16 ? 0.0f : X.x[48 - j];
    }
#endif
}

#if defined(QVR_SYNTH_KERNEL_AVX2)
// Lane l: a[l] of output j.
inline __m256 SynthWindowLanes(const float* P, const float* runs, int j) {
    const float* h = P + SynthWindowRow(j) * kSynthColumns;
    const float* run = runs + 32 * j;
    return _mm256_add_ps(_mm256_mul_ps(_mm256_load_ps(h), _mm256_loadu_ps(run)),
                         _mm256_mul_ps(_mm256_load_ps(h + 8), _mm256_loadu_ps(run + 8)));
}

// The sums of rows 0, step, 2 step, ... of P for slot c, eight at a time:
// the eight lane sets in the order 0, 4, 1, 5, 2, 6, 3, 7, so that the
// additions across them leave the sums in order.
template <int kStep>
[[gnu::always_inline]] inline void SynthWindow(const float* P, int c, const SynthOutputs& X, SynthVec* sums) {
    SynthVec N[32 / kStep / kSynthLanes];
    SynthNewest<kStep>(X, N);
    const float* newest = kStep == 1 ? SynthLayouts.newest : SynthLayouts.newest_even;
    const float* runs = &SynthLayouts.runs[0][15 - c];
    constexpr int kOrder[8] = {0, 4, 1, 5, 2, 6, 3, 7};
#pragma GCC unroll 4
    for (int g = 0; g < 4 / kStep; ++g) {
        __m256 a[8];
#pragma GCC unroll 8
        for (int i = 0; i < 8; ++i) a[i] = SynthWindowLanes(P, runs, (8 * g + kOrder[i]) * kStep);
        __m256 b[4];  // [b of set 2i | b of set 2i + 1]
#pragma GCC unroll 4
        for (int i = 0; i < 4; ++i)
            b[i] = _mm256_add_ps(_mm256_permute2f128_ps(a[2 * i], a[2 * i + 1], 0x20),
                                 _mm256_permute2f128_ps(a[2 * i], a[2 * i + 1], 0x31));
        // [b0 + b2 of sets 0, 2, b1 + b3 of sets 0, 2 | the same of sets 1, 3], and of sets 4..7
        const __m256 t0 = _mm256_add_ps(_mm256_unpacklo_ps(b[0], b[1]), _mm256_unpackhi_ps(b[0], b[1]));
        const __m256 t1 = _mm256_add_ps(_mm256_unpacklo_ps(b[2], b[3]), _mm256_unpackhi_ps(b[2], b[3]));
        const __m256 t = _mm256_add_ps(_mm256_shuffle_ps(t0, t1, _MM_SHUFFLE(1, 0, 1, 0)),
                                       _mm256_shuffle_ps(t0, t1, _MM_SHUFFLE(3, 2, 3, 2)));
        sums[g] = _mm256_add_ps(t, _mm256_mul_ps(_mm256_load_ps(newest + 8 * g), N[g]));
    }
}
#elif defined(QVR_SYNTH_KERNEL_SSE2)
// Lane l: b[l] of output j.
inline __m128 SynthWindowLanes(const float* P, const float* runs, int j) {
    const float* h = P + SynthWindowRow(j) * kSynthColumns;
    const float* run = runs + 32 * j;
    __m128 p[4];
#pragma GCC unroll 4
    for (int i = 0; i < 4; ++i) p[i] = _mm_mul_ps(_mm_load_ps(h + 4 * i), _mm_loadu_ps(run + 4 * i));
    return _mm_add_ps(_mm_add_ps(p[0], p[2]), _mm_add_ps(p[1], p[3]));
}

// The sums of rows 0, step, 2 step, ... of P for slot c, four at a time.
template <int kStep>
[[gnu::always_inline]] inline void SynthWindow(const float* P, int c, const SynthOutputs& X, SynthVec* sums) {
    SynthVec N[32 / kStep / kSynthLanes];
    SynthNewest<kStep>(X, N);
    const float* newest = kStep == 1 ? SynthLayouts.newest : SynthLayouts.newest_even;
    const float* runs = &SynthLayouts.runs[0][15 - c];
#pragma GCC unroll 8
    for (int g = 0; g < 8 / kStep; ++g) {
        const int j = 4 * g * kStep;
        const __m128 b0 = SynthWindowLanes(P, runs, j), b1 = SynthWindowLanes(P, runs, j + kStep);
        const __m128 b2 = SynthWindowLanes(P, runs, j + 2 * kStep), b3 = SynthWindowLanes(P, runs, j + 3 * kStep);
        // [b0 + b2 of sums 0, 1, b1 + b3 of sums 0, 1], and of sums 2, 3
        const __m128 t0 = _mm_add_ps(_mm_unpacklo_ps(b0, b1), _mm_unpackhi_ps(b0, b1));
        const __m128 t1 = _mm_add_ps(_mm_unpacklo_ps(b2, b3), _mm_unpackhi_ps(b2, b3));
        const __m128 t = _mm_add_ps(_mm_movelh_ps(t0, t1), _mm_movehl_ps(t1, t0));
        sums[g] = _mm_add_ps(t, _mm_mul_ps(_mm_load_ps(newest + 4 * g), N[g]));
    }
}
#else
// The sums of rows 0, step, 2 step, ... of P for slot c.
template <int kStep>
[[gnu::always_inline]] inline void SynthWindow(const float* P, int c, const SynthOutputs& X, SynthVec* sums) {
    SynthVec N[32 / kStep];
    SynthNewest<kStep>(X, N);
    const float* newest = kStep == 1 ? SynthLayouts.newest : SynthLayouts.newest_even;
    const float* runs = &SynthLayouts.runs[0][15 - c];
    for (int n = 0; n < 32 / kStep; ++n) {
        const int j = n * kStep;
        const float* h = P + SynthWindowRow(j) * kSynthColumns;
        const float* run = runs + 32 * j;
        float a[8], b[4];
        for (int l = 0; l < 8; ++l) a[l] = run[l] * h[l] + run[l + 8] * h[l + 8];
        for (int l = 0; l < 4; ++l) b[l] = a[l] + a[l + 4];
        sums[n] = ((b[0] + b[2]) + (b[1] + b[3])) + newest[n] * N[n];
    }
}
#endif

// ---------------------------------------------------------------- conversion

// Four or eight sums held to [low, high], rounded, doubled unless mixing.
#if defined(QVR_SYNTH_KERNEL_AVX2)
template <bool kMix>
inline __m256i SynthRound8(__m256 sums, __m256 low, __m256 high) {
    const __m256i r = _mm256_cvtps_epi32(_mm256_min_ps(_mm256_max_ps(sums, low), high));
    return kMix ? r : _mm256_add_epi32(r, r);
}
#elif defined(QVR_SYNTH_KERNEL_SSE2)
template <bool kMix>
inline __m128i SynthRound4(__m128 sums, __m128 low, __m128 high) {
    const __m128i r = _mm_cvtps_epi32(_mm_min_ps(_mm_max_ps(sums, low), high));
    return kMix ? r : _mm_add_epi32(r, r);
}
#endif

// SynthConvertSingle or SynthConvertMix on every sum of a block, the
// samples side by side from out (any byte address). The vector
// copies hold each sum to the same range (a NaN goes low there too: the
// maximum takes its second operand), round it in the default mode as the
// portable copy does, and let the saturating pack do the upper clip of the
// doubled single-channel sample.
template <int N, bool kMix>
[[gnu::always_inline]] inline void SynthConvertBlock(const SynthVec* sums, void* out) {
    uint8_t* bytes = static_cast<uint8_t*>(out);
#if defined(QVR_SYNTH_KERNEL_AVX2)
    const __m256 low = _mm256_set1_ps(kMix ? -32768.0f : -16384.0f);
    const __m256 high = _mm256_set1_ps(kMix ? 32767.0f : 16384.0f);
#pragma GCC unroll 2
    for (int n = 0; n < N; n += 16) {
        const __m256i r0 = SynthRound8<kMix>(sums[n / 8], low, high);
        const __m256i r1 = SynthRound8<kMix>(sums[n / 8 + 1], low, high);
        const __m256i packed = _mm256_permute4x64_epi64(_mm256_packs_epi32(r0, r1), 0xD8);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(bytes + 2 * n), packed);
    }
#elif defined(QVR_SYNTH_KERNEL_SSE2)
    const __m128 low = _mm_set1_ps(kMix ? -32768.0f : -16384.0f);
    const __m128 high = _mm_set1_ps(kMix ? 32767.0f : 16384.0f);
#pragma GCC unroll 4
    for (int n = 0; n < N; n += 8)
        _mm_storeu_si128(
            reinterpret_cast<__m128i*>(bytes + 2 * n),
            _mm_packs_epi32(SynthRound4<kMix>(sums[n / 4], low, high), SynthRound4<kMix>(sums[n / 4 + 1], low, high)));
#else
    for (int n = 0; n < N; ++n) {
        const int16_t v = kMix ? SynthConvertMix(sums[n]) : SynthConvertSingle(sums[n]);
        std::memcpy(bytes + 2 * n, &v, sizeof v);
    }
#endif
}

// ---------------------------------------------------------------- the call

template <int N, int kStride>
[[gnu::always_inline]] inline void SynthScatter(const int16_t* pcm, uint8_t* dst) {
#pragma GCC unroll 32
    for (int n = 0; n < N; ++n) std::memcpy(dst + kStride * n, &pcm[n], sizeof pcm[n]);
}

// kHalf: only the even rows and samples; kMix: the sum is the sample itself.
template <bool kHalf, bool kMix>
void SynthRun(FloatSynthState& f, const float* block0, const float* block1, int ch, void* out, ptrdiff_t stride) {
    // The parity always equals the slot's own (16 is even); SynthWindow
    // counts on it.
    const int p = (f.parity[ch] ^ 1) & 1;
    const int c = (f.slot[ch] + 1) & 15;
    f.parity[ch] = p;
    f.slot[ch] = c;

    SynthButterflies bf;
    SynthButterfly<kMix>(block0, block1, bf);
    SynthOutputs X;
    SynthMatrix<!kHalf>(bf, X);
    constexpr int kStep = kHalf ? 2 : 1;
    float* P = f.SynthHistory[ch][p];
    float* Q = f.SynthHistory[ch][p ^ 1];
    constexpr int kSamples = 32 / kStep;
    SynthVec sums[kSamples / kSynthLanes];
    SynthWindow<kStep>(P, c, X, sums);
    SynthStore<kStep>(X, P, Q, c);
    if (stride == 2) {
        SynthConvertBlock<kSamples, kMix>(sums, out);
        return;
    }
    // Only the sample's own two bytes: in interleaved layouts the bytes
    // between belong to the other channel.
    alignas(32) int16_t pcm[kSamples];
    SynthConvertBlock<kSamples, kMix>(sums, pcm);
    uint8_t* dst = static_cast<uint8_t*>(out);
    switch (stride) {
        // The strides of the router's layouts: one move per sample at a
        // fixed offset, no loop.
        case 4: SynthScatter<kSamples, 4>(pcm, dst); break;
        case 8: SynthScatter<kSamples, 8>(pcm, dst); break;
        default:
            for (int n = 0; n < kSamples; ++n) std::memcpy(dst + n * stride, &pcm[n], sizeof pcm[n]);
    }
}

template <bool kHalf>
void SynthSingle(SynthesisState& s, float* block, int ch, void* out, ptrdiff_t stride) {
    EqualizerApply(s.eq, block);
    SynthRestartIfPending(s);
    SynthRun<kHalf, false>(s.flt, block, nullptr, ch & 1, out, stride);
}

template <bool kHalf>
void SynthMix(SynthesisState& s, float* block0, float* block1, void* out, ptrdiff_t stride) {
    EqualizerApply(s.eq, block0);
    EqualizerApply(s.eq, block1);
    SynthRestartIfPending(s);
    SynthRun<kHalf, true>(s.flt, block0, block1, 0, out, stride);
}

}  // namespace

#if (defined(QVR_SYNTH_KERNEL_AVX2) || defined(QVR_SYNTH_KERNEL_SSE2)) && defined(__clang__)
#pragma clang attribute pop
#elif defined(QVR_SYNTH_KERNEL_AVX2) || defined(QVR_SYNTH_KERNEL_SSE2)
#pragma GCC pop_options
#endif

}  // namespace qvr
