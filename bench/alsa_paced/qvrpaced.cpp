// SPDX-License-Identifier: MIT
// A PCM that keeps real time like a sound card, for measuring playback on a
// machine without one: it takes 16-bit PCM, throws it away at the nominal
// rate in period-sized steps (as a card's period interrupt reports it), wakes
// pollers through a timerfd on CLOCK_MONOTONIC at the period boundary where
// avail_min frames are free (as a card's driver does) and counts underruns.
//
//   pcm_type.qvrpaced { lib "/path/libasound_module_pcm_qvrpaced.so" }
//   pcm.qvrpaced { type qvrpaced  counts "/path/counts.txt" }
//
// The counts file is rewritten whenever a count changes and at close:
//   underruns N        the card ran dry and more sound came after (a gap heard)
//   xruns N            every time it ran dry, the one at the end included
//   ran_dry_at_end 0|1 the last xrun had nothing after it (the stream ended)
//   periods N          periods played
#include <alsa/asoundlib.h>
#include <alsa/pcm_external.h>
#include <poll.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>

namespace {

struct Paced {
    snd_pcm_ioplug_t io{};
    int timer = -1;
    char counts_path[512] = "";
    uint64_t period_ns = 0;  // one period at the rate, rounded up
    snd_pcm_uframes_t avail_min = 0;
    bool running = false;       // the clock runs (started, not paused or stopped)
    uint64_t start_ns = 0;      // when the clock last (re)started
    uint64_t start_frames = 0;  // frames played at that moment
    uint64_t played = 0;        // frames played, in period steps, since prepare
    uint64_t written = 0;       // frames taken since prepare
    bool dry = false;           // ran dry, nothing written since
    uint64_t underruns = 0, xruns = 0, periods = 0;
};

uint64_t PacedNow() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return uint64_t(t.tv_sec) * 1000000000u + uint64_t(t.tv_nsec);
}

void PacedRecord(const Paced* p) {
    if (!p->counts_path[0]) return;
    FILE* f = std::fopen(p->counts_path, "w");
    if (!f) return;
    std::fprintf(f, "underruns %llu\nxruns %llu\nran_dry_at_end %d\nperiods %llu\n", (unsigned long long)p->underruns,
                 (unsigned long long)p->xruns, p->dry ? 1 : 0, (unsigned long long)p->periods);
    std::fclose(f);
}

// Arms the timer for the first period boundary at which a poller has
// something to do: avail_min frames free, or (draining) everything played.
// Once the buffer has run dry it fires every period, to report the xrun.
void PacedArm(Paced* p, bool on) {
    itimerspec spec{};
    if (on) {
        const uint64_t period = p->io.period_size;
        const uint64_t held_max = p->io.buffer_size > p->avail_min ? p->io.buffer_size - p->avail_min : 0;
        uint64_t target =
            p->io.state == SND_PCM_STATE_DRAINING || p->written <= held_max ? p->written : p->written - held_max;
        if (target > p->written) target = p->written;
        // Boundaries fall at start_frames + k periods; never before the next one.
        const uint64_t done = p->played - p->start_frames;
        uint64_t k = done / period + 1;
        if (target > p->start_frames) k = std::max<uint64_t>(k, (target - p->start_frames + period - 1) / period);
        const uint64_t at = p->start_ns + k * p->period_ns;
        spec.it_value.tv_sec = time_t(at / 1000000000u);
        spec.it_value.tv_nsec = long(at % 1000000000u);
        spec.it_interval.tv_sec = time_t(p->period_ns / 1000000000u);
        spec.it_interval.tv_nsec = long(p->period_ns % 1000000000u);
    }
    timerfd_settime(p->timer, on ? TFD_TIMER_ABSTIME : 0, &spec, nullptr);
}

