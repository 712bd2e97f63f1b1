// SPDX-License-Identifier: MIT
// The floating-point synthesis per block of 32 subband samples of one channel.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "interface/decoder_state.h"
#include "platform/cpu_features.h"
#include "synthesis/synth_float.h"

namespace {

using Block = std::array<float, 32>;

// The generator is seeded the same way on each call, so the builds are timed on identical input.
// Amplitude falls in steps of four subbands: k / 4 is an integer division, so bands 0 to 3 stay
// within 0.3 while bands 28 to 31 are divided by 8 and stay within 0.0375.
std::vector<Block> BenchBlocks() {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(-0.3f, 0.3f);
    // The count must stay a power of two, because the timing loops wrap their index with & 63.
    std::vector<Block> blocks(64);
    for (Block& b : blocks)
        for (int k = 0; k < 32; ++k) b[k] = u(rng) / float(1 + k / 4);
    return blocks;
}

// The decoder state is global, so without this the history left by one benchmark would carry over
// into the next.
void BenchRestart() {
    qvr::ClearSynthHistory(qvr::Decoder.synth);
    qvr::Decoder.synth.SynthResetPending = 1;
}

// Blocks per second of one channel; 44.1 kHz stereo needs 2756 of them.
void Report(benchmark::State& state, int blocks_per_iteration = 1) {
    const double blocks = double(state.iterations()) * blocks_per_iteration;
    state.SetItemsProcessed(int64_t(blocks));
    // kIsRate divides the value by the measured time, so 1.0 means just fast enough for stereo;
    // 275625 blocks in one second give 100.
    state.counters["x_realtime_44k_stereo"] =
        benchmark::Counter(blocks / (44100.0 / 32 * 2), benchmark::Counter::kIsRate);
}

// The build of the synthesis to time: 0 portable, 1 SSE2, 2 AVX2 (skipped
// where absent).
bool BenchForm(benchmark::State& state) {
    // The order must match the benchmark argument, which indexes this table directly.
    const struct {
        const qvr::SynthFloatForm* form;
        bool present;
    } builds[] = {{&qvr::SynthFloatPortable, true},
                  {&qvr::SynthFloatSse2, (qvr::CpuFeatures() & qvr::kCpuSse2) != 0},
                  {&qvr::SynthFloatAvx2, (qvr::CpuFeatures() & qvr::kCpuAvx2) != 0}};
    const auto& build = builds[state.range(0)];
    if (!build.present) {
        // SkipWithError does not leave the function, so callers have to return when they get
        // false.
        state.SkipWithError("this processor lacks the instructions of this build");
        return false;
    }
    // This changes the global dispatch, which is why each benchmark sets it back from the CPU
    // features after its loop.
    qvr::Decoder.synth.forms.flt = build.form;
    state.SetLabel(build.form->name);
    return true;
}

template <void (*Synth)(qvr::SynthesisState&, float*, int, void*, ptrdiff_t)>
void BM_Single(benchmark::State& state) {
    const std::vector<Block> blocks = BenchBlocks();
    if (!BenchForm(state)) return;
    BenchRestart();
    int16_t pcm[32];
    size_t n = 0;
    for (auto _ : state) {
        // The synthesis takes a non-const pointer, so it gets a copy and the source blocks stay
        // the same for later rounds.
        Block b = blocks[n++ & 63];
        Synth(qvr::Decoder.synth, b.data(), 0, pcm, 2);
        benchmark::DoNotOptimize(pcm);
    }
    qvr::Decoder.synth.forms = qvr::SynthDispatchFor(qvr::CpuFeatures());
    Report(state);
}

// A stereo pair as the output router makes it: each channel at stride 4
// into its own samples of the interleaved block.
template <void (*Synth)(qvr::SynthesisState&, float*, int, void*, ptrdiff_t)>
void BM_Stereo(benchmark::State& state) {
    const std::vector<Block> blocks = BenchBlocks();
    if (!BenchForm(state)) return;
    BenchRestart();
    int16_t pcm[64];
    size_t n = 0;
    for (auto _ : state) {
        // The offset of 17 gives the two channels different blocks in every iteration; at n = 50
        // they are blocks 50 and 3.
        Block a = blocks[n & 63], b = blocks[(n + 17) & 63];
        ++n;
        // The stride is in bytes: 4 skips one 16-bit sample, so channel 0 fills the even entries
        // of pcm and channel 1 the odd ones.
        Synth(qvr::Decoder.synth, a.data(), 0, pcm, 4);
        Synth(qvr::Decoder.synth, b.data(), 1, pcm + 1, 4);
        benchmark::DoNotOptimize(pcm);
    }
    qvr::Decoder.synth.forms = qvr::SynthDispatchFor(qvr::CpuFeatures());
    Report(state, 2);
}

// Both channels go into one call that writes a single run of samples, hence the stride of 2 and
// one block per iteration in the report.
template <void (*Synth)(qvr::SynthesisState&, float*, float*, void*, ptrdiff_t)>
void BM_Mix(benchmark::State& state) {
    const std::vector<Block> blocks = BenchBlocks();
    if (!BenchForm(state)) return;
    BenchRestart();
    int16_t pcm[32];
    size_t n = 0;
    for (auto _ : state) {
        Block a = blocks[n & 63], b = blocks[(n + 17) & 63];
        ++n;
        Synth(qvr::Decoder.synth, a.data(), b.data(), pcm, 2);
        benchmark::DoNotOptimize(pcm);
    }
    qvr::Decoder.synth.forms = qvr::SynthDispatchFor(qvr::CpuFeatures());
    Report(state);
}

// Argument: 0 the portable build, 1 the SSE2 build, 2 the AVX2 build.
BENCHMARK(BM_Single<qvr::SynthFull>)->Name("SynthFull")->DenseRange(0, 2);
BENCHMARK(BM_Single<qvr::SynthHalf>)->Name("SynthHalf")->DenseRange(0, 2);
BENCHMARK(BM_Stereo<qvr::SynthFull>)->Name("SynthFullStereoPair")->DenseRange(0, 2);
BENCHMARK(BM_Stereo<qvr::SynthHalf>)->Name("SynthHalfStereoPair")->DenseRange(0, 2);
BENCHMARK(BM_Mix<qvr::SynthMixFull>)->Name("SynthMixFull")->DenseRange(0, 2);
BENCHMARK(BM_Mix<qvr::SynthMixHalf>)->Name("SynthMixHalf")->DenseRange(0, 2);

}  // namespace
