// SPDX-License-Identifier: MIT
// SynthMmx: equalizer, the pending restart, one step of the chosen integer
// form on the channel's ring, and the output layout of the mode.
#include "synthesis/synth_mmx.h"

#include <bit>
#include <cstring>

#include "synthesis/equalizer.h"
#include "synthesis/synth_restart.h"
#include "synthesis/synthesis_state.h"

namespace qvr {

namespace {

using MmxWriter = void (*)(const int16_t* pcm, uint8_t* out);

void MmxGet(const uint8_t* at, int16_t* v, int count) { std::memcpy(v, at, 2 * size_t(count)); }
void MmxPut(uint8_t* at, const int16_t* v, int count) { std::memcpy(at, v, 2 * size_t(count)); }

int16_t MmxAverage(int16_t old, int16_t add) { return int16_t((old >> 1) + (add >> 1)); }

void MmxWriteMono(const int16_t* pcm, uint8_t* out) { MmxPut(out, pcm, 32); }

// The left channel parked in each group of 32 bytes, for mode 2 to interleave.
void MmxWriteLeft(const int16_t* pcm, uint8_t* out) {
    for (int g = 0; g < 4; ++g) {
        MmxPut(out + 32 * g, pcm + 8 * g, 4);
        MmxPut(out + 32 * g + 16, pcm + 8 * g + 4, 4);
    }
}

void MmxWriteRight(const int16_t* pcm, uint8_t* out) {
    for (int g = 0; g < 4; ++g) {
        int16_t left[8], frames[16];
        MmxGet(out + 32 * g, left, 4);
        MmxGet(out + 32 * g + 16, left + 4, 4);
        for (int t = 0; t < 8; ++t) {
            frames[2 * t] = left[t];
            frames[2 * t + 1] = pcm[8 * g + t];
        }
        MmxPut(out + 32 * g, frames, 16);
    }
}

void MmxWriteMix(const int16_t* pcm, uint8_t* out) {
    int16_t old[32];
    MmxGet(out, old, 32);
    for (int i = 0; i < 32; ++i) old[i] = MmxAverage(old[i], pcm[i]);
    MmxPut(out, old, 32);
}

// Half rate keeps the odd samples, 1, 3, ..., 31: the half-rate step hands
// just those over, odd[j] being sample 2j + 1.
void MmxWriteHalfMono(const int16_t* odd, uint8_t* out) { MmxPut(out, odd, 16); }

void MmxWriteHalfLeft(const int16_t* odd, uint8_t* out) {
    for (int g = 0; g < 4; ++g) MmxPut(out + 16 * g, odd + 4 * g, 4);
}

void MmxWriteHalfRight(const int16_t* odd, uint8_t* out) {
    for (int g = 0; g < 4; ++g) {
        int16_t left[4], frames[8];
        MmxGet(out + 16 * g, left, 4);
        for (int t = 0; t < 4; ++t) {
            frames[2 * t] = left[t];
            frames[2 * t + 1] = odd[4 * g + t];
        }
        MmxPut(out + 16 * g, frames, 8);
    }
}

void MmxWriteHalfMix(const int16_t* odd, uint8_t* out) {
    int16_t old[16];
    MmxGet(out, old, 16);
    for (int j = 0; j < 16; ++j) old[j] = MmxAverage(old[j], odd[j]);
    MmxPut(out, old, 16);
}

constexpr MmxWriter MmxWriters[8] = {
    MmxWriteMono,     MmxWriteLeft,     MmxWriteRight,     MmxWriteMix,
    MmxWriteHalfMono, MmxWriteHalfLeft, MmxWriteHalfRight, MmxWriteHalfMix,
};

}  // namespace

void MmxRestartRings(MmxSynthState& m) { m.MmxRingIndex[0] = m.MmxRingIndex[1] = 64; }

void MmxClearHistory(MmxSynthState& m) {
    std::memset(m.MmxRing, 0, sizeof m.MmxRing);
    m.half_behind[0] = m.half_behind[1] = 0;
}

void MmxHalfFromRing(const int16_t* ring, MmxHalfRing& half) {
    for (int t = 0; t < 16; ++t)
        for (int i = 0; i < 16; ++i) {
            half[t][2 * i] = ring[64 * t + 2 * i + 1];
            half[t][2 * i + 1] = ring[64 * ((t + 1) & 15) + 2 * i + 33];
        }
}

namespace {

// Half rate: the channel's half ring, built from MmxRing when a full-rate
// call came last, and the input kept for the slot MmxRing now misses.
void MmxStepHalf(MmxSynthState& m, const MmxForm& form, const float* block, int ch, int32_t slot, int16_t* odd) {
    if (m.half_behind[ch] == 0) MmxHalfFromRing(m.MmxRing[ch], m.half_ring[ch]);
    const int32_t s = slot >> 6;
    int16_t* x = m.half_input[ch][s];
    form.convert(block, x);
    m.half_behind[ch] = uint16_t(m.half_behind[ch] | 1u << s);
    form.synth_half(x, m.half_ring[ch], s, odd);
}

// Each slot holds the vector of the last input written there, so the slots
// written at half rate are matrixed again from their inputs.
[[gnu::noinline]] void MmxLeaveHalf(MmxSynthState& m, const MmxForm& form, int ch) {
    for (uint32_t behind = m.half_behind[ch]; behind != 0; behind &= behind - 1) {
        const int s = std::countr_zero(behind);
        form.matrix(m.half_input[ch][s], m.MmxRing[ch], 64 * s);
    }
    m.half_behind[ch] = 0;
}

}  // namespace

void SynthMmx(SynthesisState& s, float* block, int ch, MmxMode mode_in, void* out) {
    MmxSynthState& m = s.mmx;
    const MmxForm& form = *s.forms.mmx;

    EqualizerApply(s.eq, block);
    SynthRestartIfPending(s);
    ch &= 1;
    // Down by 64 modulo 1024; the mask also keeps the slot a multiple of 64.
    const int32_t slot = (m.MmxRingIndex[ch] - 64) & 960;
    m.MmxRingIndex[ch] = slot;

    // The half-rate modes (4..7) compute only the samples they keep.
    const uint32_t mode = uint32_t(mode_in);
    alignas(32) int16_t pcm[32];
    if (mode >= 4 && mode < 8) {
        MmxStepHalf(m, form, block, ch, slot, pcm);
    } else {
        if (m.half_behind[ch] != 0) [[unlikely]]
            MmxLeaveHalf(m, form, ch);
        alignas(32) int16_t x[32];
        form.convert(block, x);
        form.synth(x, m.MmxRing[ch], slot, pcm);
    }

    // A mode outside 0..7 writes nothing rather than guess at the layout.
    if (mode < 8) MmxWriters[mode](pcm, static_cast<uint8_t*>(out));
}

}  // namespace qvr
