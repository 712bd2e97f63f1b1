// SPDX-License-Identifier: MIT
// The 16-bit synthesis with AVX2: the SSE2 form's steps on 256-bit
// registers, two groups of eight outputs per instruction. The integer rules
// are those of the scalar form, so the bytes are the same.
#include "synthesis/synth_mmx.h"

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

#define QVR_AVX2 __attribute__((target("avx2")))

namespace qvr {

namespace {

// The coefficient and window tables rearranged so that one 256-bit load
// feeds the two 128-bit lanes of two groups.
struct MmxAvx2Tables {
    // Matrix: for group pair p (groups 2p, 2p + 1) and vector j = 0..11 the
    // eight values of group 2p, then those of group 2p + 1.
    alignas(32) int16_t matrix[2][12][16];
    // Window: for k = 0..7 and output half h (outputs 16h..16h + 15), the low
    // pairs of both groups of eight, then their high pairs.
    alignas(32) int16_t window[8][2][2][16];
};

const MmxAvx2Tables& MmxAvx2Arranged() {
    static const MmxAvx2Tables tables = [] {
        MmxAvx2Tables t{};
        for (int p = 0; p < 2; ++p)
            for (int j = 0; j < 12; ++j)
                for (int i = 0; i < 8; ++i) {
                    t.matrix[p][j][i] = MmxMatrixSse2[size_t(96 * (2 * p) + 8 * j + i)];
                    t.matrix[p][j][8 + i] = MmxMatrixSse2[size_t(96 * (2 * p + 1) + 8 * j + i)];
                }
        for (int k = 0; k < 8; ++k)
            for (int h = 0; h < 2; ++h)
                for (int i = 0; i < 8; ++i) {
                    const int q0 = 64 * k + 16 * (2 * h), q1 = q0 + 16;
                    t.window[k][h][0][i] = MmxWindow[q0 + i];
                    t.window[k][h][0][8 + i] = MmxWindow[q1 + i];
                    t.window[k][h][1][i] = MmxWindow[q0 + 8 + i];
                    t.window[k][h][1][8 + i] = MmxWindow[q1 + 8 + i];
                }
        return t;
    }();
    return tables;
}

QVR_AVX2 inline __m128i MmxLoad128(const int16_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
QVR_AVX2 inline __m256i MmxLoad256(const int16_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
QVR_AVX2 inline void MmxStore128(int16_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// The eight words in reverse order: one byte shuffle, where the word
// shuffles of the SSE2 form take three (all on the one shuffle port).
QVR_AVX2 inline __m128i MmxReverse(__m128i v) {
    return _mm_shuffle_epi8(v, _mm_setr_epi8(14, 15, 12, 13, 10, 11, 8, 9, 6, 7, 4, 5, 2, 3, 0, 1));
}

// Within each lane, lane r: the sum of the four 32-bit values of m_r.
QVR_AVX2 inline __m256i MmxSum4(__m256i m0, __m256i m1, __m256i m2, __m256i m3) {
    const __m256i t0 = _mm256_add_epi32(_mm256_unpacklo_epi32(m0, m1), _mm256_unpackhi_epi32(m0, m1));
    const __m256i t1 = _mm256_add_epi32(_mm256_unpacklo_epi32(m2, m3), _mm256_unpackhi_epi32(m2, m3));
    return _mm256_add_epi32(_mm256_unpacklo_epi64(t0, t1), _mm256_unpackhi_epi64(t0, t1));
}

// Lanes 0..7: v[1..7], next[0].
QVR_AVX2 inline __m128i MmxShiftIn(__m128i v, __m128i next) { return _mm_alignr_epi8(next, v, 2); }

QVR_AVX2 inline __m256i MmxBoth(__m128i v) { return _mm256_broadcastsi128_si256(v); }

// A block whose matrixing sums may pass the 32-bit range (kMmxExactAbsSum).
QVR_AVX2 inline bool MmxNearFullScaleAvx2(const int16_t* x) {
    const __m256i a = _mm256_abs_epi16(MmxLoad256(x)), b = _mm256_abs_epi16(MmxLoad256(x + 16));
    const __m256i ones = _mm256_set1_epi16(1);
    // |-32768| comes out as 32768 read unsigned, or -32768 signed: either
    // way no more than the 32767 the bound allows for (min with 32767).
    const __m256i top = _mm256_set1_epi16(32767);
    __m256i acc = _mm256_add_epi32(_mm256_madd_epi16(_mm256_min_epu16(a, top), ones),
                                   _mm256_madd_epi16(_mm256_min_epu16(b, top), ones));
    __m128i sum = _mm_add_epi32(_mm256_castsi256_si128(acc), _mm256_extracti128_si256(acc, 1));
    sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, 0x4E));
    sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, 0xB1));
    return _mm_cvtsi128_si32(sum) >= kMmxExactAbsSum;
}

QVR_AVX2 void MmxConvertAvx2(const float* block, int16_t* x) {
    const __m256 scale = _mm256_set1_ps(16384.0f);
    const __m256 lo = _mm256_set1_ps(-32768.0f);
    const __m256 hi = _mm256_set1_ps(32767.0f);
    for (int i = 0; i < 32; i += 16) {
        __m256 a = _mm256_mul_ps(_mm256_loadu_ps(block + i), scale);
        __m256 b = _mm256_mul_ps(_mm256_loadu_ps(block + i + 8), scale);
        a = _mm256_and_ps(a, _mm256_cmp_ps(a, a, _CMP_ORD_Q));
        b = _mm256_and_ps(b, _mm256_cmp_ps(b, b, _CMP_ORD_Q));
        a = _mm256_min_ps(_mm256_max_ps(a, lo), hi);
        b = _mm256_min_ps(_mm256_max_ps(b, lo), hi);
        // The pack works within lanes: a0..3 b0..3 a4..7 b4..7, then put in order.
        const __m256i packed = _mm256_packs_epi32(_mm256_cvtps_epi32(a), _mm256_cvtps_epi32(b));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(x + i), _mm256_permute4x64_epi64(packed, 0xD8));
    }
}

