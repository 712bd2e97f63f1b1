// 16-bit fixed-point (MMX-form) synthesis; MmxOutputMode picks the layout.
#pragma once

#include <array>
#include <cstdint>

#include "synthesis/synth_cos_tables.h"

namespace qvr {

// The integer arithmetic of one call, in two steps so that each can be
// checked on its own. Every form gives the same bytes.
struct MmxForm {
    // x[i] = block[i] * 16384 rounded (ties to even), saturated to 16 bits.
    void (*convert)(const float* block, int16_t* x);
    // Matrixes x into the vector stored at ring[slot..slot+63] (slot a
    // multiple of 64) and windows the 16 newest vectors into pcm[0..31].
    void (*synth)(const int16_t* x, int16_t* ring, int32_t slot, int16_t* pcm);
    // The same step for the half-rate modes: the same ring, and only the
    // samples they keep, 1, 3, ..., 31, into odd[0..15].
    void (*synth_half)(const int16_t* x, int16_t* ring, int32_t slot, int16_t* odd);
    const char* name;
};

extern const MmxForm MmxFormScalar;  // the portable reference
extern const MmxForm MmxFormSse2;    // valid where MmxHaveSse2() is true
extern const MmxForm MmxFormAvx2;    // valid where MmxHaveAvx2() is true
bool MmxHaveSse2();
bool MmxHaveAvx2();
// AVX2, else SSE2 where the processor has them, else the scalar form; decided once.
const MmxForm& MmxFormBest();

struct MmxSynthState {
    alignas(16) int16_t MmxRing[2][1024] = {};
    int32_t MmxRingIndex[2] = {64, 64};  // start of the newest vector, a multiple of 64
    const MmxForm* form = nullptr;       // nullptr: MmxFormBest()
};

void SynthMmx(float* block, int ch, void* out);
// Zeroes both rings; the indices are left for the pending reset to restart.
void MmxClearHistory();
// Both indices back to 64, so that each channel's next block uses slot 0.
void MmxRestartRings();

// Constant tables (synth_mmx_tables.cpp).
// round(16384 D[i]) of the standard's synthesis window, tap pairs interleaved:
// entry 64k + 16q + 2m is D16[64k + 8q + m], the next D16[64k + 32 + 8q + m].
extern const int16_t MmxWindow[512];
// The matrixing coefficients in the order of the SSE2 multiply-adds: for each
// output m = 0..31, 8 (even m) or 16 (odd m) values, negated where the sum is.
extern const std::array<int16_t, 384> MmxMatrixSse2;
// The tap pairs of the odd outputs alone: pair[k][i] is the MmxWindow pair
// of output 2i + 1 for k.
struct MmxOddWindow {
    int16_t pair[8][16][2];
};
extern const MmxOddWindow MmxWindowOdd;

}  // namespace qvr
