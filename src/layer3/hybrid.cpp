// SPDX-License-Identifier: MIT
// Layer III hybrid filter bank and the hand-over of its 18 blocks of 32
// subband samples to synthesis.
#include "layer3/hybrid.h"

#include <bit>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#include <xmmintrin.h>
#endif

#include "bitstream/frame_header.h"
#include "layer3/layer3_state.h"
#include "layer3/layer3_tables.h"
#include "synthesis/output_router.h"

namespace qvr {
namespace {

const ScaleFactorBandRow& L3CurrentBands(const FrameHeader& h) { return ScaleFactorBandTable[L3BandRow(h)]; }

// The bits of a line without its sign: 0 for both zeros.
inline uint32_t L3MagnitudeBits(float v) { return std::bit_cast<uint32_t>(v) << 1; }

// One past the last line that is not zero (0 when all are).
int32_t L3NonzeroEnd(const float* lines) {
    int32_t end = 576;
    while (end >= 4 && (L3MagnitudeBits(lines[end - 1]) | L3MagnitudeBits(lines[end - 2]) |
                        L3MagnitudeBits(lines[end - 3]) | L3MagnitudeBits(lines[end - 4])) == 0)
        end -= 4;
    while (end > 0 && lines[end - 1] == 0.0f) --end;
    return end;
}

// The butterflies of L3Antialias at boundaries 0 .. count - 1; in and out
// already hold the same lines.
void L3AntialiasBoundaries(L3HybridTables& t, const float* in, float* out, int count) {
    if (!t.alias_ready) L3BuildAliasCoefficients(t);
    const float* cs = t.alias_cs;
    const float* ca = t.alias_ca;
    int sb = 0;
#if defined(__SSE2__)
    // Four butterflies at once: the same products and differences.
    const __m128 cs0 = _mm_loadu_ps(cs), cs1 = _mm_loadu_ps(cs + 4);
    const __m128 ca0 = _mm_loadu_ps(ca), ca1 = _mm_loadu_ps(ca + 4);
    for (; sb < count; ++sb) {
        const float* up = in + 18 * sb;
        const float* down = in + 18 * (sb + 1);
        const __m128 bu0 = _mm_shuffle_ps(_mm_loadu_ps(up + 14), _mm_loadu_ps(up + 14), 0x1B);  // i = 0..3
        const __m128 bu1 = _mm_shuffle_ps(_mm_loadu_ps(up + 10), _mm_loadu_ps(up + 10), 0x1B);  // i = 4..7
        const __m128 bd0 = _mm_loadu_ps(down), bd1 = _mm_loadu_ps(down + 4);
        const __m128 u0 = _mm_sub_ps(_mm_mul_ps(bu0, cs0), _mm_mul_ps(bd0, ca0));
        const __m128 u1 = _mm_sub_ps(_mm_mul_ps(bu1, cs1), _mm_mul_ps(bd1, ca1));
        _mm_storeu_ps(out + 18 * sb + 14, _mm_shuffle_ps(u0, u0, 0x1B));
        _mm_storeu_ps(out + 18 * sb + 10, _mm_shuffle_ps(u1, u1, 0x1B));
        _mm_storeu_ps(out + 18 * (sb + 1), _mm_add_ps(_mm_mul_ps(bd0, cs0), _mm_mul_ps(bu0, ca0)));
        _mm_storeu_ps(out + 18 * (sb + 1) + 4, _mm_add_ps(_mm_mul_ps(bd1, cs1), _mm_mul_ps(bu1, ca1)));
    }
#endif
    for (; sb < count; ++sb) {
        for (int i = 0; i < 8; ++i) {
            const float bu = in[18 * sb + 17 - i];
            const float bd = in[18 * (sb + 1) + i];
            out[18 * sb + 17 - i] = bu * cs[i] - bd * ca[i];
            out[18 * (sb + 1) + i] = bd * cs[i] + bu * ca[i];
        }
    }
}

// Butterflies taken at boundaries of the granule's kind; at one between two
// silent subbands they would give zeros, so those are left as copied.
int L3AntialiasBoundaryCount(const L3GranuleInfo& g, int32_t nonzero_end) {
    if (L3IsShortGranule(g)) return g.mixed_block_flag ? 1 : 0;
    const int live = (nonzero_end + 17) / 18;  // subbands with a line that is not zero
    return live < 31 ? live : 31;
}

// imdct_cos_long_half with each row padded to 24 so that every row is aligned;
// the values are constants, so one copy serves every record.
struct L3CosLongPadded {
    alignas(32) float row[18][24];
};

const L3CosLongPadded& L3ImdctCosLongPadded() {
    static const L3CosLongPadded padded = [] {
        L3HybridTables t{};
        L3BuildImdctTables(t);
        L3CosLongPadded p{};
        for (int m = 0; m < 18; ++m)
            for (int j = 0; j < 18; ++j) p.row[m][j] = t.imdct_cos_long_half[m][j];
        return p;
    }();
    return padded;
}

// A silent subband's IMDCT is zero: only the tail comes out.
inline void L3SilentSubband(float* out, float* overlap) {
    for (int k = 0; k < 18; ++k) {
        out[k] = overlap[k];
        overlap[k] = 0.0f;
    }
}

// The 18 blocks of a channel's hybrid output, block t holding sample t of
// every subband: four by four with SSE2 where the build has it.
void L3TransposeHybrid(const float (*hybrid)[18], float (*blocks)[32]) {
    int t = 0;
#if defined(__SSE2__)
    for (; t + 4 <= 18; t += 4)
        for (int sb = 0; sb < 32; sb += 4) {
            __m128 r0 = _mm_loadu_ps(&hybrid[sb][t]), r1 = _mm_loadu_ps(&hybrid[sb + 1][t]);
            __m128 r2 = _mm_loadu_ps(&hybrid[sb + 2][t]), r3 = _mm_loadu_ps(&hybrid[sb + 3][t]);
            _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
            _mm_store_ps(&blocks[t][sb], r0);
            _mm_store_ps(&blocks[t + 1][sb], r1);
            _mm_store_ps(&blocks[t + 2][sb], r2);
            _mm_store_ps(&blocks[t + 3][sb], r3);
        }
#endif
    for (; t < 18; ++t)
        for (int sb = 0; sb < 32; ++sb) blocks[t][sb] = hybrid[sb][t];
}

void L3ClearOverlapIfPending(Layer3State& l3) {
    if (l3.overlap_clear_pending) {
        std::memset(l3.OverlapStore, 0, sizeof l3.OverlapStore);
        l3.overlap_clear_pending = 0;
    }
}

}  // namespace

void L3BuildAliasCoefficients(L3HybridTables& t) {
    for (int i = 0; i < 8; ++i) {
        const double c = L3AliasC[i];
        const double root = std::sqrt(1.0 + c * c);
        t.alias_cs[i] = float(1.0 / root);
        t.alias_ca[i] = float(c / root);
    }
    t.alias_ready = 1;
}

void L3BuildImdctTables(L3HybridTables& t) {
    std::memcpy(t.ImdctWindows, L3ImdctWindowTable, sizeof t.ImdctWindows);
    std::memcpy(t.ImdctCosShort, L3ImdctCosShortTable, sizeof t.ImdctCosShort);
    // The long cosines are taken from 144 base values by the index
    // ((2p + 19)(2m + 1)) mod 144.
    const float* cos_base = L3ImdctCosBase;
    for (int p = 0; p < 36; ++p)
        for (int m = 0; m < 18; ++m) {
            const float c = cos_base[((2 * p + 19) * (2 * m + 1)) % 144];
            if (p < 9) t.imdct_cos_long_half[m][p] = c;
            if (p >= 18 && p < 27) t.imdct_cos_long_half[m][p - 9] = c;
        }
    t.imdct_ready = 1;
}

void L3Reorder(const FrameHeader& h, const float* in, float* out, const L3GranuleInfo& g) {
    if (!L3IsShortGranule(g)) {
        std::memcpy(out, in, sizeof(float) * 576);
        return;
    }
    const ScaleFactorBandRow& row = L3CurrentBands(h);
    std::memset(out, 0, sizeof(float) * 576);
    int first = 0;
    if (g.mixed_block_flag) {
        std::memcpy(out, in, sizeof(float) * 36);
        first = 3;
    }
    for (int b = first; b < 13; ++b) {
        const int32_t width = row.s[b + 1] - row.s[b];
        const int32_t start = 3 * row.s[b];
        for (int w = 0; w < 3; ++w)
            for (int32_t f = 0; f < width; ++f) out[start + 3 * f + w] = in[start + w * width + f];
    }
}

void L3Antialias(L3HybridTables& t, const float* in, float* out, const L3GranuleInfo& g) {
    std::memcpy(out, in, sizeof(float) * 576);
    L3AntialiasBoundaries(t, in, out, L3AntialiasBoundaryCount(g, L3NonzeroEnd(in)));
}

void L3ImdctLongPortable(const float* in, const float (*cos_long)[24], int count, const float* w, float* out) {
    float sum[18];
#pragma GCC unroll 16
    for (int j = 0; j < 16; ++j) sum[j] = in[0] * cos_long[0][j];
    float sum16 = in[0] * cos_long[0][16];
    float sum17 = in[0] * cos_long[0][17];
    for (int m = 1; m < count; ++m) {
        const float x = in[m];
#pragma GCC unroll 16
        for (int j = 0; j < 16; ++j) sum[j] += x * cos_long[m][j];
        sum16 += x * cos_long[m][16];
        sum17 += x * cos_long[m][17];
    }
    sum[16] = sum16;
    sum[17] = sum17;
    for (int p = 0; p < 9; ++p) {
        out[p] = w[p] * sum[p];
        out[17 - p] = w[17 - p] * -sum[p];
        out[18 + p] = w[18 + p] * sum[9 + p];
        out[35 - p] = w[35 - p] * sum[9 + p];
    }
}

void L3HybridLongPortable(const float* in, const float (*cos_long)[24], const float* w, float (*out)[18],
                          float (*overlap)[18], int first, int end) {
    for (int sb = first; sb < end; ++sb) {
        float r[36];
        L3ImdctLongPortable(in + 18 * sb, cos_long, 18, w, r);
        for (int k = 0; k < 18; ++k) {
            const float v = r[k] + overlap[sb][k];
            out[sb][k] = (sb & k & 1) ? -v : v;
            overlap[sb][k] = r[18 + k];
        }
    }
}

void L3Imdct(Layer3State& l3, const float* in, float* out, int block_type) {
    L3HybridTables& t = l3.hybrid_tables;
    if (!t.imdct_ready) L3BuildImdctTables(t);
    const int bt = block_type & 3;
    if (bt == 2) {
        std::memset(out, 0, sizeof(float) * 36);
        for (int w = 0; w < 3; ++w) {
            for (int p = 0; p < 12; ++p) {
                float sum = 0.0f;
                for (int m = 0; m < 6; ++m) sum += in[w + 3 * m] * t.ImdctCosShort[p][m];
                out[6 * w + 6 + p] += t.ImdctWindows[2][p] * sum;
            }
        }
        return;
    }
    // Each sum takes its products in the order m = 0..17 (a zero input adds
    // nothing but a zero, so the trailing zeros are left out); running over
    // the outputs in the inner loop, rows aligned, lets the compiler keep
    // them in five vector registers. Outputs 9..17 and 27..35 mirror 0..8 and
    // 18..26.
    const float(*cos_long)[24] = L3ImdctCosLongPadded().row;
    int count = 18;
    while (count > 1 && in[count - 1] == 0.0f) --count;
    l3.forms.imdct_long(in, cos_long, count, t.ImdctWindows[bt], out);
}

void L3HybridSubband(Layer3State& l3, const float* in, float* out, int sb, int ch, const L3GranuleInfo& g) {
    L3ClearOverlapIfPending(l3);
    const int bt = g.window_switching_flag && g.mixed_block_flag && sb < 2 ? 0 : int(g.block_type & 3);
    float* overlap = l3.OverlapStore[ch & 1][sb & 31];
    uint32_t bits = 0;
#pragma GCC unroll 18
    for (int m = 0; m < 18; ++m) bits |= L3MagnitudeBits(in[m]);
    if (bits == 0) {
        L3SilentSubband(out, overlap);
        return;
    }
    float r[36];
    L3Imdct(l3, in, r, bt);
    for (int k = 0; k < 18; ++k) {
        out[k] = r[k] + overlap[k];
        overlap[k] = r[18 + k];
    }
}

void L3HybridStage(Layer3State& l3, const FrameHeader& h, int ch, int gr) {
    ch &= 1;
    const L3GranuleInfo& g = l3.side_info.granule[ch][gr];
    L3Reorder(h, l3.StereoLines[ch], l3.ReorderedLines[ch], g);
    const float* reordered = l3.ReorderedLines[ch];
    float* aliased = l3.AliasedLines[ch];
    L3Antialias(l3.hybrid_tables, reordered, aliased, g);
    // Past the last boundary taken, the subbands hold the zeros they had.
    int live = (L3NonzeroEnd(aliased) + 17) / 18;
    L3ClearOverlapIfPending(l3);
    // Long granules that are not mixed (nearly all) take one window for every
    // subband: those go through in one run, frequency inversion included.
    // A silent subband's zeros add nothing but zeros there.
    int inverted = 0;
    if (!L3IsShortGranule(g) && !(g.window_switching_flag && g.mixed_block_flag)) {
        if (!l3.hybrid_tables.imdct_ready) L3BuildImdctTables(l3.hybrid_tables);
        const float* w = l3.hybrid_tables.ImdctWindows[g.block_type & 3];
        const float(*cos_long)[24] = L3ImdctCosLongPadded().row;
        l3.forms.hybrid_long(aliased, cos_long, w, l3.HybridOutput[ch], l3.OverlapStore[ch], 0, live);
        inverted = live;
    } else {
        for (int sb = 0; sb < live; ++sb) L3HybridSubband(l3, aliased + 18 * sb, l3.HybridOutput[ch][sb], sb, ch, g);
    }
    for (int sb = live; sb < 32; ++sb) L3SilentSubband(l3.HybridOutput[ch][sb], l3.OverlapStore[ch][sb]);
    for (int sb = inverted | 1; sb < 32; sb += 2)
        for (int t = 1; t < 18; t += 2) l3.HybridOutput[ch][sb][t] = -l3.HybridOutput[ch][sb][t];
}

void L3GranuleToPcm(Layer3State& l3, const FrameHeader& h, int nch, int gr, OutputTarget& out, OutputRate rate) {
    OutputPlan plan = OutputPlanOf(out.routing, nch);
    // A one-channel output runs through that channel's own history, and only
    // that channel goes through the hybrid stage.
    plan.state = plan.channel;
    const bool both = plan.route != OutputRoute::OneChannel;
    const bool use0 = both || plan.channel == 0;
    const bool use1 = both || plan.channel == 1;
    if (use0) L3HybridStage(l3, h, 0, gr);
    if (use1) L3HybridStage(l3, h, 1, gr);
    // Interpolation serves Layers I and II only: Layer III takes full rate.
    if (rate == OutputRate::Interpolated) rate = OutputRate::Full;
    float* block0 = l3.SynthesisInput[0];
    float* block1 = l3.SynthesisInput[1];
    alignas(16) float blocks[2][18][32];
    if (use0) L3TransposeHybrid(l3.HybridOutput[0], blocks[0]);
    if (use1) L3TransposeHybrid(l3.HybridOutput[1], blocks[1]);
    for (int t = 0; t < 18; ++t) {
        if (use0) std::memcpy(block0, blocks[0][t], sizeof blocks[0][t]);
        if (use1) std::memcpy(block1, blocks[1][t], sizeof blocks[1][t]);
        OutputRouteBlock(out.synth, out.pcm, plan, block0, block1, rate);
    }
}

}  // namespace qvr
