// Floating-point polyphase synthesis: matrixing of a block into the vector V,
// stored transposed in the channel's history, then windowed into PCM.
//
// Every sum is taken in double with its terms in a fixed order, and the loops
// are laid out so that the compiler can do two of them at a time; a layout
// changes where the products are computed, never which ones or in what order
// they are added.
#include "synthesis/synth_float.h"

#include <cstring>
#include <memory>

#include "interface/decoder_state.h"
#include "synthesis/equalizer.h"
#include "synthesis/synth_float_tables.h"
#include "synthesis/synth_mmx.h"
#include "synthesis/synth_restart.h"

namespace qvr {
namespace {

constexpr int kColumns = 16;

// Layouts of the constant tables for the loops below, made from them once.
struct SynthLayouts {
    // The cosine tables by column, [j][q] = table[q][j]: the products of one
    // input value with its whole column lie side by side, so the sums of all
    // eight outputs advance together.
    alignas(16) double cos_a[8][8];
    alignas(16) double cos_b[8][8];
    alignas(16) double cos_odd1[16][8];  // SynthCosOdd for X[4k+1]
    alignas(16) double cos_odd3[16][8];  // SynthCosOdd for X[4k+3]
    // The window runs, [shift][j][k] = SynthWindowRuns[j][k + shift], so that
    // the sixteen entries for any slot start on a 16-byte boundary in one of
    // the two; rows 32 + t hold row 16 + t with every odd entry of the
    // unshifted run negated (see SynthWindow).
    alignas(16) double runs[2][48][32];
};

SynthLayouts SynthBuildLayouts() {
    SynthLayouts l{};
    for (int q = 0; q < 8; ++q)
        for (int j = 0; j < 8; ++j) {
            l.cos_a[j][q] = SynthCosA64[q][j];
            l.cos_b[j][q] = SynthCosB64[q][j];
        }
    for (int k = 0; k < 8; ++k)
        for (int j = 0; j < 16; ++j) {
            l.cos_odd1[j][k] = SynthCosOdd64[k][j];
            l.cos_odd3[j][k] = SynthCosOdd64[k][16 + j];
        }
    for (int shift = 0; shift < 2; ++shift)
        for (int k = 0; k + shift < 32; ++k) {
            for (int j = 0; j < 32; ++j) l.runs[shift][j][k] = SynthWindowRuns[j][k + shift];
            for (int t = 1; t < 16; ++t) {
                const double w = SynthWindowRuns[16 + t][k + shift];
                l.runs[shift][32 + t][k] = ((k + shift) & 1) ? -w : w;
            }
        }
    return l;
}

const SynthLayouts& SynthTableLayouts() {
    static const SynthLayouts layouts = SynthBuildLayouts();
    return layouts;
}

// out[q] = sum over j of column[j][q] * v[j] for q = 0..7, each sum in two
// partial sums (even j, odd j) taken in order of j and added at the end:
// the same sums, added in the same order, as the row-by-row dot products with v.
template <int N>
inline void SynthColumnSums(const double (*column)[8], const double* v, double* out) {
    double even[8], odd[8];
#pragma GCC unroll 8
    for (int q = 0; q < 8; ++q) {
        even[q] = column[0][q] * v[0];
        odd[q] = column[1][q] * v[1];
    }
#pragma GCC unroll 8
    for (int j = 2; j < N; j += 2) {
#pragma GCC unroll 8
        for (int q = 0; q < 8; ++q) {
            even[q] += column[j][q] * v[j];
            odd[q] += column[j + 1][q] * v[j + 1];
        }
    }
#pragma GCC unroll 8
    for (int q = 0; q < 8; ++q) out[q] = even[q] + odd[q];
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
    const SynthLayouts& l = SynthTableLayouts();
    double sums[8];
    SynthColumnSums<8>(l.cos_a, e, sums);
    for (int q = 0; q < 8; ++q) X[4 * q] = sums[q];
    SynthColumnSums<8>(l.cos_b, f, sums);
    for (int q = 0; q < 8; ++q) X[4 * q + 2] = sums[q];
    if constexpr (kOdd) {
        SynthColumnSums<16>(l.cos_odd1, d, sums);
        for (int k = 0; k < 8; ++k) X[4 * k + 1] = sums[k];
        SynthColumnSums<16>(l.cos_odd3, d, sums);
        for (int k = 0; k < 8; ++k) X[4 * k + 3] = sums[k];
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

// Sixteen products of one history row with its window run in four partial
// sums (columns i mod 4), each in order of i, added pairwise at the end.
inline double SynthWindowRow(const double* run, const float* row) {
    double lane[4];
    for (int l = 0; l < 4; ++l) lane[l] = run[l] * double(row[l]);
    for (int i = 4; i < kColumns; i += 4)
        for (int l = 0; l < 4; ++l) lane[l] += run[i + l] * double(row[i + l]);
    return (lane[0] + lane[1]) + (lane[2] + lane[3]);
}

// The same for one row against two runs at once.
inline void SynthWindowRowTwice(const double* run0, const double* run1, const float* row, double* out0,
                                double* out1) {
    double lane0[4], lane1[4];
    for (int l = 0; l < 4; ++l) {
        const double h = row[l];
        lane0[l] = run0[l] * h;
        lane1[l] = run1[l] * h;
    }
    for (int i = 4; i < kColumns; i += 4)
        for (int l = 0; l < 4; ++l) {
            const double h = row[i + l];
            lane0[l] += run0[i + l] * h;
            lane1[l] += run1[i + l] * h;
        }
    *out0 = (lane0[0] + lane0[1]) + (lane0[2] + lane0[3]);
    *out1 = (lane1[0] + lane1[1]) + (lane1[2] + lane1[3]);
}

// The windowed sums of rows 0, step, 2 step, ... of P for slot c.
//
// Rows 16 + t and 16 - t (t = 1..15) of a history half hold the same values,
// negated in the columns that were stored while the half was P (V[16 + t] =
// -V[16 - t]) and equal in the others (V[48 + t] = V[48 - t]). Those are the
// columns of the half's own parity, and in the run of slot c they fall on the
// odd run entries: so row 16 + t is row 16 - t against a run with its odd
// entries negated, products and sums unchanged, and each such pair of rows
// is read and converted once.
template <int kStep>
void SynthWindow(const float* P, int c, double* sums) {
    const int first_run = 15 - c;
    const int shift = first_run & 1;
    const double(*runs)[32] = SynthTableLayouts().runs[shift];
    const int first = first_run - shift;
    auto run = [&](int row) { return std::assume_aligned<16>(&runs[row][first]); };
    sums[0] = SynthWindowRow(run(0), P);
    sums[16 / kStep] = SynthWindowRow(run(16), P + 16 * kColumns);
    for (int t = kStep; t < 16; t += kStep)
        SynthWindowRowTwice(run(16 - t), run(32 + t), P + (16 - t) * kColumns, &sums[(16 - t) / kStep],
                            &sums[(16 + t) / kStep]);
}

// SynthConvertSingle or SynthConvertMix on every sum of a block, in two
// passes over all of them so that the compiler can do two sums at a time.
// The upper clip comes after the rounding here: rounding is monotonic and
// leaves the upper limit as it is, so every sum above it still ends at
// 32767, and all others take the same steps as in the two conversions.
template <int N, bool kMix>
void SynthConvertBlock(double* sums, int16_t* pcm) {
    constexpr double kLow = kMix ? -32768.0 : -16384.0;
    for (int n = 0; n < N; ++n) sums[n] = sums[n] > kLow ? sums[n] : kLow;
    for (int n = 0; n < N; ++n) {
        const double v = kMix ? SynthRoundNearest(sums[n]) : 2.0 * SynthRoundNearest(sums[n]);
        pcm[n] = int16_t(int32_t(v < 32767.0 ? v : 32767.0));
    }
}

// The common body: x is the (equalized, for mixing summed) block in double.
// kHalf: only the even rows and samples; kMix: the sum is the sample itself.
template <bool kHalf, bool kMix>
void SynthRun(const double* x, int ch, void* out) {
    FloatSynthState& f = Decoder.synth.flt;
    // The parity always equals the slot's own (16 is even); SynthWindow
    // counts on it.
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
    SynthWindow<kStep>(P, c, sums);
    int16_t pcm[kSamples];
    SynthConvertBlock<kSamples, kMix>(sums, pcm);

    // Only the sample's own two bytes: in interleaved layouts the bytes
    // between belong to the other channel.
    uint8_t* dst = static_cast<uint8_t*>(out);
    const ptrdiff_t stride = Decoder.shared.pcm.SynthOutputStride;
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
