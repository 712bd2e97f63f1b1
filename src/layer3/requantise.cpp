// Layer III requantisation. Exponents are whole hundredths of a power of two
// looked up in a table built on first use; outside it pow is used.
#include "layer3/requantise.h"

#include <cmath>
#include <cstring>

#include "interface/decoder_state.h"
#include "layer3/layer3_tables.h"

namespace qvr {

void L3BuildPowerTables() {
    L3PowerTables& t = Decoder.l3.power;
    t.Pow43Table[200] = 0.0f;
    for (int k = 1; k <= 200; ++k) {
        const double v = std::pow(double(k), 4.0 / 3.0);
        t.Pow43Table[200 + k] = float(v);
        t.Pow43Table[200 - k] = float(-v);
    }
    for (int e = -2500; e <= 2500; ++e) t.Pow2Table[e + 2500] = float(std::pow(2.0, e * 0.01));
    Decoder.l3.power_tables_pending = 0;
}

float L3Pow2(int32_t e) {
    if (e >= -2500 && e <= 2500) return Decoder.l3.power.Pow2Table[e + 2500];
    return float(std::pow(2.0, double(float(e) * 0.01f)));
}

namespace {

// Magnitudes past the table up to the largest a code with 13 linbits gives
// (15 + 8191): each computed once, when first met, as pow gives it. 0 marks
// one not computed yet.
constexpr int32_t kPow43CacheEnd = 8207;
float Pow43Cache[kPow43CacheEnd];

}  // namespace

float L3Pow43(int32_t q) {
    if (q >= -200 && q <= 200) return Decoder.l3.power.Pow43Table[q + 200];
    const uint32_t m = q < 0 ? 0u - uint32_t(q) : uint32_t(q);
    float v;
    if (m < uint32_t(kPow43CacheEnd)) {
        v = Pow43Cache[m];
        if (v == 0.0f) v = Pow43Cache[m] = float(std::pow(double(m), 4.0 / 3.0));
    } else {
        v = float(std::pow(std::fabs(double(q)), 4.0 / 3.0));
    }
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

// Lines from..to, those from `end` on being zeros: a factor times 0 is 0.
inline void L3ScaleLines(float* out, const int32_t* q, int32_t from, int32_t to, float factor, int32_t end) {
    if (to > end) {
        const int32_t zero_from = from > end ? from : end;
        if (zero_from < to) std::memset(out + zero_from, 0, sizeof(float) * size_t(to - zero_from));
        to = zero_from;
    }
    const float* pow43 = Decoder.l3.power.Pow43Table + 200;
    for (int32_t i = from; i < to; ++i) {
        const int32_t v = q[i];
        out[i] = factor * (v >= -200 && v <= 200 ? pow43[v] : L3Pow43(v));
    }
}

}  // namespace

// The factor of a band is the product of the same roundings per line would
// give: global gain, then subblock gain, then scale factor, each to float.
void L3Requantise(float* out, const L3ScaleFactors& sf, const L3GranuleInfo& g, int ch) {
    (void)ch;
    const FrameHeader& h = Decoder.bits.header;
    const ScaleFactorBandRow& row = ScaleFactorBandTable[L3BandRow(h.ID, h.sampling_frequency)];
    const int32_t* q = Decoder.l3.HuffmanLines;
    const float gain = L3Pow2(25 * int32_t(g.global_gain & 255) - 5250);
    const int32_t sf_step = -50 * (1 + int32_t(g.scalefac_scale & 1));
    const int32_t preflag = g.preflag ? 1 : 0;
    const int32_t end = L3QuantisedEnd(q);

    int32_t line = 0;
    int first_short = 0;
    if (L3IsShortGranule(g) && g.mixed_block_flag) {
        // Long bands up to line 36, then short bands from band 3.
        for (int band = 0; line < 36 && band < 22; ++band) {
            const int32_t to = row.l[band + 1] < 36 ? row.l[band + 1] : 36;
            const int32_t e = sf_step * (sf.l[band] + preflag * int32_t(L3Pretab[band]));
            L3ScaleLines(out, q, line, to, gain * L3Pow2(e), end);
            line = to;
        }
        first_short = 3;
    }
    if (L3IsShortGranule(g)) {
        for (int band = first_short; band < 13; ++band) {
            const int32_t width = row.s[band + 1] - row.s[band];
            const int32_t start = 3 * row.s[band];
            for (int w = 0; w < 3; ++w) {
                const float f = gain * L3Pow2(-200 * int32_t(g.subblock_gain[w] & 7));
                const float factor = f * L3Pow2(sf_step * sf.s[w][band]);
                L3ScaleLines(out, q, start + w * width, start + (w + 1) * width, factor, end);
            }
        }
        return;
    }
    for (int band = 0; band < 22; ++band) {
        const int32_t e = sf_step * (sf.l[band] + preflag * int32_t(L3Pretab[band]));
        L3ScaleLines(out, q, row.l[band], row.l[band + 1], gain * L3Pow2(e), end);
    }
}

}  // namespace qvr
