// SPDX-License-Identifier: MIT
// The 16-bit synthesis per block: scalar reference against SSE2, in each
// output layout that the decode routines use.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "interface/decoder_state.h"
#include "platform/cpu_features.h"
#include "synthesis/synth_mmx.h"

namespace {

// Times the 16-bit synthesis on 64 pseudo-random blocks of 32 samples, the same for every form
// because the seed is fixed. Each benchmark clears the synthesis history and puts its form into
// the global decoder state, then calls SynthMmx once or twice per iteration. Afterwards the forms
// are chosen again from the processor's features, so the forced one doesn't stay in place.
std::vector<float> BenchBlocks() {
    std::vector<float> b(32 * 64);
    uint32_t r = 12345;
    for (float& v : b) {
        r = r * 1664525u + 1013904223u;
        // The shift leaves 0 to 2^24 - 1, so the samples run from -0.2 to just under 0.2.
        v = float(int32_t(r >> 8) - (1 << 23)) / float(1 << 23) * 0.2f;
    }
    return b;
}

// mode second -1: one call per block; else the pair on ch 0 and ch 1.
void BenchSynthMmx(benchmark::State& state, const qvr::MmxForm* form, int first, int second) {
    // A form with no synth function is skipped with an error before any global state changes.
    if (!form->synth) {
        state.SkipWithError("form not available on this processor");
        return;
    }
    const std::vector<float> blocks = BenchBlocks();
    qvr::MmxClearHistory(qvr::Decoder.synth.mmx);
    qvr::Decoder.synth.SynthResetPending = 1;
    qvr::Decoder.synth.forms.mmx = form;
    alignas(16) int16_t out[64];
    float block[32];
    size_t n = 0;
    for (auto _ : state) {
        const float* src = &blocks[32 * (n++ % 64)];
        // Both calls of a pair start from a fresh copy, so neither depends on what an earlier call
        // left in block.
        for (int i = 0; i < 32; ++i) block[i] = src[i];
        qvr::SynthMmx(qvr::Decoder.synth, block, 0, qvr::MmxMode(first), out);
        if (second >= 0) {
            for (int i = 0; i < 32; ++i) block[i] = src[i];
            qvr::SynthMmx(qvr::Decoder.synth, block, 1, qvr::MmxMode(second), out);
        }
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
    // A pair counts as two blocks, which keeps the mono and stereo rates comparable per block.
    state.SetItemsProcessed(int64_t(state.iterations()) * (second >= 0 ? 2 : 1));  // blocks
    qvr::Decoder.synth.forms = qvr::SynthDispatchFor(qvr::CpuFeatures());
}

BENCHMARK_CAPTURE(BenchSynthMmx, scalar_mono, &qvr::MmxFormScalar, 0, -1);
BENCHMARK_CAPTURE(BenchSynthMmx, sse2_mono, &qvr::MmxFormSse2, 0, -1);
BENCHMARK_CAPTURE(BenchSynthMmx, scalar_stereo, &qvr::MmxFormScalar, 1, 2);
BENCHMARK_CAPTURE(BenchSynthMmx, sse2_stereo, &qvr::MmxFormSse2, 1, 2);
BENCHMARK_CAPTURE(BenchSynthMmx, scalar_half_stereo, &qvr::MmxFormScalar, 5, 6);
BENCHMARK_CAPTURE(BenchSynthMmx, sse2_half_stereo, &qvr::MmxFormSse2, 5, 6);
BENCHMARK_CAPTURE(BenchSynthMmx, avx2_mono, &qvr::MmxFormAvx2, 0, -1);
BENCHMARK_CAPTURE(BenchSynthMmx, avx2_stereo, &qvr::MmxFormAvx2, 1, 2);
BENCHMARK_CAPTURE(BenchSynthMmx, avx2_half_stereo, &qvr::MmxFormAvx2, 5, 6);

}  // namespace
