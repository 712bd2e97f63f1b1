// SPDX-License-Identifier: MIT
// The decode benchmarks' shared parts: the in-memory stream library, the
// whole-stream decode, the test files and the timing of mpg123 -t.
#include "bench_decode.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "bitstream/frame_header.h"
#include "interface/decoder_state.h"
#include "interface/entry_points.h"
#include "interface/stream_lib.h"
#include "frame/decode_routines.h"

namespace qvrbench {
namespace {

// Decodes a whole stream out of a byte vector with a chosen decode routine and reports the seconds
// of audio made per second of run time. BenchDecode installs kMemoryTable as the stream library
// before its loop, and DecodeFromMemory points the one global cursor at its vector before it
// resets and starts the decoder. The cursor and the decoder state are both global, so only one
// decode can run at a time.
struct MemoryStream {
    const std::vector<uint8_t>* data = nullptr;
    size_t pos = 0;
};
MemoryStream memory;

int32_t MemClassify(const char*, int32_t) { return 0; }
intptr_t MemQuery(int32_t, int32_t) { return 0; }
int32_t MemOne(int32_t) { return 1; }
int32_t MemOpen(const char*, uint32_t) { return 1; }
// Clamps the request to what is left: with 10 bytes left, a request for 16 copies 10 and returns
// 10, and the next returns 0. A negative count is taken as 0.
int32_t MemRead(void* buffer, int32_t bytes) {
    const size_t n = std::min(size_t(bytes < 0 ? 0 : bytes), memory.data->size() - memory.pos);
    std::memcpy(buffer, memory.data->data() + memory.pos, n);
    memory.pos += n;
    return int32_t(n);
}
int32_t MemClose() { return 1; }
int32_t MemQueue(qvr::StreamLibCallback, void*) { return 1; }
int32_t MemBusy() { return 0; }
uint32_t MemBuffered() { return 0; }
intptr_t MemCommand(intptr_t, intptr_t) { return 0; }
const qvr::StreamLibTable kMemoryTable = {MemClassify, MemQuery, MemOne,  MemOpen,     MemRead,
                                          MemClose,    MemQueue, MemBusy, MemBuffered, MemCommand};

}  // namespace

bool Shell(const std::string& command) { return std::system(command.c_str()) == 0; }

std::string BenchTempDir(const char* tag) {
    std::string pattern = std::string("/tmp/qvr_") + tag + "_XXXXXX";
    return mkdtemp(pattern.data()) ? pattern : "";
}

void BenchFileLoad(BenchFile& f) {
    std::ifstream in(f.path, std::ios::binary);
    f.bytes.assign(std::istreambuf_iterator<char>(in), {});
    if (f.bytes.empty()) {
        f.problem = "cannot read " + f.path;
        return;
    }
    // Without mpg123 the time keeps its -1, and BenchDecode then leaves out the comparison
    // counter.
    if (!Shell("command -v mpg123 >/dev/null 2>&1")) return;
    const auto start = std::chrono::steady_clock::now();
    if (Shell("mpg123 -q -t '" + f.path + "'")) {
        f.mpg123_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::fprintf(stderr, "mpg123 -t on %s: %.3f s\n", f.path.c_str(), f.mpg123_seconds);
    }
}

double DecodeFromMemory(const std::vector<uint8_t>& bytes, int (*routine)(), int mmx, int channel_mode) {
    using namespace qvr;
    static int16_t pcm[4608 + 64];
    memory.data = &bytes;
    memory.pos = 0;
    Decoder.shared.routing.MmxPresent = uint8_t(mmx);
    AudioResetStream(0);
    SetOutputChannels(channel_mode);
    Decoder.synth.interp.InterpolationCarry = 0;
    Resets();
    DecoderStart();
    const double rate = HeaderSampleRate(Decoder.bits.header, Decoder.bits.params);
    const int channels = StreamHasTwoChannels() && channel_mode == 2 ? 2 : 1;
    // The half routine is counted at half the stream's rate, so 44100 Hz becomes 22050.
    const double output_rate = routine == DecodeFrameHalf ? rate / 2 : rate;
    int64_t samples = 0;
    for (int taken = 1; taken;) {
        Decoder.shared.pcm.PcmBuffer = pcm;
        // Rewound before each call, so the position afterwards is that call's sample count and the
        // same buffer serves the whole stream. The call that returns 0 still has its samples
        // added.
        Decoder.shared.pcm.PcmWritePosition = 0;
        taken = routine();
        samples += Decoder.shared.pcm.PcmWritePosition;
        benchmark::DoNotOptimize(pcm[0]);
    }
    // The sample count covers all channels together: 88200 samples in stereo at 44100 Hz are 1 s.
    // A rate of 0 gives 0 instead of a division by zero.
    return output_rate > 0 ? double(samples) / channels / output_rate : 0;
}

void BenchDecode(benchmark::State& state, const BenchFile& f, int (*routine)(), int mmx, int channel_mode) {
    if (f.bytes.empty()) {
        state.SkipWithError(f.problem.empty() ? "no file to decode" : f.problem.c_str());
        return;
    }
    qvr::StreamLibInstall(&kMemoryTable);
    // Saved because DecodeFromMemory overwrites the flag on every run.
    const uint8_t saved_mmx = qvr::Decoder.shared.routing.MmxPresent;
    double audio = 0;
    for (auto _ : state) audio += DecodeFromMemory(f.bytes, routine, mmx, channel_mode);
    qvr::Decoder.shared.routing.MmxPresent = saved_mmx;
    qvr::SetOutputChannels(2);
    qvr::StreamLibInstall(nullptr);
    state.counters["audio_s_per_s"] = benchmark::Counter(audio, benchmark::Counter::kIsRate);
    // Audio per iteration is the length of one decode: 200 s over 10 iterations is 20 s, and at
    // 0.05 s for mpg123 the counter shows 400.
    if (f.mpg123_seconds > 0 && state.iterations() > 0)
        state.counters["mpg123_t_audio_s_per_s"] = audio / double(state.iterations()) / f.mpg123_seconds;
}

}  // namespace qvrbench
