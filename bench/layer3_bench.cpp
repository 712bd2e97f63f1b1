// SPDX-License-Identifier: MIT
// Layer III decoding speed: a 128 kbit/s stereo 44.1 kHz file and a
// 22.05 kHz file, made by lame at run time, decoded with DecodeFrameFull from
// memory on the floating-point path (stereo and mixed to one channel) and
// through the 16-bit synthesis. Reported as seconds of audio decoded
// per second, beside mpg123 -t on the same file when it is installed.
#include "bench_decode.h"
#include "frame/decode_routines.h"

namespace {

using qvrbench::BenchFile;

// lame's output for 20 s of noise and a sweep at the given rate and bit rate.
const BenchFile& Layer3File(int rate, int kbps) {
    static BenchFile files[2];
    BenchFile& f = files[rate == 44100 ? 0 : 1];
    if (!f.bytes.empty() || !f.problem.empty()) return f;
    static const std::string dir = qvrbench::BenchTempDir("l3bench");
    const std::string wav = dir + "/in" + std::to_string(rate) + ".wav";
    f.path = dir + "/bench_" + std::to_string(rate) + "_" + std::to_string(kbps) + ".mp3";
    if (dir.empty() || !qvrbench::Shell("sox -n -r " + std::to_string(rate) + " -c 2 -b 16 " + wav +
                                        " synth 20 pinknoise sine 100-8000 tremolo 3 60 gain -3 2>/dev/null && "
                                        "lame --quiet -b " +
                                        std::to_string(kbps) + " " + wav + " " + f.path)) {
        f.problem = "sox or lame could not make the file";
        return f;
    }
    qvrbench::BenchFileLoad(f);
    return f;
}

void BM_Layer3Decode(benchmark::State& state, int rate, int kbps, int mmx, int channel_mode) {
    qvrbench::BenchDecode(state, Layer3File(rate, kbps), qvr::DecodeFrameFull, mmx, channel_mode);
}

BENCHMARK_CAPTURE(BM_Layer3Decode, stereo_44k_128k, 44100, 128, 0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Layer3Decode, stereo_22k_64k, 22050, 64, 0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Layer3Decode, mix_44k_128k, 44100, 128, 0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Layer3Decode, mmx_stereo_44k_128k, 44100, 128, 1, 2)->Unit(benchmark::kMillisecond);

}  // namespace
