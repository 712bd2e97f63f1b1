// SPDX-License-Identifier: MIT
// The echo: each pass's PCM gains the PCM of the pass d passes earlier, at
// half amplitude, left and right exchanged in stereo. No feedback: the ring
// keeps the sound before the echo was added.
#include <cstring>

#include "interface/decoder_state.h"
#include "platform/system.h"
#include "playback/playback.h"

namespace qvr {
namespace {

// Held for one pass by the worker and for a delay change by the host.
void EchoLockEnter() {
    while (Decoder.play.EchoLock.exchange(1)) SleepMs(0);
}

void EchoLockLeave() { Decoder.play.EchoLock = 0; }

int32_t EchoPairs(int32_t count) {
    const int32_t n = count > kEchoBlockSamples ? kEchoBlockSamples : count;
    return n / 2;
}

int32_t EchoNext(int32_t block) { return block + 1 == kEchoBlocks ? 0 : block + 1; }

// Two output channels: the only case in which neighbours are left and right.
bool EchoStereo() { return !Decoder.shared.routing.SingleChannelOutput && Decoder.play.WaveFormat.nChannels == 2; }

int16_t EchoSaturate(int32_t v) {
    if (v > 32767) return 32767;
    if (v < -32768) return -32768;
    return int16_t(v);
}

void EchoClearBlocks() {
    PlaybackState& p = Decoder.play;
    if (!p.EchoRingWritten.load(std::memory_order_relaxed)) return;
    std::memset(p.EchoRing, 0, sizeof p.EchoRing);
    p.EchoRingWritten.store(0, std::memory_order_relaxed);
}

}  // namespace

void EchoStore(const int16_t* samples, int32_t count) {
    if (count < 2) return;
    SharedState& s = Decoder.shared;
    const int32_t w = s.worker.EchoWriteBlock;
    int16_t* block = Decoder.play.EchoRing[w];
    Decoder.play.EchoRingWritten.store(1, std::memory_order_relaxed);
    const int32_t pairs = EchoPairs(count);
    const bool exchange = EchoStereo();
    // Halving is an arithmetic shift: -3 is kept as -2.
    for (int32_t k = 0; k < pairs; ++k) {
        const int16_t a = int16_t(samples[2 * k] >> 1), b = int16_t(samples[2 * k + 1] >> 1);
        block[2 * k] = exchange ? b : a;
        block[2 * k + 1] = exchange ? a : b;
    }
    s.worker.EchoWriteBlock = EchoNext(w);
}

void EchoMix(int16_t* samples, int32_t count) {
    if (count < 2) return;
    SharedState& s = Decoder.shared;
    const int32_t r = s.worker.EchoReadBlock;
    const int16_t* block = Decoder.play.EchoRing[r];
    const int32_t n = 2 * EchoPairs(count);
    for (int32_t i = 0; i < n; ++i) samples[i] = EchoSaturate(int32_t(samples[i]) + block[i]);
    s.worker.EchoReadBlock = EchoNext(r);
}

void EchoPass(int16_t* samples, int32_t count) {
    SharedState& s = Decoder.shared;
    EchoLockEnter();
    if (s.worker.EchoReadBlock != s.worker.EchoWriteBlock) {
        EchoStore(samples, count);
        EchoMix(samples, count);
    }
    EchoLockLeave();
}

void EchoClear() {
    EchoLockEnter();
    EchoClearBlocks();
    EchoLockLeave();
}

void EchoSetDelay(int32_t passes) {
    // Positions stay within the ring: a negative delay switches the echo off.
    const int32_t d = passes < 0 ? 0 : passes > kEchoBlocks - 1 ? kEchoBlocks - 1 : passes;
    SharedState& s = Decoder.shared;
    EchoLockEnter();
    s.worker.EchoReadBlock = 0;
    s.worker.EchoWriteBlock = d;
    EchoClearBlocks();
    EchoLockLeave();
}

}  // namespace qvr
