// SPDX-License-Identifier: MIT
// The long IMDCT with AVX2: the same products added in the same order
// (m = 0, 1, ...) as the portable loop, eight sums per instruction and no
// fused multiply-add, then the same window products: the same floats.
#include "layer3/layer3_forms.h"

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

namespace qvr {

namespace {

// The window products of the long IMDCT from its three sum vectors.
__attribute__((target("avx2"))) inline void L3ImdctWindowAvx2(__m256 a, __m256 b, __m128 c, const float* w,
                                                              float* out) {
    alignas(32) float sum[24];
    _mm256_store_ps(sum, a);
    _mm256_store_ps(sum + 8, b);
    _mm_store_ps(sum + 16, c);
    // out[p] = w[p] sum[p], out[17 - p] = w[17 - p] (-sum[p]),
    // out[18 + p] = w[18 + p] sum[9 + p], out[35 - p] = w[35 - p] sum[9 + p].
    const __m256i reverse = _mm256_set_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256 sign = _mm256_set1_ps(-0.0f);
    const __m256 high = _mm256_loadu_ps(sum + 9);  // sum[9..16]
    _mm256_storeu_ps(out, _mm256_mul_ps(_mm256_loadu_ps(w), a));
    out[8] = w[8] * sum[8];
    out[9] = w[9] * -sum[8];
    _mm256_storeu_ps(out + 10,
                     _mm256_mul_ps(_mm256_loadu_ps(w + 10), _mm256_xor_ps(_mm256_permutevar8x32_ps(a, reverse), sign)));
    _mm256_storeu_ps(out + 18, _mm256_mul_ps(_mm256_loadu_ps(w + 18), high));
    out[26] = w[26] * sum[17];
    out[27] = w[27] * sum[17];
    _mm256_storeu_ps(out + 28, _mm256_mul_ps(_mm256_loadu_ps(w + 28), _mm256_permutevar8x32_ps(high, reverse)));
}

}  // namespace

__attribute__((target("avx2"))) void L3ImdctLongAvx2(const float* in, const float (*cos_long)[24], int count,
                                                     const float* w, float* out) {
    __m256 x = _mm256_set1_ps(in[0]);
    __m256 a = _mm256_mul_ps(x, _mm256_load_ps(cos_long[0]));
    __m256 b = _mm256_mul_ps(x, _mm256_load_ps(cos_long[0] + 8));
    __m128 c = _mm_mul_ps(_mm256_castps256_ps128(x), _mm_load_ps(cos_long[0] + 16));
    for (int m = 1; m < count; ++m) {
        x = _mm256_set1_ps(in[m]);
        a = _mm256_add_ps(a, _mm256_mul_ps(x, _mm256_load_ps(cos_long[m])));
        b = _mm256_add_ps(b, _mm256_mul_ps(x, _mm256_load_ps(cos_long[m] + 8)));
        c = _mm_add_ps(c, _mm_mul_ps(_mm256_castps256_ps128(x), _mm_load_ps(cos_long[m] + 16)));
    }
    L3ImdctWindowAvx2(a, b, c, w, out);
}

namespace {

// out = r + overlap (negated at odd times when invert), overlap = the tail.
__attribute__((target("avx2"))) inline void L3OverlapAvx2(const float* r, float* out, float* overlap, bool invert) {
    const __m256 odd = invert ? _mm256_castsi256_ps(_mm256_set_epi32(int32_t(0x80000000u), 0, int32_t(0x80000000u), 0,
                                                                     int32_t(0x80000000u), 0, int32_t(0x80000000u), 0))
                              : _mm256_setzero_ps();
    _mm256_storeu_ps(out, _mm256_xor_ps(_mm256_add_ps(_mm256_loadu_ps(r), _mm256_loadu_ps(overlap)), odd));
    _mm256_storeu_ps(out + 8, _mm256_xor_ps(_mm256_add_ps(_mm256_loadu_ps(r + 8), _mm256_loadu_ps(overlap + 8)), odd));
    out[16] = r[16] + overlap[16];
    const float last = r[17] + overlap[17];
    out[17] = invert ? -last : last;
    _mm256_storeu_ps(overlap, _mm256_loadu_ps(r + 18));
    _mm256_storeu_ps(overlap + 8, _mm256_loadu_ps(r + 26));
    overlap[16] = r[34];
    overlap[17] = r[35];
}

}  // namespace

// Two subbands at a time: the two sets of sums are independent, so their
// additions overlap instead of waiting on each other.
__attribute__((target("avx2"))) void L3HybridLongAvx2(const float* in, const float (*cos_long)[24], const float* w,
                                                      float (*out)[18], float (*overlap)[18], int first, int end) {
    int sb = first;
    alignas(32) float r[36];
    for (; sb + 2 <= end; sb += 2) {
        const float* x0 = in + 18 * sb;
        const float* x1 = x0 + 18;
        __m256 c0 = _mm256_load_ps(cos_long[0]), c1 = _mm256_load_ps(cos_long[0] + 8);
        __m128 c2 = _mm_load_ps(cos_long[0] + 16);
        __m256 x = _mm256_set1_ps(x0[0]), y = _mm256_set1_ps(x1[0]);
        __m256 a0 = _mm256_mul_ps(x, c0), b0 = _mm256_mul_ps(x, c1);
        __m128 d0 = _mm_mul_ps(_mm256_castps256_ps128(x), c2);
        __m256 a1 = _mm256_mul_ps(y, c0), b1 = _mm256_mul_ps(y, c1);
        __m128 d1 = _mm_mul_ps(_mm256_castps256_ps128(y), c2);
        for (int m = 1; m < 18; ++m) {
            c0 = _mm256_load_ps(cos_long[m]);
            c1 = _mm256_load_ps(cos_long[m] + 8);
            c2 = _mm_load_ps(cos_long[m] + 16);
            x = _mm256_set1_ps(x0[m]);
            y = _mm256_set1_ps(x1[m]);
            a0 = _mm256_add_ps(a0, _mm256_mul_ps(x, c0));
            b0 = _mm256_add_ps(b0, _mm256_mul_ps(x, c1));
            d0 = _mm_add_ps(d0, _mm_mul_ps(_mm256_castps256_ps128(x), c2));
            a1 = _mm256_add_ps(a1, _mm256_mul_ps(y, c0));
            b1 = _mm256_add_ps(b1, _mm256_mul_ps(y, c1));
            d1 = _mm_add_ps(d1, _mm_mul_ps(_mm256_castps256_ps128(y), c2));
        }
        L3ImdctWindowAvx2(a0, b0, d0, w, r);
        L3OverlapAvx2(r, out[sb], overlap[sb], sb & 1);
        L3ImdctWindowAvx2(a1, b1, d1, w, r);
        L3OverlapAvx2(r, out[sb + 1], overlap[sb + 1], (sb + 1) & 1);
    }
    for (; sb < end; ++sb) {
        L3ImdctLongAvx2(in + 18 * sb, cos_long, 18, w, r);
        L3OverlapAvx2(r, out[sb], overlap[sb], sb & 1);
    }
}

}  // namespace qvr

#else

namespace qvr {

void L3ImdctLongAvx2(const float* in, const float (*cos_long)[24], int count, const float* w, float* out) {
    L3ImdctLongPortable(in, cos_long, count, w, out);
}
void L3HybridLongAvx2(const float* in, const float (*cos_long)[24], const float* w, float (*out)[18],
                      float (*overlap)[18], int first, int end) {
    L3HybridLongPortable(in, cos_long, w, out, overlap, first, end);
}

}  // namespace qvr

#endif
