// SPDX-License-Identifier: MIT
// The Layer I block requantisation with AVX2: eight subbands at a time, the
// same operations on every sample as the portable form.
#include "layer12/layer12_state.h"

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

namespace qvr {

// The caller must know the processor has AVX2. The plan's arrays are 32-byte aligned and loaded as
// such; codes and out may lie anywhere.
__attribute__((target("avx2"))) void Layer1RequantiseAvx2(const int32_t* codes, const Layer1BlockPlan& p, int ch,
                                                          float* out) {
    const __m256i one = _mm256_set1_epi32(1);
    for (int sb = 0; sb < 32; sb += 8) {
        const __m256i top = _mm256_load_si256(reinterpret_cast<const __m256i*>(p.top[ch] + sb));
        // The mask zeroes the code of a subband without allocation; with top 1 that gives low 1
        // and taken 1, so R - R = 0.
        const __m256i code = _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(codes + sb)),
                                              _mm256_load_si256(reinterpret_cast<const __m256i*>(p.valid[ch] + sb)));
        const __m256i low = _mm256_add_epi32(_mm256_and_si256(code, _mm256_sub_epi32(top, one)), one);
        // For a = 3, top is 8: code 5 gives low 6 and taken 8, so -2 R; code 13 gives low 6 and
        // taken 0, so 6 R.
        const __m256i taken =
            _mm256_and_si256(_mm256_cmpeq_epi32(_mm256_and_si256(code, top), _mm256_setzero_si256()), top);
        const __m256 r = _mm256_load_ps(p.requant[ch] + sb);
        // Multiplying low - taken by R once could round differently from the portable form.
        const __m256 v =
            _mm256_sub_ps(_mm256_mul_ps(_mm256_cvtepi32_ps(low), r), _mm256_mul_ps(_mm256_cvtepi32_ps(taken), r));
        _mm256_storeu_ps(out + sb, _mm256_mul_ps(v, _mm256_load_ps(p.scale[ch] + sb)));
    }
}

}  // namespace qvr

#else

namespace qvr {

void Layer1RequantiseAvx2(const int32_t* codes, const Layer1BlockPlan& p, int ch, float* out) {
    // Without x86 the name still links and gives the portable result.
    Layer1RequantisePortable(codes, p, ch, out);
}

}  // namespace qvr

#endif
