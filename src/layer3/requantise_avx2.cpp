// SPDX-License-Identifier: MIT
// The 4/3-power line scaling with AVX2: eight lines at a time where their
// magnitudes are at most 15, the first 16 table entries in registers.
#include "layer3/requantise.h"

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

namespace qvr {

// The table holds -v for -k exactly where it holds v for k, and f x -v is
// -(f x v): the magnitude's entry with the value's sign gives the same
// product.
__attribute__((target("avx2"))) void L3ScaleLinesAvx2(const L3PowerTables& t, float* out, const int32_t* q,
                                                      const float* factor, int32_t from, int32_t to) {
    const float* pow43 = t.Pow43Table + 200;
    const __m256 low = _mm256_loadu_ps(pow43), high = _mm256_loadu_ps(pow43 + 8);  // 0..7, 8..15
    const __m256i beyond = _mm256_set1_epi32(~15);
    const __m256i sign = _mm256_set1_epi32(int32_t(0x80000000u));
    int32_t i = from;
    for (; i + 8 <= to; i += 8) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q + i));
        const __m256i m = _mm256_abs_epi32(v);
        if (!_mm256_testz_si256(m, beyond)) {
            L3ScaleLinesPortable(t, out, q, factor, i, i + 8);
            continue;
        }
        // Bit 3 of the magnitude, moved to the sign bit, picks the upper eight.
        const __m256 magnitude = _mm256_blendv_ps(_mm256_permutevar8x32_ps(low, m), _mm256_permutevar8x32_ps(high, m),
                                                  _mm256_castsi256_ps(_mm256_slli_epi32(m, 28)));
        const __m256 value = _mm256_xor_ps(magnitude, _mm256_castsi256_ps(_mm256_and_si256(v, sign)));
        _mm256_storeu_ps(out + i, _mm256_mul_ps(_mm256_loadu_ps(factor + i), value));
    }
    L3ScaleLinesPortable(t, out, q, factor, i, to);
}

}  // namespace qvr

#else

namespace qvr {

void L3ScaleLinesAvx2(const L3PowerTables& t, float* out, const int32_t* q, const float* factor, int32_t from,
                      int32_t to) {
    L3ScaleLinesPortable(t, out, q, factor, from, to);
}

}  // namespace qvr

#endif
