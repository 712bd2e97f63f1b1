// SPDX-License-Identifier: MIT
// The 16-bit synthesis with SSE2: the integer rules of the scalar form with
// eight 16-bit lanes, pmaddwd for the products and saturating adds, packs
// and shifts where the rules saturate or round. Its 32-bit sums are exact
// below kMmxExactAbsSum; blocks nearer full scale take the scalar form.
#include "synthesis/synth_mmx.h"

#if defined(__x86_64__) || defined(__i386__)

#include <emmintrin.h>

#define QVR_SSE2 __attribute__((target("sse2")))

namespace qvr {

namespace {

QVR_SSE2 inline __m128i MmxLoad(const int16_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

QVR_SSE2 inline void MmxStore(int16_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

QVR_SSE2 inline __m128i MmxReverse(__m128i v) {
    v = _mm_shufflelo_epi16(v, 0x1B);
    v = _mm_shufflehi_epi16(v, 0x1B);
    return _mm_shuffle_epi32(v, 0x4E);
}

// Lane r: the sum of the four 32-bit lanes of m_r.
QVR_SSE2 inline __m128i MmxSum4(__m128i m0, __m128i m1, __m128i m2, __m128i m3) {
    const __m128i t0 = _mm_add_epi32(_mm_unpacklo_epi32(m0, m1), _mm_unpackhi_epi32(m0, m1));
    const __m128i t1 = _mm_add_epi32(_mm_unpacklo_epi32(m2, m3), _mm_unpackhi_epi32(m2, m3));
    return _mm_add_epi32(_mm_unpacklo_epi64(t0, t1), _mm_unpackhi_epi64(t0, t1));
}

// Lanes 0..7: v[1..7], next[0].
QVR_SSE2 inline __m128i MmxShiftIn(__m128i v, __m128i next) {
    return _mm_or_si128(_mm_srli_si128(v, 2), _mm_slli_si128(next, 14));
}

// A block whose matrixing sums may pass the 32-bit range (kMmxExactAbsSum).
QVR_SSE2 inline bool MmxNearFullScaleSse2(const int16_t* x) {
    const __m128i zero = _mm_setzero_si128(), ones = _mm_set1_epi16(1);
    __m128i acc = zero;
    for (int i = 0; i < 32; i += 8) {
        const __m128i v = MmxLoad(x + i);
        acc = _mm_add_epi32(acc, _mm_madd_epi16(_mm_max_epi16(v, _mm_subs_epi16(zero, v)), ones));
    }
    acc = _mm_add_epi32(acc, _mm_shuffle_epi32(acc, 0x4E));
    acc = _mm_add_epi32(acc, _mm_shuffle_epi32(acc, 0xB1));
    return _mm_cvtsi128_si32(acc) >= kMmxExactAbsSum;
}

QVR_SSE2 void MmxConvertSse2(const float* block, int16_t* x) {
    const __m128 scale = _mm_set1_ps(16384.0f);
    const __m128 lo = _mm_set1_ps(-32768.0f);
    const __m128 hi = _mm_set1_ps(32767.0f);
    for (int i = 0; i < 32; i += 8) {
        __m128 a = _mm_mul_ps(_mm_loadu_ps(block + i), scale);
        __m128 b = _mm_mul_ps(_mm_loadu_ps(block + i + 4), scale);
        a = _mm_and_ps(a, _mm_cmpord_ps(a, a));
        b = _mm_and_ps(b, _mm_cmpord_ps(b, b));
        a = _mm_min_ps(_mm_max_ps(a, lo), hi);
        b = _mm_min_ps(_mm_max_ps(b, lo), hi);
        MmxStore(x + i, _mm_packs_epi32(_mm_cvtps_epi32(a), _mm_cvtps_epi32(b)));
    }
}

// Matrixing and the store of the new vector at ring[slot..slot + 63].
__attribute__((always_inline)) QVR_SSE2 inline void MmxMatrixStoreSse2(const int16_t* x, int16_t* ring, int32_t slot) {
    const __m128i x0 = MmxLoad(x), x1 = MmxLoad(x + 8);
    const __m128i r2 = MmxReverse(MmxLoad(x + 16)), r3 = MmxReverse(MmxLoad(x + 24));
    const __m128i s0 = _mm_adds_epi16(x0, r3), s1 = _mm_adds_epi16(x1, r2);
    const __m128i w0 = _mm_subs_epi16(r3, x0), w1 = _mm_subs_epi16(x1, r2);
    const __m128i rs1 = MmxReverse(s1);
    const __m128i e = _mm_adds_epi16(s0, rs1), f = _mm_subs_epi16(s0, rs1);

    // y = -X in natural order, 8 outputs per group: m = 8g + t takes e, odd,
    // f, odd, e, odd, f, odd.
    __m128i y[4];
    const int16_t* c = MmxMatrixSse2.data();
    for (int g = 0; g < 4; ++g, c += 96) {
        const __m128i m0 = _mm_madd_epi16(e, MmxLoad(c));
        const __m128i m1 = _mm_add_epi32(_mm_madd_epi16(w0, MmxLoad(c + 8)), _mm_madd_epi16(w1, MmxLoad(c + 16)));
        const __m128i m2 = _mm_madd_epi16(f, MmxLoad(c + 24));
        const __m128i m3 = _mm_add_epi32(_mm_madd_epi16(w0, MmxLoad(c + 32)), _mm_madd_epi16(w1, MmxLoad(c + 40)));
        const __m128i m4 = _mm_madd_epi16(e, MmxLoad(c + 48));
        const __m128i m5 = _mm_add_epi32(_mm_madd_epi16(w0, MmxLoad(c + 56)), _mm_madd_epi16(w1, MmxLoad(c + 64)));
        const __m128i m6 = _mm_madd_epi16(f, MmxLoad(c + 72));
        const __m128i m7 = _mm_add_epi32(_mm_madd_epi16(w0, MmxLoad(c + 80)), _mm_madd_epi16(w1, MmxLoad(c + 88)));
        y[g] =
            _mm_packs_epi32(_mm_srai_epi32(MmxSum4(m0, m1, m2, m3), 14), _mm_srai_epi32(MmxSum4(m4, m5, m6, m7), 14));
    }

    int16_t* v = ring + slot;
    const __m128i zero = _mm_setzero_si128();
    MmxStore(v, _mm_subs_epi16(zero, y[2]));
    MmxStore(v + 8, _mm_subs_epi16(zero, y[3]));
    MmxStore(v + 16, MmxReverse(_mm_srli_si128(y[3], 2)));  // 0, y31..y25
    MmxStore(v + 24, MmxReverse(MmxShiftIn(y[2], y[3])));   // y24..y17
    MmxStore(v + 32, MmxReverse(MmxShiftIn(y[1], y[2])));   // y16..y9
    MmxStore(v + 40, MmxReverse(MmxShiftIn(y[0], y[1])));   // y8..y1
    MmxStore(v + 48, y[0]);
    MmxStore(v + 56, y[1]);
}

QVR_SSE2 void MmxSynthSse2(const int16_t* x, int16_t* ring, int32_t slot, int16_t* pcm) {
    if (MmxNearFullScaleSse2(x)) return MmxFormScalar.synth(x, ring, slot, pcm);
    MmxMatrixStoreSse2(x, ring, slot);
    const __m128i zero = _mm_setzero_si128();
    // Each multiply-add takes both taps of one output for one k.
    const __m128i bias = _mm_set1_epi32(16383);
#pragma GCC unroll 4
    for (int q = 0; q < 4; ++q) {
        __m128i acc_lo = zero, acc_hi = zero;
#pragma GCC unroll 8
        for (int k = 0; k < 8; ++k) {
            const __m128i a = MmxLoad(ring + ((slot + 128 * k) & 1023) + 8 * q);
            const __m128i b = MmxLoad(ring + ((slot + 128 * k + 96) & 1023) + 8 * q);
            const int16_t* win = MmxWindow + 64 * k + 16 * q;
            acc_lo = _mm_add_epi32(acc_lo, _mm_madd_epi16(_mm_unpacklo_epi16(a, b), MmxLoad(win)));
            acc_hi = _mm_add_epi32(acc_hi, _mm_madd_epi16(_mm_unpackhi_epi16(a, b), MmxLoad(win + 8)));
        }
        acc_lo = _mm_add_epi32(acc_lo, _mm_and_si128(_mm_srai_epi32(acc_lo, 31), bias));
        acc_hi = _mm_add_epi32(acc_hi, _mm_and_si128(_mm_srai_epi32(acc_hi, 31), bias));
        MmxStore(pcm + 8 * q, _mm_packs_epi32(_mm_srai_epi32(acc_lo, 13), _mm_srai_epi32(acc_hi, 13)));
    }
}

QVR_SSE2 void MmxMatrixSse2Step(const int16_t* x, int16_t* ring, int32_t slot) {
    if (MmxNearFullScaleSse2(x)) return MmxFormScalar.matrix(x, ring, slot);
    MmxMatrixStoreSse2(x, ring, slot);
}

// Half rate. The odd elements of a vector come from the odd outputs of the
// matrixing alone: lo holds y1, y3, ..., y15 and hi y17, ..., y31.
QVR_SSE2 void MmxSynthHalfSse2(const int16_t* x, MmxHalfRing& half, int32_t s, int16_t* odd) {
    if (MmxNearFullScaleSse2(x)) return MmxFormScalar.synth_half(x, half, s, odd);
    const __m128i x0 = MmxLoad(x), x1 = MmxLoad(x + 8);
    const __m128i r2 = MmxReverse(MmxLoad(x + 16)), r3 = MmxReverse(MmxLoad(x + 24));
    const __m128i w0 = _mm_subs_epi16(r3, x0), w1 = _mm_subs_epi16(x1, r2);
    __m128i y[4];
    const int16_t* c = MmxMatrixSse2.data();
    for (int g = 0; g < 4; ++g, c += 96) {
        const __m128i m1 = _mm_add_epi32(_mm_madd_epi16(w0, MmxLoad(c + 8)), _mm_madd_epi16(w1, MmxLoad(c + 16)));
        const __m128i m3 = _mm_add_epi32(_mm_madd_epi16(w0, MmxLoad(c + 32)), _mm_madd_epi16(w1, MmxLoad(c + 40)));
        const __m128i m5 = _mm_add_epi32(_mm_madd_epi16(w0, MmxLoad(c + 56)), _mm_madd_epi16(w1, MmxLoad(c + 64)));
        const __m128i m7 = _mm_add_epi32(_mm_madd_epi16(w0, MmxLoad(c + 80)), _mm_madd_epi16(w1, MmxLoad(c + 88)));
        y[g] = _mm_srai_epi32(MmxSum4(m1, m3, m5, m7), 14);
    }
    const __m128i lo = _mm_packs_epi32(y[0], y[1]), hi = _mm_packs_epi32(y[2], y[3]);
    // The vector's V1..V31 go to the low words of row s, V33..V63 to the
    // high words of row s - 1.
    const __m128i zero = _mm_setzero_si128();
    const __m128i first[2] = {_mm_subs_epi16(zero, hi), MmxReverse(hi)};  // V1..V15, V17..V31
    const __m128i second[2] = {MmxReverse(lo), lo};                       // V33..V47, V49..V63
    const __m128i low_words = _mm_set1_epi32(0xFFFF);
    int16_t* a_row = half[s];
    int16_t* b_row = half[(s - 1) & 15];
    for (int h = 0; h < 2; ++h)
        for (int u = 0; u < 2; ++u) {
            const __m128i av = u ? _mm_unpackhi_epi16(first[h], zero) : _mm_unpacklo_epi16(first[h], zero);
            const __m128i bv = u ? _mm_unpackhi_epi16(zero, second[h]) : _mm_unpacklo_epi16(zero, second[h]);
            int16_t* at = a_row + 16 * h + 8 * u;
            int16_t* bt = b_row + 16 * h + 8 * u;
            MmxStore(at, _mm_or_si128(_mm_andnot_si128(low_words, MmxLoad(at)), av));
            MmxStore(bt, _mm_or_si128(_mm_and_si128(low_words, MmxLoad(bt)), bv));
        }

    // Output 2i + 1 takes pair i of rows s, s + 2, ..., s + 14.
    const __m128i bias = _mm_set1_epi32(16383);
    __m128i acc[4] = {zero, zero, zero, zero};
#pragma GCC unroll 8
    for (int k = 0; k < 8; ++k) {
        const int16_t* row = half[(s + 2 * k) & 15];
        for (int q = 0; q < 4; ++q)
            acc[q] = _mm_add_epi32(acc[q], _mm_madd_epi16(MmxLoad(row + 8 * q), MmxLoad(MmxWindowOdd.pair[k][4 * q])));
    }
    for (__m128i& t : acc) t = _mm_srai_epi32(_mm_add_epi32(t, _mm_and_si128(_mm_srai_epi32(t, 31), bias)), 13);
    MmxStore(odd, _mm_packs_epi32(acc[0], acc[1]));
    MmxStore(odd + 8, _mm_packs_epi32(acc[2], acc[3]));
}

}  // namespace

const MmxForm MmxFormSse2 = {MmxConvertSse2, MmxSynthSse2, MmxMatrixSse2Step, MmxSynthHalfSse2, "sse2"};

}  // namespace qvr

#else

namespace qvr {

const MmxForm MmxFormSse2 = {nullptr, nullptr, nullptr, nullptr, "sse2"};

}  // namespace qvr

#endif
