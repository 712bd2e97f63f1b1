// SPDX-License-Identifier: MIT
// Layer II decoding speed: a long twolame file made at run time (or the file
// named by QVR_LAYER12_BENCH_FILE), decoded from memory by each decode
// routine on both synthesis forms. Reported as seconds of audio decoded per
// second of run time, beside mpg123 -t on the same file when installed.
#include <cstdio>
#include <cstdlib>

#include "bench_decode.h"
#include "frame/decode_routines.h"

namespace {

using qvrbench::BenchFile;

// 60 s of a sweep against pink noise, stereo 44.1 kHz, 192 kbit/s joint stereo.
const BenchFile& Layer2File() {
    static BenchFile f = [] {
        BenchFile file;
        if (const char* given = std::getenv("QVR_LAYER12_BENCH_FILE")) {
            file.path = given;
        } else {
            const std::string dir = qvrbench::BenchTempDir("layer12_bench");
            const std::string wav = dir + "/source.wav";
            file.path = dir + "/long.mp2";
            if (dir.empty() || !qvrbench::Shell("sox -n -r 44100 -c 2 -b 16 '" + wav +
                                                "' synth 60 sine 80-9000 pinknoise tremolo 5 40 gain -4 2>/dev/null && "
                                                "twolame --quiet -b 192 -m j '" +
                                                wav + "' '" + file.path + "'")) {
                file.problem = "sox and twolame could not make the file";
                return file;
            }
            std::remove(wav.c_str());
        }
        qvrbench::BenchFileLoad(file);
        return file;
    }();
    return f;
}

void BM_Layer2Decode(benchmark::State& state, int (*routine)(), int mmx, int channel_mode) {
    qvrbench::BenchDecode(state, Layer2File(), routine, mmx, channel_mode);
}

BENCHMARK_CAPTURE(BM_Layer2Decode, full_float_stereo, qvr::DecodeFrameFull, 0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Layer2Decode, half_float_stereo, qvr::DecodeFrameHalf, 0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Layer2Decode, interpolated_float_stereo, qvr::DecodeFrameInterpolated, 0, 2)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Layer2Decode, full_float_mix, qvr::DecodeFrameFull, 0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Layer2Decode, full_mmx_stereo, qvr::DecodeFrameFull, 1, 2)->Unit(benchmark::kMillisecond);

}  // namespace
