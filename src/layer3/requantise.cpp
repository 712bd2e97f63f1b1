// SPDX-License-Identifier: MIT
// Layer III requantisation. Exponents are whole hundredths of a power of two,
// the multiples of 25 looked up in a table; others and those outside it from
// pow. Magnitudes a stream can give take their 4/3 power from a table.
#include "layer3/requantise.h"

#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "bitstream/frame_header.h"
#include "layer3/layer3_state.h"
#include "layer3/layer3_tables.h"

namespace qvr {

void L3BuildPowerTables(Layer3State& l3) {
    L3PowerTables& t = l3.power;
    t.Pow43Table[200] = 0.0f;
    for (int k = 1; k <= 200; ++k) {
        t.Pow43Table[200 + k] = L3Pow43Magnitudes[k];
        t.Pow43Table[200 - k] = -L3Pow43Magnitudes[k];
    }
    std::memcpy(t.Pow2Table, L3Pow2Quarters, sizeof t.Pow2Table);
    l3.power_tables_pending = 0;
}

// Gains and scale factors step in quarters, halves and whole powers of two:
// every exponent a stream gives is a multiple of 25, so only those are kept.
float L3Pow2(const L3PowerTables& t, int32_t e) {
    if (e >= -2500 && e <= 2500) {
        if (e % 25 == 0) return t.Pow2Table[e / 25 + 100];
        return float(std::pow(2.0, e * 0.01));
    }
    return float(std::pow(2.0, double(float(e) * 0.01f)));
}

float L3Pow43(const L3PowerTables& t, int32_t q) {
    if (q >= -200 && q <= 200) return t.Pow43Table[q + 200];
    const uint32_t m = q < 0 ? 0u - uint32_t(q) : uint32_t(q);
    const float v =
        m < uint32_t(kL3Pow43Magnitudes) ? L3Pow43Magnitudes[m] : float(std::pow(std::fabs(double(q)), 4.0 / 3.0));
    return q < 0 ? -v : v;
}

namespace {

// One past the last quantised value that is not 0.
int32_t L3QuantisedEnd(const int32_t* q) {
    int32_t end = 576;
    while (end >= 4 && (q[end - 1] | q[end - 2] | q[end - 3] | q[end - 4]) == 0) end -= 4;
    while (end > 0 && q[end - 1] == 0) --end;
    return end;
}

// The band's factor for its lines below stop.
inline void L3FillFactor(float* factor, int32_t from, int32_t to, float f, int32_t stop) {
    if (to > stop) to = stop;
    int32_t i = from;
#if defined(__SSE2__)
    const __m128 v = _mm_set1_ps(f);
    for (; i + 4 <= to; i += 4) _mm_storeu_ps(factor + i, v);
#endif
    for (; i < to; ++i) factor[i] = f;
}

}  // namespace

void L3ScaleLinesPortable(const L3PowerTables& t, float* out, const int32_t* q, const float* factor, int32_t from,
                          int32_t to) {
    const float* pow43 = t.Pow43Table + 200;
    for (int32_t i = from; i < to; ++i) {
        const int32_t v = q[i];
        out[i] = factor[i] * (v >= -200 && v <= 200 ? pow43[v] : L3Pow43(t, v));
    }
}

// The factor of a band is the product of the same roundings per line would
// give: global gain, then subblock gain, then scale factor, each to float.
// Each line's factor is laid out first, then all lines up to the last that
// is not zero (rounded up to eight) take their product in one pass.
void L3Requantise(const Layer3State& l3, const FrameHeader& h, float* out, const L3ScaleFactors& sf,
                  const L3GranuleInfo& g) {
    const int32_t* q = l3.HuffmanLines;
    const L3PowerTables& t = l3.power;
    const ScaleFactorBandRow& row = ScaleFactorBandTable[L3BandRow(h)];
    const float gain = L3Pow2(t, 25 * int32_t(g.global_gain & 255) - 5250);
    const int32_t sf_step = -50 * (1 + int32_t(g.scalefac_scale & 1));
    const int32_t preflag = g.preflag ? 1 : 0;
    const int32_t end = L3QuantisedEnd(q);
    // Lines from end on are zeros, and a factor times 0 is 0.
    const int32_t stop = (end + 7) & ~7;
    alignas(32) float factor[576];

    int32_t line = 0;
    int first_short = 0;
    if (L3IsShortGranule(g) && g.mixed_block_flag) {
        // Long bands up to line 36, then short bands from band 3.
        for (int band = 0; line < 36 && band < 22; ++band) {
            const int32_t to = row.l[band + 1] < 36 ? row.l[band + 1] : 36;
            const int32_t e = sf_step * (sf.l[band] + preflag * int32_t(L3Pretab[band]));
            L3FillFactor(factor, line, to, gain * L3Pow2(t, e), stop);
            line = to;
        }
        first_short = 3;
    }
    if (L3IsShortGranule(g)) {
        for (int band = first_short; band < 13; ++band) {
            const int32_t width = row.s[band + 1] - row.s[band];
            const int32_t start = 3 * row.s[band];
            if (start >= stop) break;
            for (int w = 0; w < 3; ++w) {
                const float f = gain * L3Pow2(t, -200 * int32_t(g.subblock_gain[w] & 7));
                L3FillFactor(factor, start + w * width, start + (w + 1) * width, f * L3Pow2(t, sf_step * sf.s[w][band]),
                             stop);
            }
        }
    } else {
        for (int band = 0; band < 22 && row.l[band] < stop; ++band) {
            const int32_t e = sf_step * (sf.l[band] + preflag * int32_t(L3Pretab[band]));
            L3FillFactor(factor, row.l[band], row.l[band + 1], gain * L3Pow2(t, e), stop);
        }
    }
    l3.forms.scale_lines(t, out, q, factor, 0, stop);
    if (stop < 576) std::memset(out + stop, 0, sizeof(float) * size_t(576 - stop));
}

}  // namespace qvr
