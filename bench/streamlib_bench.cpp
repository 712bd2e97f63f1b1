// SPDX-License-Identifier: MIT
// Stream library: the frame scan behind the stream facts and command 4, on
// ten minutes of hand-made frames of changing bit rate (no encoder needed).
// Reported as frames scanned per second, and the index it keeps.
#include <cstdio>
#include <random>
#include <vector>

#include "bench_decode.h"
#include "qvrsys.h"

namespace {

// MPEG-1 Layer III, 44.1 kHz, joint stereo: bit rates 128 to 320 kbit/s.
std::string VbrFile() {
    static const std::string path = [] {
        const std::string dir = qvrbench::BenchTempDir("streamlib_bench");
        if (dir.empty()) return std::string();
        const std::string p = dir + "/ten-minutes.mp3";
        static const int kKbps[] = {128, 160, 192, 224, 256, 320};
        std::vector<uint8_t> bytes;
        std::mt19937 rng(7);
        for (int i = 0; i < 10 * 60 * 44100 / 1152; ++i) {
            const int k = int(rng() % 6);
            const size_t n = size_t(144000 * kKbps[k] / 44100);
            const size_t at = bytes.size();
            bytes.resize(at + n, 0x55);
            bytes[at] = 0xFF, bytes[at + 1] = 0xFB, bytes[at + 2] = uint8_t((9 + k) << 4), bytes[at + 3] = 0x44;
        }
        std::FILE* f = std::fopen(p.c_str(), "wb");
        if (!f) return std::string();
        const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
        std::fclose(f);
        return ok ? p : std::string();
    }();
    return path;
}

// The operations used here, by ordinal.
struct Ops {
    int32_t (*open)(const char*, uint32_t) = reinterpret_cast<decltype(open)>(qvrsys_ordinal(38));
    intptr_t (*query)(int32_t, int32_t) = reinterpret_cast<decltype(query)>(qvrsys_ordinal(51));
    intptr_t (*command)(intptr_t, intptr_t) = reinterpret_cast<decltype(command)>(qvrsys_ordinal(41));
    int32_t (*close)() = reinterpret_cast<decltype(close)>(qvrsys_ordinal(31));
};

// Open, the facts (one whole scan), close.
void BM_FrameScan(benchmark::State& state) {
    const std::string path = VbrFile();
    if (path.empty()) return state.SkipWithError("cannot write the file");
    const Ops ops;
    int64_t frames = 0;
    for (auto _ : state) {
        if (ops.open(path.c_str(), 0) < 1) return state.SkipWithError("open refused the file");
        const auto* f = reinterpret_cast<const QvrsysFacts*>(ops.query(QVRSYS_QUERY_FACTS, 0));
        frames = f ? f->frames : 0;
        ops.close();
    }
    state.SetItemsProcessed(state.iterations() * frames);
    state.counters["frames"] = double(frames);
}
BENCHMARK(BM_FrameScan)->Unit(benchmark::kMillisecond);

// Command 4 at random frames once the scan is done: a walk of at most 63 headers each.
void BM_FrameStart(benchmark::State& state) {
    const std::string path = VbrFile();
    if (path.empty()) return state.SkipWithError("cannot write the file");
    const Ops ops;
    if (ops.open(path.c_str(), 0) < 1) return state.SkipWithError("open refused the file");
    const int64_t frames = reinterpret_cast<const QvrsysFacts*>(ops.query(QVRSYS_QUERY_FACTS, 0))->frames;
    std::mt19937 rng(3);
    for (auto _ : state) benchmark::DoNotOptimize(ops.command(4, intptr_t(rng() % uint32_t(frames))));
    ops.close();
}
BENCHMARK(BM_FrameStart)->Unit(benchmark::kMicrosecond);

}  // namespace
