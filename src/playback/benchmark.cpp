// SPDX-License-Identifier: MIT
// The decode benchmark: 36 passes of the current stream into the wave
// buffers, timed, then written to a paused device, timed.
#include "interface/decoder_state.h"
#include "platform/system.h"
#include "playback/playback.h"
#include "qvraudio.h"

namespace qvr {
namespace {

constexpr int32_t kBenchmarkPasses = 36;

void BenchmarkDeviceHold(WaveOutHandle device) {
    WorkerQuiesce();
    WaveOutReset(device);
    WaveOutPause(device);
}

}  // namespace

int32_t DecodeBenchmark(::BenchmarkResult* result) {
    SharedState& s = Decoder.shared;
    PlaybackState& p = Decoder.play;
    // Not while playing: the device and the buffers are in use.
    if (!s.control.PlaybackReady || !result || s.control.WaveOut.load()) return 0;
    const uint8_t was_stopped = s.control.StopRequested;
    // The worker and the callbacks stay out before the ring and headers are touched.
    s.control.StopRequested = 1;
    WorkerQuiesce();
    if (!DeviceOpenPrepared(was_stopped)) return 0;
    WaveOutHandle device = s.control.WaveOut.load();
    // The read clock belongs to the stream reads: the time of this run is its rise.
    const int32_t read_start = s.reads.ReadTimeMs;
    s.worker.ReadTiming = 1;

    const uint32_t t0 = ClockMs();
    const int32_t per_buffer = s.settings.FramesPerBuffer < 2 ? 1 : 2;
    const int32_t buffers_wanted = kBenchmarkPasses / per_buffer;
    int32_t buffers = 0;
    for (int b = 0; buffers < buffers_wanted; b = (b + 1) % kWaveBufferCount) {
        uint32_t bytes = 0;
        if (!BufferFill(b, bytes) && bytes == 0) break;
        ++buffers;
    }
    const int32_t passes = per_buffer * buffers;
    const uint32_t t1 = ClockMs();

    BenchmarkDeviceHold(device);
    for (int32_t n = 0, j = 0; n < passes; ++n) {
        WaveHeader* h = p.WaveHeaders[j];
        h->dwFlags = WHDR_PREPARED;
        BufferWrite(h);
        if (++j == kWaveBufferCount) {
            j = 0;
            BenchmarkDeviceHold(device);
        }
    }
    const uint32_t t2 = ClockMs();

    WorkerQuiesce();
    WaveOutReset(device);
    HeadersUnprepare();
    DeviceClose();
    s.control.WaveOut = nullptr;
    s.control.StopRequested = was_stopped;

    s.worker.ReadTiming = 0;
    const int32_t read_ms = int32_t(uint32_t(s.reads.ReadTimeMs) - uint32_t(read_start));
    result->PassesDecoded = passes;
    result->TotalMs = int32_t(t2 - t0);
    result->ReadMs = read_ms;
    result->DecodeMs = int32_t(t1 - t0) - read_ms;
    result->WriteMs = int32_t(t2 - t1);
    return result->DecodeMs;
}

}  // namespace qvr
