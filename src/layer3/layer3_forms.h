// SPDX-License-Identifier: MIT
// The processor forms of the Layer III stages and the table of them that a
// Layer3State calls through; the portable forms fill it until it is chosen.
#pragma once

#include <cstdint>

namespace qvr {

struct L3PowerTables;  // layer3/requantise.h

// Every form of an entry gives the same floats.
struct L3Forms {
    // out[i] = factor[i] x sign(q[i]) |q[i]|^(4/3) for lines from..to - 1.
    void (*scale_lines)(const L3PowerTables& t, float* out, const int32_t* q, const float* factor, int32_t from,
                        int32_t to);
    // The 36 outputs of a long IMDCT with window w from inputs 0..count - 1
    // (the rest are zeros) and the cosine rows padded to 24, aligned.
    void (*imdct_long)(const float* in, const float (*cos_long)[24], int count, const float* w, float* out);
    // The hybrid step of long subbands first..end - 1 of one window: IMDCT
    // of the 18 lines of each subband of in (line 18 sb on), overlap-add into
    // out[sb], the tail into overlap[sb], and the frequency inversion of odd
    // subbands; the same floats as L3HybridSubband and the inversion of
    // L3HybridStage, but for the sign of zeros.
    void (*hybrid_long)(const float* in, const float (*cos_long)[24], const float* w, float (*out)[18],
                        float (*overlap)[18], int first, int end);
};

// The portable forms (plain C++); the AVX2 ones, in requantise_avx2.cpp and
// imdct_avx2.cpp, are valid where the processor has AVX2: eight lines or
// sums at a time where the portable loops take one.
void L3ScaleLinesPortable(const L3PowerTables& t, float* out, const int32_t* q, const float* factor, int32_t from,
                          int32_t to);
void L3ScaleLinesAvx2(const L3PowerTables& t, float* out, const int32_t* q, const float* factor, int32_t from,
                      int32_t to);
void L3ImdctLongPortable(const float* in, const float (*cos_long)[24], int count, const float* w, float* out);
void L3ImdctLongAvx2(const float* in, const float (*cos_long)[24], int count, const float* w, float* out);
void L3HybridLongPortable(const float* in, const float (*cos_long)[24], const float* w, float (*out)[18],
                          float (*overlap)[18], int first, int end);
void L3HybridLongAvx2(const float* in, const float (*cos_long)[24], const float* w, float (*out)[18],
                      float (*overlap)[18], int first, int end);

inline constexpr L3Forms kL3PortableForms = {L3ScaleLinesPortable, L3ImdctLongPortable, L3HybridLongPortable};

// The fastest form of every entry whose extensions all lie in cpu (the
// kCpu* flags of platform/cpu_features.h); 0 gives the portable forms.
L3Forms L3FormsFor(uint32_t cpu);

}  // namespace qvr
