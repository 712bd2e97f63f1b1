// SPDX-License-Identifier: MIT
// Gapless playback: the samples of a stream trimmed to what its encoder
// took in, and the next stream decoded into the same buffers on the same
// device when the one playing ends, so nothing is heard between them.
#include <algorithm>
#include <cstring>
#include <mutex>

#include "bitstream/bit_reader.h"
#include "bitstream/frame_header.h"
#include "frame/decode_routines.h"
#include "frame/frame_start.h"
#include "interface/decoder_state.h"
#include "layer12/layer12_state.h"
#include "layer3/layer3_state.h"
#include "platform/stream_lib.h"
#include "playback/playback.h"
#include "synthesis/interpolate.h"
#include "synthesis/synth_float.h"
#include "synthesis/synth_restart.h"

namespace qvr {
namespace {

// Samples of Layer III output before the first one the encoder took in,
// beyond the delay the encoder records: the decoder's own filter delay.
constexpr int64_t kLayer3DecoderDelay = 529;

int32_t ChainChannels() { return Decoder.play.WaveFormat.nChannels == 1 ? 1 : 2; }

// The stream's own trim, from what the stream library learnt of it.
void ChainTrimFromFacts(ChainState& c) {
    c.skip_left = 0;
    c.keep_left = -1;
    const auto* f = reinterpret_cast<const QvrsysFacts*>(StreamLib().Query(QVRSYS_QUERY_FACTS, 0));
    if (!f || f->size < sizeof(QvrsysFacts) || Decoder.bits.header.layer != 3) return;
    if (f->encoder_delay < 0 || f->encoder_padding < 0 || f->frames < 0 || f->samples_per_frame <= 0) return;
    const int64_t div = Decoder.shared.settings.ActiveRateMode != 0 ? 2 : 1;
    const int64_t kept = f->frames * f->samples_per_frame - f->encoder_delay - f->encoder_padding;
    if (kept <= 0) return;
    c.skip_left = (f->encoder_delay + kLayer3DecoderDelay) / div;
    c.keep_left = kept / div;
}

// The position where frames written so far sound, in the device's current count.
void ChainEpochCheck(ChainState& c, const void* device) {
    const uint64_t resets = WaveOutResets();
    if (device != c.epoch_device || resets != c.epoch_resets) {
        c.epoch_device = device;
        c.epoch_resets = resets;
        c.frames_written = 0;
    }
}

}  // namespace

int ChainSetTrim(int64_t skip, int64_t keep) {
    if (skip < 0 || keep < -1) return 0;
    ChainState& c = Decoder.play.chain;
    std::lock_guard<ChainLock> hold(c.lock);
    c.trim_pending = true;
    c.trim_skip = skip;
    c.trim_keep = keep;
    return 1;
}

int ChainQueueNext(const char* name, int gapless) {
    ChainState& c = Decoder.play.chain;
    std::lock_guard<ChainLock> hold(c.lock);
    if (!name || !*name) {
        c.next_name[0][0] = '\0';
        return 1;
    }
    if (std::strlen(name) >= ChainState::kNameSize) return 0;
    for (int k = 0; k < ChainState::kQueued; ++k) {
        if (c.next_name[k][0]) continue;
        std::strcpy(c.next_name[k], name);
        c.next_gapless[k] = gapless != 0;
        if (k + 1 < ChainState::kQueued) c.next_name[k + 1][0] = '\0';
        return 1;
    }
    return 0;  // full
}

int32_t ChainJoins(int64_t* join_ms) {
    ChainState& c = Decoder.play.chain;
    if (join_ms) {
        std::lock_guard<ChainLock> hold(c.lock);
        // A reset or another device since the join: its place is gone, and it has been passed.
        const bool current = c.join_device == Decoder.shared.control.WaveOut.load() && c.join_resets == WaveOutResets();
        *join_ms = current ? c.join_ms.load() : -1;
    }
    return c.joins.load();
}

void ChainReset() {
    ChainState& c = Decoder.play.chain;
    std::lock_guard<ChainLock> hold(c.lock);
    c.next_name[0][0] = '\0';
    c.trim_pending = false;
    c.skip_left = 0;
    c.keep_left = -1;
}

bool ChainTrim(int16_t* pcm, float* wide, int32_t from, int32_t* end) {
    ChainState& c = Decoder.play.chain;
    // Each decode step comes here: the lock only when the host set a trim.
    if (c.trim_pending.load(std::memory_order_acquire)) {
        std::lock_guard<ChainLock> hold(c.lock);
        c.skip_left = c.trim_skip;
        c.keep_left = c.trim_keep;
        c.trim_pending = false;
    }
    const int32_t ch = ChainChannels();
    int64_t frames = (*end - from) / ch;
    if (c.skip_left > 0 && frames > 0) {
        const int64_t drop = std::min(c.skip_left, frames);
        std::memmove(pcm + from, pcm + from + drop * ch, size_t((frames - drop) * ch) * sizeof *pcm);
        if (wide) std::memmove(wide + from, wide + from + drop * ch, size_t((frames - drop) * ch) * sizeof *wide);
        *end -= int32_t(drop * ch);
        c.skip_left -= drop;
        frames -= drop;
    }
    if (c.keep_left < 0) return true;
    if (frames >= c.keep_left) {
        *end = from + int32_t(c.keep_left * ch);
        c.keep_left = 0;
        return false;
    }
    c.keep_left -= frames;
    return true;
}

bool ChainNext(int32_t written_in_buffer) {
    ChainState& c = Decoder.play.chain;
    char name[ChainState::kNameSize];
    bool gapless = false;
    {
        std::lock_guard<ChainLock> hold(c.lock);
        if (!c.next_name[0][0]) return false;
        std::memcpy(name, c.next_name[0], sizeof name);
        gapless = c.next_gapless[0];
        for (int k = 0; k + 1 < ChainState::kQueued; ++k) {
            std::memcpy(c.next_name[k], c.next_name[k + 1], sizeof name);
            c.next_gapless[k] = c.next_gapless[k + 1];
        }
        c.next_name[ChainState::kQueued - 1][0] = '\0';
    }
    const int32_t rate = int32_t(Decoder.play.WaveFormat.nSamplesPerSec);
    const int32_t channels = ChainChannels();
    const StreamLibTable& lib = StreamLib();
    lib.Close();
    if (lib.Classify(name, 0) != QVRSYS_KIND_AUDIO) return false;
    lib.SetState(QVRSYS_STATE_NEW_STREAM);
    if (lib.Open(name, 0) <= 0) return false;
    // A fresh decoder, as for a stream just opened; the device, the buffers and the echo go on.
    BitReaderReset(Decoder.bits.reader, DecoderStreamSource());
    ReservoirReset(Decoder.l3);
    L12Reset(Decoder.l12);
    L3StateReset(Decoder.l3);
    ClearSynthHistory(Decoder.synth);
    SynthRestartRequest(Decoder.synth);
    InterpolationReset(Decoder.synth.interp);
    FrameHeaderMakeCurrent(Decoder.bits.params);
    DecoderStart();
    const SharedState& s = Decoder.shared;
    const int32_t new_rate =
        HeaderSampleRate(Decoder.bits.header, Decoder.bits.params) / (s.settings.ActiveRateMode != 0 ? 2 : 1);
    const int32_t new_channels = s.routing.SingleChannelOutput || Decoder.bits.header.mode == 3 ? 1 : 2;
    // Another format needs another device: the stream ends here, and the host opens it as usual.
    if (Decoder.bits.reader.EndOfStream || new_rate != rate || new_channels != channels) return false;
    ChainTrimFromFacts(c);
    if (!gapless) c.skip_left = 0, c.keep_left = -1;
    WaveOutHandle device = s.control.WaveOut.load();
    ChainEpochCheck(c, device);
    {
        std::lock_guard<ChainLock> hold(c.lock);
        c.join_device = device;
        c.join_resets = c.epoch_resets;
        c.join_ms = rate > 0 ? (c.frames_written + written_in_buffer / channels) * 1000 / rate : 0;
    }
    c.joins.fetch_add(1);
    return true;
}

void ChainCountWritten(const void* device, uint32_t bytes) {
    ChainState& c = Decoder.play.chain;
    ChainEpochCheck(c, device);
    c.frames_written += int64_t(bytes) / (2 * ChainChannels());
}

}  // namespace qvr
