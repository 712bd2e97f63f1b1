// Layer III decoding speed: a 128 kbit/s stereo 44.1 kHz file and a
// 22.05 kHz file, made by lame at run time, decoded with DecodeFrameFull from
// memory on the floating-point path (stereo and mixed to one channel) and
// through the 16-bit synthesis. Reported as seconds of audio decoded
// per second, beside mpg123 -t on the same file when it is installed.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bitstream/frame_header.h"
#include "interface/decoder_state.h"
#include "interface/entry_points.h"
#include "interface/stream_lib.h"
#include "layer12/decode_routines.h"

namespace {

// A stream library that serves one byte vector.
struct MemoryStream {
    std::vector<uint8_t> data;
    size_t pos = 0;
};
MemoryStream g_stream;

int32_t MemClassify(const char*, int32_t) { return 0; }
intptr_t MemQuery(int32_t, int32_t) { return 0; }
int32_t MemOne(int32_t) { return 1; }
int32_t MemOpen(const char*, uint32_t) { return 1; }
int32_t MemRead(void* buffer, int32_t bytes) {
    const size_t n = std::min(size_t(bytes < 0 ? 0 : bytes), g_stream.data.size() - g_stream.pos);
    std::memcpy(buffer, g_stream.data.data() + g_stream.pos, n);
    g_stream.pos += n;
    return int32_t(n);
}
int32_t MemClose() { return 1; }
int32_t MemQueue(qvr::StreamLibCallback, void*) { return 1; }
int32_t MemBusy() { return 0; }
uint32_t MemBuffered() { return 0; }
intptr_t MemCommand(intptr_t, intptr_t) { return 0; }
const qvr::StreamLibTable kMemoryTable = {MemClassify, MemQuery, MemOne, MemOpen, MemRead,
                                          MemClose, MemQueue, MemBusy, MemBuffered, MemCommand};

struct BenchFile {
    std::string path;
    std::vector<uint8_t> bytes;
    double mpg123_seconds = -1;  // wall time of mpg123 -t, when installed
};

// lame's output for 20 s of noise and a sweep at the given rate and bit rate.
BenchFile MakeFile(int rate, int kbps) {
    static std::string dir;
    if (dir.empty()) {
        char tmpl[] = "/tmp/qvr_l3bench_XXXXXX";
        if (mkdtemp(tmpl)) dir = tmpl;
    }
    BenchFile f;
    const std::string wav = dir + "/in" + std::to_string(rate) + ".wav";
    f.path = dir + "/bench_" + std::to_string(rate) + "_" + std::to_string(kbps) + ".mp3";
    const std::string make = "sox -n -r " + std::to_string(rate) + " -c 2 -b 16 " + wav +
                             " synth 20 pinknoise sine 100-8000 tremolo 3 60 gain -3 2>/dev/null && lame --quiet -b " +
                             std::to_string(kbps) + " " + wav + " " + f.path;
    if (std::system(make.c_str()) != 0) return f;
    std::ifstream in(f.path, std::ios::binary);
    f.bytes.assign(std::istreambuf_iterator<char>(in), {});
    if (std::system("command -v mpg123 >/dev/null 2>&1") == 0) {
        const auto t0 = std::chrono::steady_clock::now();
        const std::string run = "mpg123 -q -t " + f.path;
        if (std::system(run.c_str()) == 0)
            f.mpg123_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    return f;
}

// Decodes the whole stream; returns seconds of audio.
double DecodeAll(const std::vector<uint8_t>& bytes, int mmx, int channel_mode) {
    static int16_t pcm[4608 + 64];
    g_stream.data = bytes;
    g_stream.pos = 0;
    qvr::Decoder.shared.MmxPresent = uint8_t(mmx);
    qvr::AudioResetStream(0);
    qvr::SetOutputChannels(channel_mode);
    qvr::Resets();
    qvr::DecoderStart();
    const double rate = qvr::HeaderSampleRate();
    const int channels = channel_mode == 2 ? 2 : 1;
    size_t samples = 0;
    for (;;) {
        qvr::Decoder.l12.PcmBuffer = pcm;
        qvr::Decoder.l12.PcmWritePosition = 0;
        const int taken = qvr::DecodeFrameFull();
        samples += size_t(qvr::Decoder.l12.PcmWritePosition);
        benchmark::DoNotOptimize(pcm);
        if (!taken) break;
    }
    return rate > 0 ? double(samples) / channels / rate : 0;
}

void BM_Layer3Decode(benchmark::State& state, int rate, int kbps, int mmx, int channel_mode) {
    static BenchFile files[2];
    BenchFile& f = files[rate == 44100 ? 0 : 1];
    if (f.bytes.empty()) f = MakeFile(rate, kbps);
    if (f.bytes.empty()) {
        state.SkipWithError("sox or lame could not make the file");
        return;
    }
    qvr::StreamLibInstall(&kMemoryTable);
    const uint8_t saved_mmx = qvr::Decoder.shared.MmxPresent;
    double audio = 0;
    for (auto _ : state) audio += DecodeAll(f.bytes, mmx, channel_mode);
    qvr::Decoder.shared.MmxPresent = saved_mmx;
    qvr::SetOutputChannels(2);
    qvr::StreamLibInstall(nullptr);
    state.counters["audio_s_per_s"] = benchmark::Counter(audio, benchmark::Counter::kIsRate);
    if (f.mpg123_seconds > 0 && state.iterations() > 0)
        state.counters["mpg123_t_audio_s_per_s"] = audio / double(state.iterations()) / f.mpg123_seconds;
}

BENCHMARK_CAPTURE(BM_Layer3Decode, stereo_44k_128k, 44100, 128, 0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Layer3Decode, stereo_22k_64k, 22050, 64, 0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Layer3Decode, mix_44k_128k, 44100, 128, 0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Layer3Decode, mmx_stereo_44k_128k, 44100, 128, 1, 2)->Unit(benchmark::kMillisecond);

}  // namespace

