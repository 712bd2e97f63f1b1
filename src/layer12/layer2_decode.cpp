// Layer II: allocation indices into the frame's allocation table, scale
// factors chosen by scfsi, and 12 granules of three samples per subband and
// channel, grouped or not, requantised by class and scaled by part.
#include <cstring>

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

void Layer2ReadGranule() {
    Layer12State& l = Decoder.l12;
    const Layer2AllocTable& t = Layer2Table();
    const Layer12Shape f = Layer2FrameShape(t);
    BitReaderLocal bits(BitReaderRecord);
    for (int sb = 0; sb < f.sblimit; ++sb) {
        const int channels = sb < f.bound ? f.nch : 1;
        for (int ch = 0; ch < channels; ++ch) {
            int32_t(&codes)[3][32] = l.SampleCodes[ch];
            const int i = l.BitAllocation[ch][sb] & 15;
            if (!i) {
                codes[0][sb] = codes[1][sb] = codes[2][sb] = 0;
                continue;
            }
            const AllocEntry& e = t.rows[sb][i];
            if (e.group == 3) {
                codes[0][sb] = int32_t(bits.Read(e.bits));
                codes[1][sb] = int32_t(bits.Read(e.bits));
                codes[2][sb] = int32_t(bits.Read(e.bits));
            } else {
                const Layer2Triple& s = Layer2Degroup(e.quant, bits.Read(e.bits));
                codes[0][sb] = s[0];
                codes[1][sb] = s[1];
                codes[2][sb] = s[2];
            }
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
    for (int ch = 0; ch < f.nch; ++ch) {
        int32_t(&codes)[3][32] = l.SampleCodes[ch];
        float(&out)[3][32] = l.SubbandSamples[ch];
        for (int sb = 0; sb < f.sblimit; ++sb) {
            const int i = l.BitAllocation[ch][sb] & 15;
            if (!i) {
                out[0][sb] = out[1][sb] = out[2][sb] = 0.0f;
                continue;
            }
            const int q = t.rows[sb][i].quant;
            const int32_t offset = kLayer2Offset[q];
            const float k = kLayer2Factor[q];
            const float cd = kLayer2CD[q];
            for (int r = 0; r < 3; ++r) {
                const int32_t centred = codes[r][sb] - offset;
                codes[r][sb] = centred;
                out[r][sb] = float(centred) * k + cd;
            }
        }
        // Subbands without data are silent, also when the previous frame's
        // table reached further (or the equalizer scaled what was left).
        for (int r = 0; r < 3; ++r)
            std::memset(&out[r][f.sblimit], 0, sizeof(float) * size_t(32 - f.sblimit));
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
