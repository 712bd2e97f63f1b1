// The long IMDCT with AVX2: the same products added in the same order
// (m = 0, 1, ...) as the portable loop, eight sums per instruction and no
// fused multiply-add, then the same window products: the same floats.
#include "layer3/hybrid.h"

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

namespace qvr {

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
    _mm256_storeu_ps(out + 10, _mm256_mul_ps(_mm256_loadu_ps(w + 10),
                                             _mm256_xor_ps(_mm256_permutevar8x32_ps(a, reverse), sign)));
    _mm256_storeu_ps(out + 18, _mm256_mul_ps(_mm256_loadu_ps(w + 18), high));
    out[26] = w[26] * sum[17];
    out[27] = w[27] * sum[17];
    _mm256_storeu_ps(out + 28, _mm256_mul_ps(_mm256_loadu_ps(w + 28), _mm256_permutevar8x32_ps(high, reverse)));
}

bool L3ImdctHaveAvx2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

}  // namespace qvr

#else

namespace qvr {

void L3ImdctLongAvx2(const float*, const float (*)[24], int, const float*, float*) {}
bool L3ImdctHaveAvx2() { return false; }

}  // namespace qvr

#endif
