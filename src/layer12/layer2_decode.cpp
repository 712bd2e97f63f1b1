// SPDX-License-Identifier: MIT
// Layer II: allocation indices into the frame's allocation table, scale
// factors chosen by scfsi, and 12 granules of three samples per subband and
// channel, grouped or not, requantised by class and scaled by part.
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "bitstream/bit_reader.h"
#include "layer12/layer12_decode.h"
#include "layer12/layer12_readers.h"
#include "layer12/layer12_tables.h"
#include "layer12/layer2_tables.h"

namespace qvr {
namespace {

// The table the header chose. Layer II frames always have one; the fallback
// only keeps a header that names none from reaching a null pointer.
const Layer2AllocTable& Layer2Table(const FrameParams& fp) {
    const Layer2AllocTable* t = fp.alloc_table;
    return t ? *t : kLayer2AllocTables[0];
}

// The table of triples of a grouped class and the mask that keeps a
// codeword inside it. The codeword has the entry's width, so it always
// lies inside anyway.
struct Layer2DegroupTable {
    const uint8_t* triples;
    uint16_t mask;
};
Layer2DegroupTable Layer2DegroupFor(int quant) {
    switch (quant) {
        case 0: return {kLayer2Degroup3[0].data(), 31};
        case 1: return {kLayer2Degroup5[0].data(), 127};
        default: return {kLayer2Degroup9[0].data(), 1023};
    }
}

// The frame's shape, never past the rows the table holds.
Layer12Shape Layer2FrameShape(const FrameParams& fp, const Layer2AllocTable& t) {
    Layer12Shape f = L12FrameShape(fp);
    if (f.sblimit > t.sblimit) f.sblimit = t.sblimit;
    if (f.bound > f.sblimit) f.bound = f.sblimit;
    return f;
}

}  // namespace

void Layer2ReadAllocation(BitReader& in, const FrameParams& fp, Layer12State& l) {
    const Layer2AllocTable& t = Layer2Table(fp);
    const Layer12Shape f = Layer2FrameShape(fp, t);
    // nbal is at most 4 bits (checked when the tables are compiled), so every
    // index names an entry of its row.
    BitReaderLocal bits(in);
    for (int sb = 0; sb < f.bound; ++sb) {
        const int nbal = t.rows[sb][0].bits;
        for (int ch = 0; ch < f.nch; ++ch) l.BitAllocation[ch][sb] = uint8_t(bits.Read(nbal));
    }
    for (int sb = f.bound; sb < f.sblimit; ++sb) {
        const uint8_t i = uint8_t(bits.Read(t.rows[sb][0].bits));
        for (int ch = 0; ch < f.nch; ++ch) l.BitAllocation[ch][sb] = i;
    }
    bits.Finish();
}

void Layer2ReadScaleFactors(BitReader& in, const FrameParams& fp, Layer12State& l) {
    const Layer12Shape f = Layer2FrameShape(fp, Layer2Table(fp));
    BitReaderLocal bits(in);
    for (int sb = 0; sb < f.sblimit; ++sb)
        for (int ch = 0; ch < f.nch; ++ch)
            if (l.BitAllocation[ch][sb]) l.Scfsi[ch][sb] = uint8_t(bits.Read(2));
    // By scfsi: how many 6-bit values follow, and which of them each part takes
    // (0: three values; 1: a a b; 2: a a a; 3: a b b). The three candidates
    // come from one window, so the choice needs no branch.
    static constexpr int kCount[4] = {3, 2, 1, 2};
    static constexpr uint8_t kPick[4][3] = {{0, 1, 2}, {0, 0, 1}, {0, 0, 0}, {0, 1, 1}};
    for (int sb = 0; sb < f.sblimit; ++sb) {
        for (int ch = 0; ch < f.nch; ++ch) {
            uint8_t(&sf)[3][32] = l.ScaleFactorIndex[ch];
            if (!l.BitAllocation[ch][sb]) {
                sf[0][sb] = sf[1][sb] = sf[2][sb] = 63;
                continue;
            }
            const int scfsi = l.Scfsi[ch][sb] & 3;
            const uint64_t window = bits.Window();
            const uint8_t value[3] = {uint8_t(window >> 58), uint8_t((window << 6) >> 58),
                                      uint8_t((window << 12) >> 58)};
            sf[0][sb] = value[kPick[scfsi][0]];
            sf[1][sb] = value[kPick[scfsi][1]];
            sf[2][sb] = value[kPick[scfsi][2]];
            bits.Skip(6 * kCount[scfsi]);
        }
    }
    bits.Finish();
}

namespace {

// The plan for this frame's allocation, remade when anything it rests on
// changed.
Layer2GranulePlan& Layer2PlanFor(Layer12State& l, const Layer2AllocTable& t, const Layer12Shape& f) {
    Layer2GranulePlan& p = l.granule_plan;
    // Compared eight bytes at a time, inline: this runs twice a granule.
    uint64_t differ = 0;
    for (size_t i = 0; i < sizeof p.allocation; i += 8) {
        uint64_t a, b;
        std::memcpy(&a, &p.allocation[0][0] + i, 8);
        std::memcpy(&b, &l.BitAllocation[0][0] + i, 8);
        differ |= a ^ b;
    }
    if (p.table == &t && p.sblimit == f.sblimit && p.bound == f.bound && p.nch == f.nch && differ == 0) return p;
    std::memcpy(p.allocation, l.BitAllocation, sizeof p.allocation);
    p.table = &t;
    p.sblimit = f.sblimit;
    p.bound = f.bound;
    p.nch = f.nch;
    p.reads = p.silent = p.grouped = p.plain = 0;
    p.scale_part = -1;
    int offset = 0;
    for (int sb = 0; sb < f.sblimit; ++sb) {
        const int channels = sb < f.bound ? f.nch : 1;
        for (int ch = 0; ch < channels; ++ch) {
            const int i = l.BitAllocation[ch][sb] & 15;
            if (!i) {
                p.silent_at[p.silent++] = uint8_t(96 * ch + sb);
                continue;
            }
            const AllocEntry& e = t.rows[sb][i];
            const uint8_t at = uint8_t(96 * ch + sb);
            ++p.reads;
            if (e.group == 3) {
                p.read[63 - p.plain++] = {nullptr, 0, uint16_t(offset), at, e.bits};
                offset += 3 * e.bits;
            } else {
                const Layer2DegroupTable d = Layer2DegroupFor(e.quant);
                p.read[p.grouped++] = {d.triples, d.mask, uint16_t(offset), at, e.bits};
                offset += e.bits;
            }
        }
    }
    p.granule_bits = offset;
    std::memset(p.offset, 0, sizeof p.offset);
    std::memset(p.factor, 0, sizeof p.factor);
    std::memset(p.cd, 0, sizeof p.cd);
    for (int ch = 0; ch < f.nch; ++ch)
        for (int sb = 0; sb < f.sblimit; ++sb) {
            const int i = l.BitAllocation[ch][sb] & 15;
            if (!i) continue;
            const int q = t.rows[sb][i].quant;
            p.offset[ch][sb] = kLayer2Offset[q];
            p.factor[ch][sb] = kLayer2Factor[q];
            p.cd[ch][sb] = kLayer2CD[q];
        }
    return p;
}

}  // namespace

void Layer2ReadCodesPlain(BitReader& in, Layer12State& l, const Layer2GranulePlan& p, const Layer12Shape& f) {
    Layer2ReadCodesBody(in, l, p, f);
}

void Layer2ReadGranule(BitReader& in, const FrameParams& fp, Layer12State& l) {
    const Layer2AllocTable& t = Layer2Table(fp);
    const Layer12Shape f = Layer2FrameShape(fp, t);
    l.forms.layer2_read_codes(in, l, Layer2PlanFor(l, t, f), f);
}

namespace {

// One row of a channel's codes centred in place and requantised into
// samples, and with kScaled also multiplied by the part's scales; the
// product of the two steps is rounded to float only as it is there.
template <bool kScaled>
void Layer2RequantiseRow(int32_t* codes, float* out, const Layer2GranulePlan& p, int ch) {
#if defined(__SSE2__)
    for (int sb = 0; sb < 32; sb += 4) {
        const __m128i code = _mm_loadu_si128(reinterpret_cast<const __m128i*>(codes + sb));
        const __m128i centred =
            _mm_sub_epi32(code, _mm_load_si128(reinterpret_cast<const __m128i*>(p.offset[ch] + sb)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(codes + sb), centred);
        __m128 v = _mm_add_ps(_mm_mul_ps(_mm_cvtepi32_ps(centred), _mm_load_ps(p.factor[ch] + sb)),
                              _mm_load_ps(p.cd[ch] + sb));
        if constexpr (kScaled) v = _mm_mul_ps(v, _mm_load_ps(p.scale[ch] + sb));
        _mm_storeu_ps(out + sb, v);
    }
#else
    for (int sb = 0; sb < 32; ++sb) {
        const int32_t centred = codes[sb] - p.offset[ch][sb];
        codes[sb] = centred;
        const float v = float(centred) * p.factor[ch][sb] + p.cd[ch][sb];
        out[sb] = kScaled ? v * p.scale[ch][sb] : v;
    }
#endif
}

}  // namespace

int Layer2DecodeGranule(BitReader& in, const FrameParams& fp, Layer12State& l, int granule) {
    const Layer2AllocTable& t = Layer2Table(fp);
    const Layer12Shape f = Layer2FrameShape(fp, t);
    Layer2GranulePlan& p = Layer2PlanFor(l, t, f);
    l.forms.layer2_read_codes(in, l, p, f);
    if (in.EndOfStream) return 0;
    const int part = granule < 0 ? 0 : granule > 11 ? 2 : granule / 4;
    if (granule % 4 == 0 || p.scale_part != part) {
        for (int ch = 0; ch < f.nch; ++ch) {
            const uint8_t* sf = l.ScaleFactorIndex[ch][part];
            for (int sb = 0; sb < 32; ++sb) p.scale[ch][sb] = sb < f.sblimit ? kScaleFactors[sf[sb] & 63] : 1.0f;
        }
        p.scale_part = part;
    }
    // Layer2Dequantise and then Layer2Scale, without storing in between:
    // each product is rounded to float as it is there.
    l.forms.layer2_requantise(l, p, f.nch);
    return 1;
}

void Layer2RequantisePortable(Layer12State& l, const Layer2GranulePlan& p, int nch) {
    for (int ch = 0; ch < nch; ++ch)
        for (int r = 0; r < 3; ++r) Layer2RequantiseRow<true>(l.SampleCodes[ch][r], l.SubbandSamples[ch][r], p, ch);
}

void Layer2Dequantise(const FrameParams& fp, Layer12State& l) {
    const Layer2AllocTable& t = Layer2Table(fp);
    const Layer12Shape f = Layer2FrameShape(fp, t);
    const Layer2GranulePlan& p = Layer2PlanFor(l, t, f);
    // Every subband of every row at once: where nothing is allocated the
    // offset, factor and C x D are 0, so the code stays and the sample is 0,
    // also when the previous frame's table reached further (or the equalizer
    // scaled what was left).
    for (int ch = 0; ch < f.nch; ++ch)
        for (int r = 0; r < 3; ++r) Layer2RequantiseRow<false>(l.SampleCodes[ch][r], l.SubbandSamples[ch][r], p, ch);
}

void Layer2Scale(const FrameParams& fp, Layer12State& l, int part) {
    const Layer12Shape f = Layer2FrameShape(fp, Layer2Table(fp));
    const int p = part < 0 ? 0 : part > 2 ? 2 : part;
    for (int ch = 0; ch < f.nch; ++ch) {
        const uint8_t* sf = l.ScaleFactorIndex[ch][p];
        float(&out)[3][32] = l.SubbandSamples[ch];
        int sb = 0;
#if defined(__SSE2__)
        // Four scales gathered into a register, not through memory: a vector
        // load of four scalar stores would wait for them.
        const float* table = kScaleFactors.data();
        for (; sb + 4 <= f.sblimit; sb += 4) {
            const __m128 scale =
                _mm_setr_ps(table[sf[sb] & 63], table[sf[sb + 1] & 63], table[sf[sb + 2] & 63], table[sf[sb + 3] & 63]);
            for (int r = 0; r < 3; ++r) _mm_storeu_ps(out[r] + sb, _mm_mul_ps(_mm_loadu_ps(out[r] + sb), scale));
        }
#endif
        for (; sb < f.sblimit; ++sb) {
            const float scale = kScaleFactors[sf[sb] & 63];
            out[0][sb] *= scale;
            out[1][sb] *= scale;
            out[2][sb] *= scale;
        }
    }
}

}  // namespace qvr
