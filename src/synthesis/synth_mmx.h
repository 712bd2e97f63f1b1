// SPDX-License-Identifier: MIT
// 16-bit fixed-point (MMX-form) synthesis; the output mode picks the layout.
#pragma once

#include <array>
#include <cstdint>

#include "synthesis/pcm_output.h"
#include "synthesis/synth_cos_tables.h"

namespace qvr {

// The odd samples read only the odd elements of each vector, so the half-rate
// modes keep just those, as the pairs their window takes: row t holds, for
// i = 0..15, V[2i + 1] of the vector in ring slot t and V[2i + 33] of the one
// in slot t + 1 (mod 16), interleaved.
using MmxHalfRing = int16_t[16][32];

// The integer arithmetic of one call, in two steps so that each can be
// checked on its own. Every form gives the same bytes.
struct MmxForm {
    // x[i] = block[i] * 16384 rounded (ties to even), saturated to 16 bits.
    void (*convert)(const float* block, int16_t* x);
    // Matrixes x into the vector stored at ring[slot..slot+63] (slot a
    // multiple of 64) and windows the 16 newest vectors into pcm[0..31].
    void (*synth)(const int16_t* x, int16_t* ring, int32_t slot, int16_t* pcm);
    // The matrixing and store of synth alone.
    void (*matrix)(const int16_t* x, int16_t* ring, int32_t slot);
    // The step of the half-rate modes on the half ring (MmxHalfRing): only
    // the odd elements of the new vector, of slot s (0..15), into rows s and
    // s - 1, and only the samples kept, 1, 3, ..., 31, into odd[0..15].
    void (*synth_half)(const int16_t* x, MmxHalfRing& half, int32_t s, int16_t* odd);
    const char* name;
};

// Each in its own file; the processor-specific ones are valid where the
// processor has the feature (synthesis/synth_dispatch.h).
//
// Every sum of the matrixing is at most 16384 times the sum of |x[i]| (the
// butterflies add no magnitude), so below 2^17 none passes the 32-bit range
// and a vector form's 32-bit sums are the exact ones the scalar form keeps.
// The vector forms hand a block whose |x[i]| (with -32768 taken as 32767)
// add up to this or more to the scalar form, whose sums saturate.
constexpr int32_t kMmxExactAbsSum = (1 << 17) - 32;

extern const MmxForm MmxFormScalar;  // the portable reference
extern const MmxForm MmxFormSse2;
extern const MmxForm MmxFormAvx2;

struct MmxSynthState {
    alignas(16) int16_t MmxRing[2][1024] = {};
    int32_t MmxRingIndex[2] = {64, 64};  // start of the newest vector, a multiple of 64
    // At half rate a channel runs on its half ring, and MmxRing falls behind
    // by the slots in half_behind; their inputs, kept in half_input, bring it
    // up to date at the next full-rate call. While half_behind is 0 the half
    // ring is out of date instead, and the next half-rate call rebuilds it.
    alignas(32) MmxHalfRing half_ring[2] = {};
    alignas(32) int16_t half_input[2][16][32] = {};
    uint16_t half_behind[2] = {};
};

struct SynthesisState;

// One block of channel ch through the channel's ring with the build in
// s.forms, laid out at out as mode says.
void SynthMmx(SynthesisState& s, float* block, int ch, MmxMode mode, void* out);
// The odd elements of the ring's vectors, in the rows of half.
void MmxHalfFromRing(const int16_t* ring, MmxHalfRing& half);
// Zeroes both rings; the indices are left for the pending reset to restart.
void MmxClearHistory(MmxSynthState& m);
// Both indices back to 64, so that each channel's next block uses slot 0.
void MmxRestartRings(MmxSynthState& m);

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