// Brings the played count up to the clock. False when the card ran dry:
// reaching the end of what was written at a period boundary is an underrun,
// as it is for a card whose stop threshold is the whole buffer.
bool PacedAdvance(Paced* p) {
    if (!p->running) return true;
    const uint64_t period = p->io.period_size;
    const uint64_t frames = (PacedNow() - p->start_ns) * p->io.rate / 1000000000u;
    const uint64_t now_played = p->start_frames + frames / period * period;
    if (p->io.state == SND_PCM_STATE_DRAINING) {
        const uint64_t to = now_played < p->written ? now_played : p->written;
        p->periods += (to - p->played + period - 1) / period;
        p->played = to;
        return true;
    }
    if (now_played < p->written) {
        p->periods += (now_played - p->played) / period;
        p->played = now_played;
        return true;
    }
    p->periods += (p->written - p->played + period - 1) / period;
    p->played = p->written;
    p->running = false;
    p->dry = true;
    ++p->xruns;
    PacedRecord(p);
    return false;
}

Paced* PacedOf(snd_pcm_ioplug_t* io) { return static_cast<Paced*>(io->private_data); }

int PacedStart(snd_pcm_ioplug_t* io) {
    Paced* p = PacedOf(io);
    p->start_ns = PacedNow();
    p->start_frames = p->played;
    p->running = true;
    PacedArm(p, true);
    return 0;
}

int PacedStop(snd_pcm_ioplug_t* io) {
    Paced* p = PacedOf(io);
    PacedAdvance(p);
    p->running = false;
    PacedArm(p, false);
    return 0;
}

snd_pcm_sframes_t PacedPointer(snd_pcm_ioplug_t* io) {
    Paced* p = PacedOf(io);
    if (io->state == SND_PCM_STATE_XRUN) return -EPIPE;
    if (!PacedAdvance(p)) return -EPIPE;
    return snd_pcm_sframes_t(p->played % io->buffer_size);
}

snd_pcm_sframes_t PacedTransfer(snd_pcm_ioplug_t* io, const snd_pcm_channel_area_t*, snd_pcm_uframes_t,
                                snd_pcm_uframes_t size) {
    Paced* p = PacedOf(io);
    if (size > 0 && p->dry) {
        p->dry = false;
        ++p->underruns;
        PacedRecord(p);
    }
    p->written += size;
    if (p->running) PacedArm(p, true);
    return snd_pcm_sframes_t(size);
}

int PacedHwParams(snd_pcm_ioplug_t* io, snd_pcm_hw_params_t*) {
    Paced* p = PacedOf(io);
    p->period_ns = (uint64_t(io->period_size) * 1000000000u + io->rate - 1) / io->rate;
    p->avail_min = io->period_size;
    return 0;
}

int PacedSwParams(snd_pcm_ioplug_t* io, snd_pcm_sw_params_t* params) {
    snd_pcm_uframes_t avail_min = 0;
    if (snd_pcm_sw_params_get_avail_min(params, &avail_min) == 0 && avail_min > 0) PacedOf(io)->avail_min = avail_min;
    return 0;
}

int PacedPrepare(snd_pcm_ioplug_t* io) {
    Paced* p = PacedOf(io);
    p->running = false;
    PacedArm(p, false);
    p->played = p->written = 0;
    return 0;
}

int PacedPause(snd_pcm_ioplug_t* io, int enable) {
    Paced* p = PacedOf(io);
    if (enable) {
        PacedAdvance(p);
        p->running = false;
        PacedArm(p, false);
    } else {
        PacedStart(io);
    }
    return 0;
}

int PacedPollRevents(snd_pcm_ioplug_t* io, struct pollfd* pfd, unsigned int nfds, unsigned short* revents) {
    Paced* p = PacedOf(io);
    uint64_t ticks;
    if (nfds > 0 && (pfd[0].revents & POLLIN)) {
        if (read(p->timer, &ticks, sizeof ticks) < 0 && errno != EAGAIN) return -errno;
    }
    *revents = 0;
    const bool live = io->state == SND_PCM_STATE_RUNNING || io->state == SND_PCM_STATE_DRAINING ||
                      io->state == SND_PCM_STATE_PREPARED;
    if (io->state == SND_PCM_STATE_XRUN || (live && !PacedAdvance(p))) {
        *revents = POLLOUT | POLLERR;
        return 0;
    }
    if (!live) return 0;
    if (io->state == SND_PCM_STATE_DRAINING) {
        if (p->played >= p->written)
            *revents = POLLOUT;
        else if (p->running)
            PacedArm(p, true);
        return 0;
    }
    const uint64_t held = p->written - p->played;
    const uint64_t avail = held < io->buffer_size ? io->buffer_size - held : 0;
    if (avail >= p->avail_min)
        *revents = POLLOUT;
    else if (p->running)
        PacedArm(p, true);
    return 0;
}

