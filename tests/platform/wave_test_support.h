// SPDX-License-Identifier: MIT
// Helpers of the wave device tests: a callback recorder and headers with
// their own PCM.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/wave_out.h"

namespace wavetest {

struct CallbackRecord {
    uint32_t message;
    qvr::WaveHeader* header;
    uint32_t flags;  // header flags when the callback ran
    bool on_caller_thread;
};

struct Recorder {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<CallbackRecord> records;
    std::thread::id caller = std::this_thread::get_id();
    bool closed = false;
    int after_close = 0;  // callbacks seen after WOM_CLOSE

    static void QVR_STDCALL Callback(qvr::WaveOutHandle, uint32_t message, uintptr_t instance, uintptr_t param1,
                                     uintptr_t) {
        auto* self = reinterpret_cast<Recorder*>(instance);
        std::lock_guard<std::mutex> lock(self->mutex);
        auto* header = reinterpret_cast<qvr::WaveHeader*>(param1);
        if (self->closed) ++self->after_close;
        if (message == qvr::WOM_CLOSE) self->closed = true;
        self->records.push_back(
            {message, header, header ? header->dwFlags : 0, std::this_thread::get_id() == self->caller});
        self->changed.notify_all();
    }
    int Count(uint32_t message) {
        std::lock_guard<std::mutex> lock(mutex);
        int n = 0;
        for (auto& r : records) n += r.message == message;
        return n;
    }
    // Waits (at most 20 s, so a fault fails instead of hanging) for n WOM_DONE.
    bool WaitDone(int n) {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(20), [&] {
            int done = 0;
            for (auto& r : records) done += r.message == qvr::WOM_DONE;
            return done >= n;
        });
    }
    std::vector<CallbackRecord> Snapshot() {
        std::lock_guard<std::mutex> lock(mutex);
        return records;
    }
};

inline qvr::WaveFormatEx Format(uint32_t rate, int channels) {
    qvr::WaveFormatEx f{};
    f.wFormatTag = 1;
    f.nChannels = uint16_t(channels);
    f.nSamplesPerSec = rate;
    f.nBlockAlign = uint16_t(2 * channels);
    f.nAvgBytesPerSec = rate * f.nBlockAlign;
    f.wBitsPerSample = 16;
    return f;
}

// Headers whose PCM is a distinct ramp per buffer.
struct Buffers {
    std::vector<std::vector<int16_t>> pcm;
    std::vector<qvr::WaveHeader> headers;
    Buffers(int count, size_t samples) : pcm(count), headers(count) {
        for (int i = 0; i < count; ++i) {
            pcm[i].resize(samples);
            for (size_t k = 0; k < samples; ++k) pcm[i][k] = int16_t(int32_t((i + 1) * 1000 + k * 7) % 65536 - 32768);
            headers[i] = {};
            headers[i].lpData = reinterpret_cast<char*>(pcm[i].data());
            headers[i].dwBufferLength = uint32_t(samples * 2);
        }
    }
    std::vector<uint8_t> Bytes(int first, int count) const {
        std::vector<uint8_t> out;
        for (int i = first; i < first + count; ++i) {
            const auto* p = reinterpret_cast<const uint8_t*>(pcm[i].data());
            out.insert(out.end(), p, p + pcm[i].size() * 2);
        }
        return out;
    }
};

// The first byte where a and b differ, or -1 when equal (sizes included).
inline long FirstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i)
        if (a[i] != b[i]) return long(i);
    return a.size() == b.size() ? -1 : long(n);
}

}  // namespace wavetest
