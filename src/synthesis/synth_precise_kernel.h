// SPDX-License-Identifier: MIT
// The precise synthesis kernel, compiled once per instruction set: each file
// that includes it gets its own copy (unnamed namespace) with W lanes, four
// in the portable copy (SSE2 on x86), eight in the AVX2 one. Every sum has
// its terms in a fixed order in every copy, and no copy fuses a multiply
// with an add, so every copy gives the same samples.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "synthesis/equalizer.h"
#include "synthesis/synth_precise.h"
#include "synthesis/synth_restart.h"
#include "synthesis/synthesis_state.h"

namespace qvr {

#if defined(QVR_PRECISE_KERNEL_AVX2) && defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#elif defined(QVR_PRECISE_KERNEL_AVX2)
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

namespace {

template <int W>
struct Lanes;

template <int W, typename Float, typename Int, typename Short>
struct LanesOf {
    using F = Float;
    using I = Int;
    using S = Short;
    [[gnu::always_inline]] static F Load(const float* p) {
        F v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    [[gnu::always_inline]] static void Store(float* p, F v) { std::memcpy(p, &v, sizeof v); }
};

// Rev: the lanes in reverse order; Interleave: a0 b0 a1 b1 ... over lo, then hi.
template <>
struct Lanes<4> : LanesOf<4, float __attribute__((vector_size(16))), int32_t __attribute__((vector_size(16))),
                          int16_t __attribute__((vector_size(8)))> {
    [[gnu::always_inline]] static F Rev(F v) { return __builtin_shufflevector(v, v, 3, 2, 1, 0); }
    [[gnu::always_inline]] static void Interleave(F a, F b, F& lo, F& hi) {
        lo = __builtin_shufflevector(a, b, 0, 4, 1, 5);
        hi = __builtin_shufflevector(a, b, 2, 6, 3, 7);
    }
};
#if defined(QVR_PRECISE_KERNEL_AVX2)
template <>
struct Lanes<8> : LanesOf<8, float __attribute__((vector_size(32))), int32_t __attribute__((vector_size(32))),
                          int16_t __attribute__((vector_size(16)))> {
    [[gnu::always_inline]] static F Rev(F v) { return __builtin_shufflevector(v, v, 7, 6, 5, 4, 3, 2, 1, 0); }
    [[gnu::always_inline]] static void Interleave(F a, F b, F& lo, F& hi) {
        lo = __builtin_shufflevector(a, b, 0, 8, 1, 9, 2, 10, 3, 11);
        hi = __builtin_shufflevector(a, b, 4, 12, 5, 13, 6, 14, 7, 15);
    }
};
#endif

// out[k] = sum over n of in[n] m[n][k], k < 16, the sums taken in n order.
template <int W>
[[gnu::always_inline]] inline void PreciseCosineSums(const float* in, const float (*m)[16], float* out) {
    using L = Lanes<W>;
    typename L::F a[16 / W] = {};
#pragma GCC unroll 16
    for (int n = 0; n < 16; ++n) {
        const typename L::F x = typename L::F{} + in[n];
#pragma GCC unroll 4
        for (int q = 0; q < 16 / W; ++q) a[q] += x * L::Load(&m[n][W * q]);
    }
#pragma GCC unroll 4
    for (int q = 0; q < 16 / W; ++q) L::Store(out + W * q, a[q]);
}

// The one rounding: to the nearest integer, ties to even, after clipping
// (NaN goes low); 1.5 * 2^23 leaves no bits for a fraction.
template <int W>
[[gnu::always_inline]] inline void PreciseRound(const float* samples, int16_t* pcm, int count) {
    using L = Lanes<W>;
    const typename L::F lo = typename L::F{} - 32768.0f, hi = typename L::F{} + 32767.0f,
                        shift = typename L::F{} + 12582912.0f;
    for (int n = 0; n < count; n += W) {
        typename L::F v = L::Load(samples + n);
        v = v > lo ? v : lo;
        v = v < hi ? v : hi;
        v = (v + shift) - shift;
        const typename L::S s = __builtin_convertvector(__builtin_convertvector(v, typename L::I), typename L::S);
        std::memcpy(pcm + n, &s, sizeof s);
    }
}

// One block of channel ch: the matrixing into the channel's newest vector V
// and the window over the 16 newest, samples at full scale (+-32768).
template <int W>
[[gnu::always_inline]] inline void PreciseBlock(PreciseSynthState& p, const float* block, int ch, bool half,
                                                float* samples) {
    using L = Lanes<W>;
    const PreciseTables& t = SynthPreciseTables;
    alignas(32) float g[16], h[16], ae[16], ao[16];
#pragma GCC unroll 4
    for (int q = 0; q < 16 / W; ++q) {
        const typename L::F x = L::Load(block + W * q), y = L::Rev(L::Load(block + 32 - W * (q + 1)));
        L::Store(g + W * q, x + y);
        L::Store(h + W * q, x - y);
    }
    PreciseCosineSums<W>(g, t.even, ae);
    PreciseCosineSums<W>(h, t.odd, ao);
    alignas(32) float A[32];
#pragma GCC unroll 4
    for (int q = 0; q < 16 / W; ++q) {
        typename L::F lo, hi;
        L::Interleave(L::Load(ae + W * q), L::Load(ao + W * q), lo, hi);
        L::Store(A + 2 * W * q, lo);
        L::Store(A + 2 * W * q + W, hi);
    }
    // V[i] = sum over k of cos((16 + i)(2k + 1) pi / 64) S[k], from A by the
    // symmetries of the cosine: V[0..15] = A[16..31], V[16] = 0,
    // V[i] = -A[48 - i] for i = 17..47, V[48 + i] = -A[i] for i = 0..15.
    const int slot = (p.newest[ch] + 1) & 15;
    p.newest[ch] = slot;
    float* V = p.vectors[ch][slot];
#pragma GCC unroll 4
    for (int q = 0; q < 16 / W; ++q) {
        L::Store(V + W * q, L::Load(A + 16 + W * q));
        L::Store(V + 48 + W * q, -L::Load(A + W * q));
    }
    V[16] = 0.0f;
    // A[s..s + W - 1] reversed lands at V[49 - s - W..]; the last run starts
    // at A[1] and overlaps the one before with the same values.
#pragma GCC unroll 8
    for (int s = 32 - W; s > 0; s -= W) L::Store(V + 49 - s - W, -L::Rev(L::Load(A + s)));
    L::Store(V + 48 - W, -L::Rev(L::Load(A + 1)));
    // The window: vector 2m gives its first 32 values to D[64m..], vector
    // 2m + 1 its last 32 to D[64m + 32..]; each sample's sum in m order.
    typename L::F a[32 / W] = {};
#pragma GCC unroll 8
    for (int m = 0; m < 8; ++m) {
        const float* even = p.vectors[ch][(slot - 2 * m) & 15];
        const float* odd = p.vectors[ch][(slot - 2 * m - 1) & 15] + 32;
        const float* d = t.window + 64 * m;
#pragma GCC unroll 8
        for (int q = 0; q < 32 / W; ++q)
            a[q] += L::Load(d + W * q) * L::Load(even + W * q) + L::Load(d + 32 + W * q) * L::Load(odd + W * q);
    }
    alignas(32) float all[32];
#pragma GCC unroll 8
    for (int q = 0; q < 32 / W; ++q) L::Store((half ? all : samples) + W * q, a[q]);
    if (half)
        for (int n = 0; n < 16; ++n) samples[n] = all[2 * n];
}

// kHalf: the even samples only; kMix: the average of both channels' blocks.
template <int W, bool kHalf, bool kMix>
void PreciseRun(SynthesisState& s, float* block0, float* block1, int ch, void* out, ptrdiff_t stride) {
    EqualizerApply(s.eq, block0);
    alignas(32) float mixed[32];
    const float* in = block0;
    if constexpr (kMix) {
        EqualizerApply(s.eq, block1);
        for (int i = 0; i < 32; ++i) mixed[i] = 0.5f * (block0[i] + block1[i]);
        in = mixed;
    }
    SynthRestartIfPending(s);
    float* samples = s.prec.last;
    PreciseBlock<W>(s.prec, in, ch & 1, kHalf, samples);
    constexpr int kCount = kHalf ? 16 : 32;
    alignas(32) int16_t pcm[kCount];
    PreciseRound<W>(samples, pcm, kCount);
    if (stride == 2) {
        std::memcpy(out, pcm, sizeof pcm);
        return;
    }
    uint8_t* dst = static_cast<uint8_t*>(out);
    for (int n = 0; n < kCount; ++n) std::memcpy(dst + n * stride, &pcm[n], sizeof pcm[n]);
}

template <int W>
void PreciseFull(SynthesisState& s, float* block, int ch, void* out, ptrdiff_t stride) {
    PreciseRun<W, false, false>(s, block, nullptr, ch, out, stride);
}
template <int W>
void PreciseHalf(SynthesisState& s, float* block, int ch, void* out, ptrdiff_t stride) {
    PreciseRun<W, true, false>(s, block, nullptr, ch, out, stride);
}
template <int W>
void PreciseMixFull(SynthesisState& s, float* block0, float* block1, void* out, ptrdiff_t stride) {
    PreciseRun<W, false, true>(s, block0, block1, 0, out, stride);
}
template <int W>
void PreciseMixHalf(SynthesisState& s, float* block0, float* block1, void* out, ptrdiff_t stride) {
    PreciseRun<W, true, true>(s, block0, block1, 0, out, stride);
}

}  // namespace

#if defined(QVR_PRECISE_KERNEL_AVX2) && defined(__clang__)
#pragma clang attribute pop
#elif defined(QVR_PRECISE_KERNEL_AVX2)
#pragma GCC pop_options
#endif

}  // namespace qvr
