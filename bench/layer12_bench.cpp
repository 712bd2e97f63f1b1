// Layer II decoding speed: a long twolame file made at run time (or the file
// named by QVR_LAYER12_BENCH_FILE), decoded from memory by each decode
// routine on both synthesis forms. Reported as seconds of audio decoded per
// second of run time, beside mpg123 -t on the same file when installed.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "interface/decoder_state.h"
#include "interface/entry_points.h"
#include "interface/stream_lib.h"
#include "layer12/decode_routines.h"

namespace {

// The stream library stand-in: hands out one byte vector in blocks.
struct L12BenchSource {
    std::vector<uint8_t> bytes;
    size_t at = 0;
};
L12BenchSource l12_source;

int32_t L12Read(void* buffer, int32_t wanted) {
    const size_t left = l12_source.bytes.size() - l12_source.at;
    const size_t n = std::min(left, size_t(std::max(wanted, 0)));
    std::memcpy(buffer, l12_source.bytes.data() + l12_source.at, n);
    l12_source.at += n;
    return int32_t(n);
}
int32_t L12Zero(const char*, int32_t) { return 0; }
intptr_t L12NoQuery(int32_t, int32_t) { return 0; }
int32_t L12Done(int32_t) { return 1; }
int32_t L12Open(const char*, uint32_t) { return 1; }
int32_t L12Close() { return 1; }
int32_t L12Queue(qvr::StreamLibCallback, void*) { return 1; }
int32_t L12Idle() { return 0; }
uint32_t L12Nothing() { return 0; }
intptr_t L12NoCommand(intptr_t, intptr_t) { return 0; }
const qvr::StreamLibTable kL12BenchLibrary = {L12Zero,  L12NoQuery, L12Done, L12Open,    L12Read,
                                              L12Close, L12Queue,   L12Idle, L12Nothing, L12NoCommand};

struct L12BenchFile {
    std::vector<uint8_t> bytes;
    std::string path;
    std::string problem;       // why there is no file
    double mpg123_seconds = 0;  // mpg123 -t on it, 0 when not measured
};

bool L12Run(const std::string& command) { return std::system(command.c_str()) == 0; }

// 60 s of a sweep against pink noise, stereo 44.1 kHz, 192 kbit/s joint stereo.
const L12BenchFile& L12File() {
    static L12BenchFile f = [] {
        L12BenchFile file;
        if (const char* given = std::getenv("QVR_LAYER12_BENCH_FILE")) {
            file.path = given;
        } else {
            char dir[] = "/tmp/qvr_layer12_bench_XXXXXX";
            if (!mkdtemp(dir)) {
                file.problem = "no temporary directory";
                return file;
            }
            const std::string wav = std::string(dir) + "/source.wav";
            file.path = std::string(dir) + "/long.mp2";
            if (!L12Run("sox -n -r 44100 -c 2 -b 16 '" + wav +
                        "' synth 60 sine 80-9000 pinknoise tremolo 5 40 gain -4 2>/dev/null && "
                        "twolame --quiet -b 192 -m j '" + wav + "' '" + file.path + "'")) {
                file.problem = "sox and twolame could not make the file";
                return file;
            }
            std::remove(wav.c_str());
        }
        std::ifstream in(file.path, std::ios::binary);
        file.bytes.assign(std::istreambuf_iterator<char>(in), {});
        if (file.bytes.empty()) {
            file.problem = "cannot read " + file.path;
            return file;
        }
        if (L12Run("command -v mpg123 >/dev/null 2>&1")) {
            const auto start = std::chrono::steady_clock::now();
            if (L12Run("mpg123 -q -t '" + file.path + "'")) {
                file.mpg123_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                std::fprintf(stderr, "mpg123 -t on %s: %.3f s\n", file.path.c_str(), file.mpg123_seconds);
            }
        }
        return file;
    }();
    return f;
}

// One pass over the whole file; returns the seconds of audio it holds.
double L12DecodeOnce(int (*routine)(), int mmx, int channel_mode) {
    using namespace qvr;
    static int16_t pcm[4608 + 64];
    l12_source.at = 0;
    Decoder.shared.MmxPresent = uint8_t(mmx);
    AudioResetStream(0);
    SetOutputChannels(channel_mode);
    Decoder.synth.interp.InterpolationCarry = 0;
    Resets();
    DecoderStart();
    const double rate = HeaderSampleRate();
    const int channels = StreamHasTwoChannels() && channel_mode == 2 ? 2 : 1;
    const double output_rate = routine == DecodeFrameHalf ? rate / 2 : rate;
    int64_t samples = 0;
    int taken = 1;
    while (taken) {
        Decoder.l12.PcmBuffer = pcm;
        Decoder.l12.PcmWritePosition = 0;
        taken = routine();
        samples += Decoder.l12.PcmWritePosition;
        benchmark::DoNotOptimize(pcm[0]);
    }
    return output_rate > 0 ? double(samples) / channels / output_rate : 0;
}

void BM_Layer2Decode(benchmark::State& state, int (*routine)(), int mmx, int channel_mode) {
    const L12BenchFile& f = L12File();
    if (f.bytes.empty()) {
        state.SkipWithError(f.problem.c_str());
        return;
    }
    l12_source.bytes = f.bytes;
    qvr::StreamLibInstall(&kL12BenchLibrary);
    const uint8_t saved_mmx = qvr::Decoder.shared.MmxPresent;
    double audio = 0;
    for (auto _ : state) audio += L12DecodeOnce(routine, mmx, channel_mode);
    qvr::Decoder.shared.MmxPresent = saved_mmx;
    qvr::SetOutputChannels(2);
    qvr::StreamLibInstall(nullptr);
    state.counters["audio_s_per_s"] = benchmark::Counter(audio, benchmark::Counter::kIsRate);
    if (f.mpg123_seconds > 0 && state.iterations() > 0)
        state.counters["mpg123_t_audio_s_per_s"] = audio / double(state.iterations()) / f.mpg123_seconds;
}

BENCHMARK_CAPTURE(BM_Layer2Decode, full_float_stereo, qvr::DecodeFrameFull, 0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Layer2Decode, half_float_stereo, qvr::DecodeFrameHalf, 0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Layer2Decode, interpolated_float_stereo, qvr::DecodeFrameInterpolated, 0, 2)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Layer2Decode, full_float_mix, qvr::DecodeFrameFull, 0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Layer2Decode, full_mmx_stereo, qvr::DecodeFrameFull, 1, 2)->Unit(benchmark::kMillisecond);

}  // namespace

