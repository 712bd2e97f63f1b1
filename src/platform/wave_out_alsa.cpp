// SPDX-License-Identifier: MIT
// The ALSA backend: a named PCM ("default" or any other) played with blocking
// writes from the device thread. libasound is opened when ALSA is first asked
// for, not when the library loads: a process that never plays through ALSA
// neither maps it nor pays for its start-up.
#include "platform/wave_out_backend.h"

#ifndef QVR_HAVE_ALSA

namespace qvr {
const WaveBackend* const kAlsaBackend = nullptr;
int AlsaSelect(const char*) { return 0; }
void AlsaListPcms(void (*)(const char*, const char*, void*), void*) {}
}  // namespace qvr

#else

#include <alsa/asoundlib.h>
#include <dlfcn.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

namespace qvr {

namespace {

// Every libasound function used here, called through a pointer of the same
// name that AlsaLoad fills; the header's macros (the allocas) find them too.
#define QVR_ALSA_FUNCTIONS(X)                 \
    X(snd_device_name_free_hint)              \
    X(snd_device_name_get_hint)               \
    X(snd_device_name_hint)                   \
    X(snd_lib_error_set_handler)              \
    X(snd_pcm_close)                          \
    X(snd_pcm_delay)                          \
    X(snd_pcm_drop)                           \
    X(snd_pcm_hw_params)                      \
    X(snd_pcm_hw_params_any)                  \
    X(snd_pcm_hw_params_can_pause)            \
    X(snd_pcm_hw_params_copy)                 \
    X(snd_pcm_hw_params_get_buffer_size)      \
    X(snd_pcm_hw_params_get_channels_max)     \
    X(snd_pcm_hw_params_get_channels_min)     \
    X(snd_pcm_hw_params_get_period_size)      \
    X(snd_pcm_hw_params_get_rate_max)         \
    X(snd_pcm_hw_params_get_rate_min)         \
    X(snd_pcm_hw_params_set_access)           \
    X(snd_pcm_hw_params_set_buffer_time_near) \
    X(snd_pcm_hw_params_set_channels)         \
    X(snd_pcm_hw_params_set_format)           \
    X(snd_pcm_hw_params_set_period_time_near) \
    X(snd_pcm_hw_params_set_rate)             \
    X(snd_pcm_hw_params_sizeof)               \
    X(snd_pcm_hw_params_test_rate)            \
    X(snd_pcm_nonblock)                       \
    X(snd_pcm_open)                           \
    X(snd_pcm_pause)                          \
    X(snd_pcm_prepare)                        \
    X(snd_pcm_recover)                        \
    X(snd_pcm_start)                          \
    X(snd_pcm_state)                          \
    X(snd_pcm_sw_params)                      \
    X(snd_pcm_sw_params_current)              \
    X(snd_pcm_sw_params_set_avail_min)        \
    X(snd_pcm_sw_params_set_start_threshold)  \
    X(snd_pcm_sw_params_sizeof)               \
    X(snd_pcm_wait)                           \
    X(snd_pcm_writei)
#define QVR_ALSA_POINTER(name) decltype(&::name) name = nullptr;
QVR_ALSA_FUNCTIONS(QVR_ALSA_POINTER)
#undef QVR_ALSA_POINTER
snd_lib_error_handler_t* alsa_error_handler = nullptr;  // libasound's snd_lib_error

// True once libasound is open with every function found; tried once.
bool AlsaLoad() {
    static const bool loaded = [] {
        void* lib = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
        if (!lib) return false;
        bool found = true;
#define QVR_ALSA_FIND(name) found = (name = reinterpret_cast<decltype(name)>(dlsym(lib, #name))) && found;
        QVR_ALSA_FUNCTIONS(QVR_ALSA_FIND)
#undef QVR_ALSA_FIND
        alsa_error_handler = static_cast<snd_lib_error_handler_t*>(dlsym(lib, "snd_lib_error"));
        return found && alsa_error_handler;
    }();
    return loaded;
}

// The PCM that "alsa:NAME" or "default" chose, with what it plays.
struct AlsaSelection {
    std::mutex mutex;
    char name[192] = "";
    uint32_t formats = 0;  // dwFormats bits, 16-bit ones only
    unsigned rate_min = 0, rate_max = 0;
    unsigned channels_min = 0, channels_max = 0;
};

AlsaSelection& AlsaSelected() {
    static AlsaSelection* selection = new AlsaSelection;  // outlives exit-time device threads
    return *selection;
}

// alsa-lib prints its own errors to stderr; the library reports by return
// value only, so they are held back while we probe and open.
void AlsaErrorQuiet(const char*, int, const char*, int, const char*, ...) {}

struct AlsaErrorsHeld {
    snd_lib_error_handler_t old = *alsa_error_handler;
    AlsaErrorsHeld() { snd_lib_error_set_handler(AlsaErrorQuiet); }
    ~AlsaErrorsHeld() { snd_lib_error_set_handler(old); }
};

constexpr unsigned kAlsaRates[3] = {11025, 22050, 44100};
constexpr uint32_t kAlsaRateBits[3][2] = {
    {WAVE_FORMAT_1M16, WAVE_FORMAT_1S16}, {WAVE_FORMAT_2M16, WAVE_FORMAT_2S16}, {WAVE_FORMAT_4M16, WAVE_FORMAT_4S16}};

// Fills what the PCM can play in 16-bit interleaved form; false when unusable.
bool AlsaProbe(snd_pcm_t* pcm, AlsaSelection& out) {
    snd_pcm_hw_params_t* hw;
    snd_pcm_hw_params_alloca(&hw);
    if (snd_pcm_hw_params_any(pcm, hw) < 0) return false;
    if (snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED) < 0) return false;
    if (snd_pcm_hw_params_set_format(pcm, hw, SND_PCM_FORMAT_S16_LE) < 0) return false;
    int dir = 0;
    snd_pcm_hw_params_get_rate_min(hw, &out.rate_min, &dir);
    snd_pcm_hw_params_get_rate_max(hw, &out.rate_max, &dir);
    snd_pcm_hw_params_get_channels_min(hw, &out.channels_min);
    snd_pcm_hw_params_get_channels_max(hw, &out.channels_max);
    out.formats = 0;
    snd_pcm_hw_params_t* test;
    snd_pcm_hw_params_alloca(&test);
    for (int r = 0; r < 3; ++r)
        for (unsigned ch = 1; ch <= 2; ++ch) {
            snd_pcm_hw_params_copy(test, hw);
            if (snd_pcm_hw_params_set_channels(pcm, test, ch) == 0 &&
                snd_pcm_hw_params_test_rate(pcm, test, kAlsaRates[r], 0) == 0)
                out.formats |= kAlsaRateBits[r][ch - 1];
        }
    return out.channels_min <= 2 && out.channels_max >= 1;
}

struct AlsaSink {
    snd_pcm_t* pcm = nullptr;
    uint32_t frame_bytes = 0;
    bool can_pause = false;
    bool broken = false;   // the device failed for good: it swallows what it gets
    uint64_t written = 0;  // bytes taken since open or the last drop
    uint64_t played = 0;   // bytes heard, never decreasing until a drop
};

uint32_t AlsaDeviceCount() { return 1; }

void AlsaCaps(WaveOutCaps* caps) {
    AlsaSelection& s = AlsaSelected();
    std::lock_guard<std::mutex> lock(s.mutex);
    std::snprintf(caps->szPname, sizeof caps->szPname, "ALSA %.26s", s.name);
    caps->dwFormats = s.formats;
    caps->wChannels = uint16_t(std::min(s.channels_max, 2u));
}

uint32_t AlsaQuery(const WaveFormatEx& format) {
    AlsaSelection& s = AlsaSelected();
    std::lock_guard<std::mutex> lock(s.mutex);
    const uint32_t bit = WaveFormatCapsBit(format);
    if (bit) return (s.formats & bit) ? MMSYSERR_NOERROR : WAVERR_BADFORMAT;
    const bool plays = format.nChannels >= s.channels_min && format.nChannels <= s.channels_max &&
                       format.nSamplesPerSec >= s.rate_min && format.nSamplesPerSec <= s.rate_max;
    return plays ? MMSYSERR_NOERROR : WAVERR_BADFORMAT;
}

uint32_t AlsaOpen(const WaveFormatEx& format, void** sink_out, uint32_t* chunk_bytes) {
    if (!AlsaLoad()) return MMSYSERR_NODRIVER;
    char name[sizeof AlsaSelection::name];
    {
        AlsaSelection& s = AlsaSelected();
        std::lock_guard<std::mutex> lock(s.mutex);
        std::memcpy(name, s.name, sizeof name);
    }
    AlsaErrorsHeld quiet;
    snd_pcm_t* pcm = nullptr;
    // Opened without blocking so a busy device fails at once, then blocking
    // for the writes.
    int r = snd_pcm_open(&pcm, name, SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
    if (r == -EBUSY) return MMSYSERR_ALLOCATED;
    if (r < 0) return MMSYSERR_NODRIVER;
    snd_pcm_nonblock(pcm, 0);

    snd_pcm_hw_params_t* hw;
    snd_pcm_hw_params_alloca(&hw);
    // The device thread wakes when two periods are free, ten times a second,
    // with 100 ms still held; 200 ms held keeps a volume change quick to be
    // heard. Short periods keep a card's position fine where it only moves
    // a period at a time.
    unsigned buffer_us = 200000, period_us = 50000;
    int dir = 0;
    if (snd_pcm_hw_params_any(pcm, hw) < 0 ||
        snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED) < 0 ||
        snd_pcm_hw_params_set_format(pcm, hw, SND_PCM_FORMAT_S16_LE) < 0 ||
        snd_pcm_hw_params_set_channels(pcm, hw, format.nChannels) < 0 ||
        snd_pcm_hw_params_set_rate(pcm, hw, format.nSamplesPerSec, 0) < 0) {
        snd_pcm_close(pcm);
        return WAVERR_BADFORMAT;
    }
    snd_pcm_hw_params_set_buffer_time_near(pcm, hw, &buffer_us, &dir);
    snd_pcm_hw_params_set_period_time_near(pcm, hw, &period_us, &dir);
    if (snd_pcm_hw_params(pcm, hw) < 0) {
        snd_pcm_close(pcm);
        return MMSYSERR_ERROR;
    }
    snd_pcm_uframes_t period = 0, buffer = 0;
    snd_pcm_hw_params_get_period_size(hw, &period, &dir);
    snd_pcm_hw_params_get_buffer_size(hw, &buffer);
    const bool can_pause = snd_pcm_hw_params_can_pause(hw) == 1;
    if (period == 0) period = std::max<snd_pcm_uframes_t>(buffer / 4, 1);

    // Start as soon as a period is there, not when the buffer is full.
    const snd_pcm_uframes_t refill = std::max<snd_pcm_uframes_t>(std::min(2 * period, buffer / 2), 1);
    snd_pcm_sw_params_t* sw;
    snd_pcm_sw_params_alloca(&sw);
    if (snd_pcm_sw_params_current(pcm, sw) == 0) {
        snd_pcm_sw_params_set_start_threshold(pcm, sw, period);
        snd_pcm_sw_params_set_avail_min(pcm, sw, refill);
        snd_pcm_sw_params(pcm, sw);
    }
    if (snd_pcm_prepare(pcm) < 0) {
        snd_pcm_close(pcm);
        return MMSYSERR_ERROR;
    }

    auto* sink = new (std::nothrow) AlsaSink;
    if (!sink) {
        snd_pcm_close(pcm);
        return MMSYSERR_NOMEM;
    }
    sink->pcm = pcm;
    sink->frame_bytes = format.nBlockAlign;
    sink->can_pause = can_pause;
    *chunk_bytes = uint32_t(std::min<snd_pcm_uframes_t>(refill, 65536 / sink->frame_bytes)) * sink->frame_bytes;
    *sink_out = sink;
    return MMSYSERR_NOERROR;
}

void AlsaWrite(void* opaque, const uint8_t* data, uint32_t bytes) {
    auto* sink = static_cast<AlsaSink*>(opaque);
    // A partial frame at the end of a buffer cannot be played; it counts as
    // heard so the buffer still comes back.
    snd_pcm_uframes_t frames = bytes / sink->frame_bytes;
    while (frames > 0 && !sink->broken) {
        const snd_pcm_sframes_t r = snd_pcm_writei(sink->pcm, data, frames);
        if (r >= 0) {
            data += size_t(r) * sink->frame_bytes;
            frames -= snd_pcm_uframes_t(r);
        } else if (r == -EINTR) {
            continue;
        } else if (r == -EAGAIN) {
            snd_pcm_wait(sink->pcm, 100);
        } else if (snd_pcm_recover(sink->pcm, int(r), 1) < 0) {
            sink->broken = true;
        }
    }
    sink->written += bytes;
}

uint64_t AlsaPlayed(void* opaque) {
    auto* sink = static_cast<AlsaSink*>(opaque);
    uint64_t pending = 0;
    if (!sink->broken) {
        const snd_pcm_state_t state = snd_pcm_state(sink->pcm);
        snd_pcm_sframes_t delay = 0;
        // After an underrun everything written has been heard.
        if (state != SND_PCM_STATE_XRUN && state != SND_PCM_STATE_SETUP && snd_pcm_delay(sink->pcm, &delay) == 0 &&
            delay > 0)
            pending = uint64_t(delay) * sink->frame_bytes;
    }
    const uint64_t heard = sink->written - std::min(pending, sink->written);
    sink->played = std::max(sink->played, heard);
    return sink->played;
}

void AlsaDrain(void* opaque) {
    auto* sink = static_cast<AlsaSink*>(opaque);
    // Less than the start threshold left: start it by hand, or it never plays.
    if (!sink->broken && snd_pcm_state(sink->pcm) == SND_PCM_STATE_PREPARED && AlsaPlayed(sink) < sink->written)
        snd_pcm_start(sink->pcm);
}

// Stops the PCM and discards what it holds; the unheard bytes will be
// written again.
uint64_t AlsaDiscardUnheard(AlsaSink* sink) {
    const uint64_t heard = AlsaPlayed(sink);
    snd_pcm_drop(sink->pcm);
    snd_pcm_prepare(sink->pcm);
    sink->written = heard;
    sink->played = heard;
    return heard;
}

uint64_t AlsaPause(void* opaque, bool on, uint64_t written) {
    auto* sink = static_cast<AlsaSink*>(opaque);
    if (sink->broken) return written;
    const snd_pcm_state_t state = snd_pcm_state(sink->pcm);
    if (on) {
        if (state != SND_PCM_STATE_RUNNING) return written;  // not sounding, nothing to stop
        if (sink->can_pause && snd_pcm_pause(sink->pcm, 1) == 0) return written;
        return AlsaDiscardUnheard(sink);
    }
    if (state == SND_PCM_STATE_PAUSED && snd_pcm_pause(sink->pcm, 0) < 0) return AlsaDiscardUnheard(sink);
    return written;
}

void AlsaDrop(void* opaque) {
    auto* sink = static_cast<AlsaSink*>(opaque);
    if (!sink->broken) {
        snd_pcm_drop(sink->pcm);
        snd_pcm_prepare(sink->pcm);
    }
    sink->written = sink->played = 0;
}

void AlsaClose(void* opaque) {
    auto* sink = static_cast<AlsaSink*>(opaque);
    snd_pcm_close(sink->pcm);
    delete sink;
}

const WaveBackend kAlsa = {
    "alsa",     AlsaDeviceCount, AlsaCaps,  AlsaQuery, AlsaOpen,  AlsaWrite,
    AlsaPlayed, AlsaDrain,       AlsaPause, AlsaDrop,  AlsaClose, 5,
};

}  // namespace