int PacedClose(snd_pcm_ioplug_t* io) {
    Paced* p = PacedOf(io);
    PacedRecord(p);
    if (p->timer >= 0) close(p->timer);
    std::free(p);
    return 0;
}

const snd_pcm_ioplug_callback_t kPacedCallbacks = [] {
    snd_pcm_ioplug_callback_t c{};
    c.start = PacedStart;
    c.stop = PacedStop;
    c.pointer = PacedPointer;
    c.transfer = PacedTransfer;
    c.close = PacedClose;
    c.hw_params = PacedHwParams;
    c.sw_params = PacedSwParams;
    c.prepare = PacedPrepare;
    c.pause = PacedPause;
    c.poll_revents = PacedPollRevents;
    return c;
}();

int PacedConstrain(snd_pcm_ioplug_t* io) {
    static const unsigned access[] = {SND_PCM_ACCESS_RW_INTERLEAVED};
    static const unsigned format[] = {SND_PCM_FORMAT_S16_LE};
    int r;
    if ((r = snd_pcm_ioplug_set_param_list(io, SND_PCM_IOPLUG_HW_ACCESS, 1, access)) < 0) return r;
    if ((r = snd_pcm_ioplug_set_param_list(io, SND_PCM_IOPLUG_HW_FORMAT, 1, format)) < 0) return r;
    if ((r = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_CHANNELS, 1, 2)) < 0) return r;
    if ((r = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_RATE, 8000, 48000)) < 0) return r;
    if ((r = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_PERIOD_BYTES, 64, 256 * 1024)) < 0) return r;
    if ((r = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_BUFFER_BYTES, 256, 1024 * 1024)) < 0) return r;
    return snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_PERIODS, 2, 64);
}

}  // namespace

extern "C" {

SND_PCM_PLUGIN_DEFINE_FUNC(qvrpaced) {
    (void)root;
    if (stream != SND_PCM_STREAM_PLAYBACK) return -EINVAL;
    const char* counts = nullptr;
    snd_config_iterator_t i, next;
    snd_config_for_each(i, next, conf) {
        snd_config_t* n = snd_config_iterator_entry(i);
        const char* id;
        if (snd_config_get_id(n, &id) < 0) continue;
        if (!std::strcmp(id, "comment") || !std::strcmp(id, "type") || !std::strcmp(id, "hint")) continue;
        if (!std::strcmp(id, "counts") && snd_config_get_string(n, &counts) == 0) continue;
        SNDERR("qvrpaced: unknown field %s", id);
        return -EINVAL;
    }
    // malloc, not new: the plugin needs no C++ runtime of its own in the player.
    void* memory = std::malloc(sizeof(Paced));
    if (!memory) return -ENOMEM;
    Paced* p = new (memory) Paced;
    if (counts && std::strlen(counts) < sizeof p->counts_path) std::strcpy(p->counts_path, counts);
    p->timer = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (p->timer < 0) {
        const int e = errno;
        std::free(p);
        return -e;
    }
    p->io.version = SND_PCM_IOPLUG_VERSION;
    p->io.name = "qvraudio paced sink";
    p->io.callback = &kPacedCallbacks;
    p->io.private_data = p;
    p->io.poll_fd = p->timer;
    p->io.poll_events = POLLIN;
    int r = snd_pcm_ioplug_create(&p->io, name, stream, mode);
    if (r < 0) {
        close(p->timer);
        std::free(p);
        return r;
    }
    if ((r = PacedConstrain(&p->io)) < 0) {
        snd_pcm_ioplug_delete(&p->io);  // closes through PacedClose
        return r;
    }
    PacedRecord(p);
    *pcmp = p->io.pcm;
    return 0;
}

SND_PCM_PLUGIN_SYMBOL(qvrpaced)

}  // extern "C"
