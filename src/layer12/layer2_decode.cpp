// Layer II: allocation indices into the frame's allocation table, scale
// factors chosen by scfsi, and 12 granules of three samples per subband and
// channel, grouped or not, requantised by class and scaled by part.
#include <cstring>

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

#include "bitstream/bit_reader.h"
#include "interface/decoder_state.h"
#include "layer12/layer12_decode.h"
#include "layer12/layer12_tables.h"
#include "layer12/layer2_tables.h"

namespace qvr {
namespace {

// The table the header chose. Layer II frames always have one; the fallback
// only keeps a header that names none from reaching a null pointer.
const Layer2AllocTable& Layer2Table() {
    const Layer2AllocTable* t = Decoder.bits.params.alloc_table;
    return t ? *t : kLayer2AllocTables[0];
}

// The three samples of a grouped codeword. The codeword has the entry's
// width, so it always lies inside its class's table.
const Layer2Triple& Layer2Degroup(int quant, uint32_t code) {
    switch (quant) {
        case 0:
            return kLayer2Degroup3[code & 31];
        case 1:
            return kLayer2Degroup5[code & 127];
        default:
            return kLayer2Degroup9[code & 1023];
    }
}

// The frame's shape, never past the rows the table holds.
Layer12Shape Layer2FrameShape(const Layer2AllocTable& t) {
    Layer12Shape f = Layer12FrameShape();
    if (f.sblimit > t.sblimit) f.sblimit = t.sblimit;
    if (f.bound > f.sblimit) f.bound = f.sblimit;
    return f;
}

}  // namespace

void Layer2ReadAllocation() {
    Layer12State& l = Decoder.l12;
    const Layer2AllocTable& t = Layer2Table();
    const Layer12Shape f = Layer2FrameShape(t);
    // nbal is at most 4 bits (checked when the tables are compiled), so every
    // index names an entry of its row.
    for (int sb = 0; sb < f.bound; ++sb) {
        const int nbal = t.rows[sb][0].bits;
        for (int ch = 0; ch < f.nch; ++ch) l.BitAllocation[ch][sb] = uint8_t(BitReaderRead(nbal));
    }
    for (int sb = f.bound; sb < f.sblimit; ++sb) {
        const uint8_t i = uint8_t(BitReaderRead(t.rows[sb][0].bits));
        for (int ch = 0; ch < f.nch; ++ch) l.BitAllocation[ch][sb] = i;
    }
}

void Layer2ReadScaleFactors() {
    Layer12State& l = Decoder.l12;
    const Layer12Shape f = Layer2FrameShape(Layer2Table());
    for (int sb = 0; sb < f.sblimit; ++sb)
        for (int ch = 0; ch < f.nch; ++ch)
            if (l.BitAllocation[ch][sb]) l.Scfsi[ch][sb] = uint8_t(BitReaderRead2());
    for (int sb = 0; sb < f.sblimit; ++sb) {
        for (int ch = 0; ch < f.nch; ++ch) {
            uint8_t(&sf)[3][32] = l.ScaleFactorIndex[ch];
            if (!l.BitAllocation[ch][sb]) {
                sf[0][sb] = sf[1][sb] = sf[2][sb] = 63;
                continue;
            }
            switch (l.Scfsi[ch][sb] & 3) {
                case 0:
                    sf[0][sb] = uint8_t(BitReaderRead6());
                    sf[1][sb] = uint8_t(BitReaderRead6());
                    sf[2][sb] = uint8_t(BitReaderRead6());
                    break;
                case 1:
                    sf[0][sb] = sf[1][sb] = uint8_t(BitReaderRead6());
                    sf[2][sb] = uint8_t(BitReaderRead6());
                    break;
                case 2:
                    sf[0][sb] = sf[1][sb] = sf[2][sb] = uint8_t(BitReaderRead6());
                    break;
                default:
                    sf[0][sb] = uint8_t(BitReaderRead6());
                    sf[1][sb] = sf[2][sb] = uint8_t(BitReaderRead6());
                    break;
            }
        }
    }
}

namespace {

// Zeroes a channel's 96 samples with plain vector stores: a string store
// costs more than it saves at this size.
void Layer2ZeroSamples(float* samples) {
#if defined(__SSE2__)
    for (int i = 0; i < 96; i += 4) _mm_storeu_ps(samples + i, _mm_setzero_ps());
#else
    std::memset(samples, 0, sizeof(float) * 96);
#endif
}

// The plan for this frame's allocation, remade when anything it rests on
// changed.
const Layer2GranulePlan& Layer2PlanFor(const Layer2AllocTable& t, const Layer12Shape& f) {
    Layer12State& l = Decoder.l12;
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
    p.reads = p.silent = p.allocated = 0;
    for (int sb = 0; sb < f.sblimit; ++sb) {
        const int channels = sb < f.bound ? f.nch : 1;
        for (int ch = 0; ch < channels; ++ch) {
            const int i = l.BitAllocation[ch][sb] & 15;
            if (!i) {
                p.silent_ch[p.silent] = uint8_t(ch);
                p.silent_sb[p.silent++] = uint8_t(sb);
                continue;
            }
            const AllocEntry& e = t.rows[sb][i];
            p.read[p.reads++] = {uint8_t(ch), uint8_t(sb), e.bits, uint8_t(e.group == 3 ? 0 : 1 + e.quant)};
        }
    }
    for (int ch = 0; ch < f.nch; ++ch)
        for (int sb = 0; sb < f.sblimit; ++sb) {
            const int i = l.BitAllocation[ch][sb] & 15;
            if (!i) continue;
            p.allocated_ch[p.allocated] = uint8_t(ch);
            p.allocated_sb[p.allocated] = uint8_t(sb);
            p.allocated_quant[p.allocated++] = t.rows[sb][i].quant;
        }
    return p;
}

}  // namespace

void Layer2ReadGranule() {
    Layer12State& l = Decoder.l12;
    const Layer2AllocTable& t = Layer2Table();
    const Layer12Shape f = Layer2FrameShape(t);
    const Layer2GranulePlan& p = Layer2PlanFor(t, f);
    for (int k = 0; k < p.silent; ++k) {
        int32_t(&codes)[3][32] = l.SampleCodes[p.silent_ch[k]];
        const int sb = p.silent_sb[k];
        codes[0][sb] = codes[1][sb] = codes[2][sb] = 0;
    }
    BitReaderLocal bits(BitReaderRecord);
    for (int k = 0; k < p.reads; ++k) {
        const Layer2GranulePlan::Read& r = p.read[k];
        int32_t(&codes)[3][32] = l.SampleCodes[r.ch];
        if (!r.grouped) {
            codes[0][r.sb] = int32_t(bits.Read(r.bits));
            codes[1][r.sb] = int32_t(bits.Read(r.bits));
            codes[2][r.sb] = int32_t(bits.Read(r.bits));
        } else {
            const Layer2Triple& s = Layer2Degroup(r.grouped - 1, bits.Read(r.bits));
            codes[0][r.sb] = s[0];
            codes[1][r.sb] = s[1];
            codes[2][r.sb] = s[2];
        }
    }
    bits.Finish();
    if (f.nch == 2) {
        for (int sb = f.bound; sb < f.sblimit; ++sb)
            for (int r = 0; r < 3; ++r) l.SampleCodes[1][r][sb] = l.SampleCodes[0][r][sb];
    }
}

void Layer2Dequantise() {
    Layer12State& l = Decoder.l12;
    const Layer2AllocTable& t = Layer2Table();
    const Layer12Shape f = Layer2FrameShape(t);
    const Layer2GranulePlan& p = Layer2PlanFor(t, f);
    // Subbands without allocation or without data are silent, also when the
    // previous frame's table reached further (or the equalizer scaled what
    // was left).
    for (int ch = 0; ch < f.nch; ++ch) Layer2ZeroSamples(&l.SubbandSamples[ch][0][0]);
    for (int n = 0; n < p.allocated; ++n) {
        int32_t(&codes)[3][32] = l.SampleCodes[p.allocated_ch[n]];
        float(&out)[3][32] = l.SubbandSamples[p.allocated_ch[n]];
        const int sb = p.allocated_sb[n];
        const int q = p.allocated_quant[n];
        const int32_t offset = kLayer2Offset[q];
        const float k = kLayer2Factor[q];
        const float cd = kLayer2CD[q];
        for (int r = 0; r < 3; ++r) {
            const int32_t centred = codes[r][sb] - offset;
            codes[r][sb] = centred;
            out[r][sb] = float(centred) * k + cd;
        }
    }
}

void Layer2Scale(int part) {
    Layer12State& l = Decoder.l12;
    const Layer12Shape f = Layer2FrameShape(Layer2Table());
    const int p = part < 0 ? 0 : part > 2 ? 2 : part;
    for (int ch = 0; ch < f.nch; ++ch) {
        const uint8_t* sf = l.ScaleFactorIndex[ch][p];
        for (int sb = 0; sb < f.sblimit; ++sb) {
            const float scale = kScaleFactors[sf[sb] & 63];
            l.SubbandSamples[ch][0][sb] *= scale;
            l.SubbandSamples[ch][1][sb] *= scale;
            l.SubbandSamples[ch][2][sb] *= scale;
        }
    }
}

}  // namespace qvr