// Matrixing and the store of the new vector at ring[slot..slot + 63].
// Returns the vector's first 32 values as the window reads them, so that the
// newest ones come from registers: a 256-bit load of two 128-bit stores
// would wait for them to reach the cache.
struct MmxNewest {
    __m256i v0, v16;
};

__attribute__((always_inline)) QVR_AVX2 inline MmxNewest MmxMatrixStoreAvx2(const MmxAvx2Tables& t, const int16_t* x,
                                                                            int16_t* ring, int32_t slot) {
    const __m128i x0 = MmxLoad128(x), x1 = MmxLoad128(x + 8);
    const __m128i r2 = MmxReverse(MmxLoad128(x + 16)), r3 = MmxReverse(MmxLoad128(x + 24));
    const __m128i s0 = _mm_adds_epi16(x0, r3), s1 = _mm_adds_epi16(x1, r2);
    const __m128i rs1 = MmxReverse(s1);
    const __m256i e = MmxBoth(_mm_adds_epi16(s0, rs1)), f = MmxBoth(_mm_subs_epi16(s0, rs1));
    const __m256i w0 = MmxBoth(_mm_subs_epi16(r3, x0)), w1 = MmxBoth(_mm_subs_epi16(x1, r2));

    // y = -X in natural order; lane 0 of pair p holds group 2p, lane 1 group 2p + 1.
    __m128i y[4];
    for (int p = 0; p < 2; ++p) {
        const int16_t(*c)[16] = t.matrix[p];
        const __m256i m0 = _mm256_madd_epi16(e, MmxLoad256(c[0]));
        const __m256i m1 =
            _mm256_add_epi32(_mm256_madd_epi16(w0, MmxLoad256(c[1])), _mm256_madd_epi16(w1, MmxLoad256(c[2])));
        const __m256i m2 = _mm256_madd_epi16(f, MmxLoad256(c[3]));
        const __m256i m3 =
            _mm256_add_epi32(_mm256_madd_epi16(w0, MmxLoad256(c[4])), _mm256_madd_epi16(w1, MmxLoad256(c[5])));
        const __m256i m4 = _mm256_madd_epi16(e, MmxLoad256(c[6]));
        const __m256i m5 =
            _mm256_add_epi32(_mm256_madd_epi16(w0, MmxLoad256(c[7])), _mm256_madd_epi16(w1, MmxLoad256(c[8])));
        const __m256i m6 = _mm256_madd_epi16(f, MmxLoad256(c[9]));
        const __m256i m7 =
            _mm256_add_epi32(_mm256_madd_epi16(w0, MmxLoad256(c[10])), _mm256_madd_epi16(w1, MmxLoad256(c[11])));
        const __m256i pair = _mm256_packs_epi32(_mm256_srai_epi32(MmxSum4(m0, m1, m2, m3), 14),
                                                _mm256_srai_epi32(MmxSum4(m4, m5, m6, m7), 14));
        y[2 * p] = _mm256_castsi256_si128(pair);
        y[2 * p + 1] = _mm256_extracti128_si256(pair, 1);
    }

    int16_t* v = ring + slot;
    const __m128i zero = _mm_setzero_si128();
    const MmxNewest newest = {
        _mm256_set_m128i(_mm_subs_epi16(zero, y[3]), _mm_subs_epi16(zero, y[2])),
        _mm256_set_m128i(MmxReverse(MmxShiftIn(y[2], y[3])), MmxReverse(_mm_srli_si128(y[3], 2))),  // 0, y31..y17
    };
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(v), newest.v0);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(v + 16), newest.v16);
    MmxStore128(v + 32, MmxReverse(MmxShiftIn(y[1], y[2])));  // y16..y9
    MmxStore128(v + 40, MmxReverse(MmxShiftIn(y[0], y[1])));  // y8..y1
    MmxStore128(v + 48, y[0]);
    MmxStore128(v + 56, y[1]);
    return newest;
}