const WaveBackend* const kAlsaBackend = &kAlsa;

void AlsaListPcms(void (*each)(const char* name, const char* description, void* context), void* context) {
    if (!AlsaLoad()) return;
    void** hints = nullptr;
    if (snd_device_name_hint(-1, "pcm", &hints) != 0 || !hints) return;
    for (void** h = hints; *h; ++h) {
        char* name = snd_device_name_get_hint(*h, "NAME");
        char* description = snd_device_name_get_hint(*h, "DESC");
        char* io = snd_device_name_get_hint(*h, "IOID");
        // Capture-only PCMs play nothing; no IOID means both ways.
        if (name && (!io || std::strcmp(io, "Output") == 0)) each(name, description ? description : "", context);
        std::free(name);
        std::free(description);
        std::free(io);
    }
    snd_device_name_free_hint(hints);
}

int AlsaSelect(const char* pcm_name) {
    if (!pcm_name || !*pcm_name || std::strlen(pcm_name) >= sizeof AlsaSelection::name) return 0;
    if (!AlsaLoad()) return 0;
    AlsaSelection probed;
    {
        AlsaErrorsHeld quiet;
        snd_pcm_t* pcm = nullptr;
        const int r = snd_pcm_open(&pcm, pcm_name, SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
        if (r == -EBUSY) {
            // In use by someone else: it exists; assume the common formats.
            probed.formats = 0xCCCu;
            probed.rate_min = 8000;
            probed.rate_max = 48000;
            probed.channels_min = 1;
            probed.channels_max = 2;
        } else if (r < 0) {
            return 0;
        } else {
            const bool usable = AlsaProbe(pcm, probed);
            snd_pcm_close(pcm);
            if (!usable) return 0;
        }
    }
    AlsaSelection& s = AlsaSelected();
    std::lock_guard<std::mutex> lock(s.mutex);
    std::snprintf(s.name, sizeof s.name, "%s", pcm_name);
    s.formats = probed.formats;
    s.rate_min = probed.rate_min;
    s.rate_max = probed.rate_max;
    s.channels_min = probed.channels_min;
    s.channels_max = probed.channels_max;
    return 1;
}

}  // namespace qvr

#endif
