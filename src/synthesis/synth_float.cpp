// Floating-point polyphase synthesis: matrixing of a block into the vector V,
// stored transposed in the channel's history, then windowed into PCM.
#include "synthesis/synth_float.h"

#include <cstring>

#include "interface/decoder_state.h"
#include "synthesis/equalizer.h"
#include "synthesis/synth_float_tables.h"
#include "synthesis/synth_mmx.h"

namespace qvr {
namespace {

constexpr int kColumns = 16;

// A dot product in two partial sums, which the compiler keeps in one vector.
template <int N>
inline double SynthDot(const double* a, const double* b) {
    double lane[2] = {};
    for (int i = 0; i < N; i += 2)
        for (int l = 0; l < 2; ++l) lane[l] += a[i + l] * b[i + l];
    return lane[0] + lane[1];
}

// X[m] = sum over k of 16384 cos(m(2k+1)pi/64) x[k] with the truncated
// coefficients, through the even/odd butterflies. Without kOdd only the even
// X[m] are computed: the rows the half-rate forms use need no others.
template <bool kOdd>
void SynthMatrix(const double* x, double* X) {
    double s[16], d[16];
    for (int i = 0; i < 16; ++i) {
        s[i] = x[i] + x[31 - i];
        d[i] = x[i] - x[31 - i];
    }
    double e[8], f[8];
    for (int i = 0; i < 8; ++i) {
        e[i] = s[i] + s[15 - i];
        f[i] = s[i] - s[15 - i];
    }
    for (int q = 0; q < 8; ++q) {
        X[4 * q] = SynthDot<8>(SynthCosA64[q].data(), e);
        X[4 * q + 2] = SynthDot<8>(SynthCosB64[q].data(), f);
    }
    if constexpr (kOdd) {
        for (int k = 0; k < 8; ++k) {
            X[4 * k + 1] = SynthDot<16>(SynthCosOdd64[k].data(), d);
            X[4 * k + 3] = SynthDot<16>(SynthCosOdd64[k].data() + 16, d);
        }
    }
}

// Column c of P receives V[0..31], of Q V[32..63] (every step-th row).
void SynthStore(const double* X, float* P, float* Q, int c, int step) {
    for (int t = 0; t < 16; t += step) {
        P[t * kColumns + c] = float(X[16 + t]);
        Q[t * kColumns + c] = float(-X[16 - t]);
    }
    P[16 * kColumns + c] = 0.0f;
    Q[16 * kColumns + c] = float(-X[0]);
    for (int t = step; t < 16; t += step) {
        P[(16 + t) * kColumns + c] = float(-X[32 - t]);
        Q[(16 + t) * kColumns + c] = float(-X[t]);
    }
}

// Sixteen products of one history row with its window run; four partial
// sums so that the compiler may keep them in vector lanes.
inline double SynthWindowRow(const double* run, const float* row) {
    double lane[4] = {};
    for (int i = 0; i < kColumns; i += 4)
        for (int l = 0; l < 4; ++l) lane[l] += run[i + l] * double(row[i + l]);
    return (lane[0] + lane[1]) + (lane[2] + lane[3]);
}

void SynthRestartIfPending() {
    SynthesisState& s = Decoder.synth;
    if (!s.SynthResetPending) return;
    // Whichever form runs first after a restart restarts both: the first
    // block of each channel then takes parity 0, slot 0.
    s.SynthResetPending = 0;
    s.flt.parity[0] = s.flt.parity[1] = 1;
    s.flt.slot[0] = s.flt.slot[1] = 15;
    MmxRestartRings();
}

// The common body: x is the (equalized, for mixing summed) block in double.
// kHalf: only the even rows and samples; kMix: the sum is the sample itself.
template <bool kHalf, bool kMix>
void SynthRun(const double* x, int ch, void* out) {
    SynthesisState& s = Decoder.synth;
    FloatSynthState& f = s.flt;
    const int p = (f.parity[ch] ^ 1) & 1;
    const int c = (f.slot[ch] + 1) & 15;
    f.parity[ch] = p;
    f.slot[ch] = c;

    double X[32];
    SynthMatrix<!kHalf>(x, X);
    constexpr int kStep = kHalf ? 2 : 1;
    float* P = f.SynthHistory[ch][p];
    float* Q = f.SynthHistory[ch][p ^ 1];
    SynthStore(X, P, Q, c, kStep);

    constexpr int kSamples = 32 / kStep;
    double sums[kSamples];
    const int first_run = 15 - c;
    for (int n = 0; n < kSamples; ++n) {
        const int j = n * kStep;
        sums[n] = SynthWindowRow(&SynthWindowRuns[j][first_run], P + j * kColumns);
    }
    int16_t pcm[kSamples];
    for (int n = 0; n < kSamples; ++n) pcm[n] = kMix ? SynthConvertMix(sums[n]) : SynthConvertSingle(sums[n]);

    // Only the sample's own two bytes: in interleaved layouts the bytes
    // between belong to the other channel.
    uint8_t* dst = static_cast<uint8_t*>(out);
    const ptrdiff_t stride = s.SynthOutputStride;
    for (int n = 0; n < kSamples; ++n) std::memcpy(dst + n * stride, &pcm[n], sizeof pcm[n]);
}

template <bool kHalf>
void SynthSingle(float* block, int ch, void* out) {
    EqualizerApply(block);
    SynthRestartIfPending();
    double x[32];
    for (int i = 0; i < 32; ++i) x[i] = block[i];
    SynthRun<kHalf, false>(x, ch & 1, out);
}

// The matrixing is linear, so the two blocks are summed before it rather
// than matrixed apart and their sums added.
template <bool kHalf>
void SynthMix(float* block0, float* block1, void* out) {
    EqualizerApply(block0);
    EqualizerApply(block1);
    SynthRestartIfPending();
    double x[32];
    for (int i = 0; i < 32; ++i) x[i] = double(block0[i]) + double(block1[i]);
    SynthRun<kHalf, true>(x, 0, out);
}

}  // namespace

void SynthFull(float* block, int ch, void* out) { SynthSingle<false>(block, ch, out); }
void SynthHalf(float* block, int ch, void* out) { SynthSingle<true>(block, ch, out); }
void SynthMixFull(float* block0, float* block1, void* out) { SynthMix<false>(block0, block1, out); }
void SynthMixHalf(float* block0, float* block1, void* out) { SynthMix<true>(block0, block1, out); }

void ClearSynthHistory() {
    std::memset(Decoder.synth.flt.SynthHistory, 0, sizeof Decoder.synth.flt.SynthHistory);
    MmxClearHistory();
}

}  // namespace qvr