QVR_AVX2 void MmxSynthAvx2(const int16_t* x, int16_t* ring, int32_t slot, int16_t* pcm) {
    if (MmxNearFullScaleAvx2(x)) return MmxFormScalar.synth(x, ring, slot, pcm);
    const MmxAvx2Tables& t = MmxAvx2Arranged();
    const MmxNewest newest = MmxMatrixStoreAvx2(t, x, ring, slot);

    // Sixteen outputs per pass; the unpacks work within lanes, so lane 0
    // takes outputs 16h..16h + 7 and lane 1 the next eight.
    const __m256i bias = _mm256_set1_epi32(16383);
#pragma GCC unroll 2
    for (int h = 0; h < 2; ++h) {
        __m256i acc_lo = _mm256_setzero_si256(), acc_hi = _mm256_setzero_si256();
#pragma GCC unroll 8
        for (int k = 0; k < 8; ++k) {
            const __m256i a =
                k == 0 ? (h ? newest.v16 : newest.v0) : MmxLoad256(ring + ((slot + 128 * k) & 1023) + 16 * h);
            const __m256i b = MmxLoad256(ring + ((slot + 128 * k + 96) & 1023) + 16 * h);
            const __m256i lo = _mm256_madd_epi16(_mm256_unpacklo_epi16(a, b), MmxLoad256(t.window[k][h][0]));
            const __m256i hi = _mm256_madd_epi16(_mm256_unpackhi_epi16(a, b), MmxLoad256(t.window[k][h][1]));
            acc_lo = _mm256_add_epi32(acc_lo, lo);
            acc_hi = _mm256_add_epi32(acc_hi, hi);
        }
        acc_lo = _mm256_add_epi32(acc_lo, _mm256_and_si256(_mm256_srai_epi32(acc_lo, 31), bias));
        acc_hi = _mm256_add_epi32(acc_hi, _mm256_and_si256(_mm256_srai_epi32(acc_hi, 31), bias));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(pcm + 16 * h),
                            _mm256_packs_epi32(_mm256_srai_epi32(acc_lo, 13), _mm256_srai_epi32(acc_hi, 13)));
    }
}

QVR_AVX2 void MmxMatrixAvx2(const int16_t* x, int16_t* ring, int32_t slot) {
    if (MmxNearFullScaleAvx2(x)) return MmxFormScalar.matrix(x, ring, slot);
    (void)MmxMatrixStoreAvx2(MmxAvx2Arranged(), x, ring, slot);
}

// The odd outputs of one group pair of the matrixing, shifted: lane 0 holds
// outputs 1, 3, 5, 7 of group 2p, lane 1 those of group 2p + 1.
__attribute__((always_inline)) QVR_AVX2 inline __m256i MmxOddSums(const int16_t (*c)[16], __m256i w0, __m256i w1) {
    const __m256i m1 =
        _mm256_add_epi32(_mm256_madd_epi16(w0, MmxLoad256(c[1])), _mm256_madd_epi16(w1, MmxLoad256(c[2])));
    const __m256i m3 =
        _mm256_add_epi32(_mm256_madd_epi16(w0, MmxLoad256(c[4])), _mm256_madd_epi16(w1, MmxLoad256(c[5])));
    const __m256i m5 =
        _mm256_add_epi32(_mm256_madd_epi16(w0, MmxLoad256(c[7])), _mm256_madd_epi16(w1, MmxLoad256(c[8])));
    const __m256i m7 =
        _mm256_add_epi32(_mm256_madd_epi16(w0, MmxLoad256(c[10])), _mm256_madd_epi16(w1, MmxLoad256(c[11])));
    return _mm256_srai_epi32(MmxSum4(m1, m3, m5, m7), 14);
}

