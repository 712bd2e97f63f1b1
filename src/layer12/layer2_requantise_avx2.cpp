// SPDX-License-Identifier: MIT
// The Layer II granule requantisation with AVX2: eight subbands at a time,
// the same operations on every sample as the portable form.
#include "layer12/layer12_state.h"

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

namespace qvr {

__attribute__((target("avx2"))) void Layer2RequantiseAvx2(Layer12State& l, const Layer2GranulePlan& p, int nch) {
    for (int ch = 0; ch < nch; ++ch)
        for (int r = 0; r < 3; ++r) {
            int32_t* codes = l.SampleCodes[ch][r];
            float* out = l.SubbandSamples[ch][r];
            for (int sb = 0; sb < 32; sb += 8) {
                const __m256i code = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(codes + sb));
                const __m256i centred =
                    _mm256_sub_epi32(code, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p.offset[ch] + sb)));
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(codes + sb), centred);
                const __m256 v =
                    _mm256_add_ps(_mm256_mul_ps(_mm256_cvtepi32_ps(centred), _mm256_loadu_ps(p.factor[ch] + sb)),
                                  _mm256_loadu_ps(p.cd[ch] + sb));
                _mm256_storeu_ps(out + sb, _mm256_mul_ps(v, _mm256_loadu_ps(p.scale[ch] + sb)));
            }
        }
}

}  // namespace qvr

#else

namespace qvr {

void Layer2RequantiseAvx2(Layer12State& l, const Layer2GranulePlan& p, int nch) { Layer2RequantisePortable(l, p, nch); }

}  // namespace qvr

#endif