// Half rate. The odd elements of a vector come from the odd outputs of the
// matrixing alone; then sixteen outputs in one pass over the half ring.
QVR_AVX2 void MmxSynthHalfAvx2(const int16_t* x, MmxHalfRing& half, int32_t s, int16_t* odd) {
    if (MmxNearFullScaleAvx2(x)) return MmxFormScalar.synth_half(x, half, s, odd);
    const MmxAvx2Tables& t = MmxAvx2Arranged();
    const __m128i x0 = MmxLoad128(x), x1 = MmxLoad128(x + 8);
    const __m128i r2 = MmxReverse(MmxLoad128(x + 16)), r3 = MmxReverse(MmxLoad128(x + 24));
    const __m256i w0 = MmxBoth(_mm_subs_epi16(r3, x0)), w1 = MmxBoth(_mm_subs_epi16(x1, r2));
    const __m256i y0 = MmxOddSums(t.matrix[0], w0, w1), y1 = MmxOddSums(t.matrix[1], w0, w1);
    // The pack works within lanes: y1..7 y17..23 y9..15 y25..31, put in order.
    const __m256i ys = _mm256_permute4x64_epi64(_mm256_packs_epi32(y0, y1), 0xD8);
    const __m128i lo = _mm256_castsi256_si128(ys), hi = _mm256_extracti128_si256(ys, 1);
    // The vector's V1..V31 go to the low words of row s, V33..V63 to the
    // high words of row s - 1.
    const __m256i first = _mm256_set_m128i(MmxReverse(hi), _mm_subs_epi16(_mm_setzero_si128(), hi));
    const __m256i second = _mm256_set_m128i(lo, MmxReverse(lo));
    int16_t* a_row = half[s];
    int16_t* b_row = half[(s - 1) & 15];
    __m256i newest[2];  // row s, for the window straight from registers
    for (int h = 0; h < 2; ++h) {
        const __m256i av =
            _mm256_cvtepu16_epi32(h ? _mm256_extracti128_si256(first, 1) : _mm256_castsi256_si128(first));
        const __m256i bv = _mm256_slli_epi32(
            _mm256_cvtepu16_epi32(h ? _mm256_extracti128_si256(second, 1) : _mm256_castsi256_si128(second)), 16);
        int16_t* at = a_row + 16 * h;
        int16_t* bt = b_row + 16 * h;
        newest[h] = _mm256_blend_epi16(MmxLoad256(at), av, 0x55);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(at), newest[h]);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(bt), _mm256_blend_epi16(MmxLoad256(bt), bv, 0xAA));
    }

    // Output 2i + 1 takes pair i of rows s, s + 2, ..., s + 14.
    const __m256i bias = _mm256_set1_epi32(16383);
    __m256i acc[2] = {_mm256_setzero_si256(), _mm256_setzero_si256()};
#pragma GCC unroll 8
    for (int k = 0; k < 8; ++k) {
        const int16_t* row = half[(s + 2 * k) & 15];
        for (int h = 0; h < 2; ++h) {
            const __m256i pairs = k == 0 ? newest[h] : MmxLoad256(row + 16 * h);
            acc[h] = _mm256_add_epi32(acc[h], _mm256_madd_epi16(pairs, MmxLoad256(MmxWindowOdd.pair[k][8 * h])));
        }
    }
    for (__m256i& a : acc)
        a = _mm256_srai_epi32(_mm256_add_epi32(a, _mm256_and_si256(_mm256_srai_epi32(a, 31), bias)), 13);
    // The pack works within lanes: outputs 0..3 8..11 4..7 12..15, put in order.
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(odd),
                        _mm256_permute4x64_epi64(_mm256_packs_epi32(acc[0], acc[1]), 0xD8));
}

}  // namespace

const MmxForm MmxFormAvx2 = {MmxConvertAvx2, MmxSynthAvx2, MmxMatrixAvx2, MmxSynthHalfAvx2, "avx2"};

}  // namespace qvr

#else

namespace qvr {

const MmxForm MmxFormAvx2 = {nullptr, nullptr, nullptr, nullptr, "avx2"};

}  // namespace qvr

#endif
