// Layer I: 4-bit allocations, 6-bit scale factors and 12 blocks of one
// sample per subband and channel; joint stereo shares allocation and sample
// from the bound on, each channel keeping its own scale factor.
#include "bitstream/bit_reader.h"
#include "interface/decoder_state.h"
#include "layer12/layer12_decode.h"
#include "layer12/layer12_tables.h"

namespace qvr {

void Layer1ReadAllocation() {
    Layer12State& l = Decoder.l12;
    const Layer12Shape f = Layer12FrameShape();
    for (int sb = 0; sb < f.bound; ++sb)
        for (int ch = 0; ch < f.nch; ++ch) l.BitAllocation[ch][sb] = uint8_t(BitReaderRead4());
    for (int sb = f.bound; sb < 32; ++sb) {
        const uint8_t a = uint8_t(BitReaderRead4());
        for (int ch = 0; ch < f.nch; ++ch) l.BitAllocation[ch][sb] = a;
    }
}

void Layer1ReadScaleFactors() {
    Layer12State& l = Decoder.l12;
    const int nch = Layer12FrameShape().nch;
    for (int sb = 0; sb < 32; ++sb)
        for (int ch = 0; ch < nch; ++ch)
            l.ScaleFactorIndex[ch][0][sb] = l.BitAllocation[ch][sb] ? uint8_t(BitReaderRead6()) : 63;
}

void Layer1ReadBlock() {
    Layer12State& l = Decoder.l12;
    const Layer12Shape f = Layer12FrameShape();
    BitReaderLocal bits(BitReaderRecord);
    for (int sb = 0; sb < f.bound; ++sb) {
        for (int ch = 0; ch < f.nch; ++ch) {
            const int a = l.BitAllocation[ch][sb] & 15;
            l.SampleCodes[ch][0][sb] = a ? int32_t(bits.Read(a + 1)) : 0;
        }
    }
    for (int sb = f.bound; sb < 32; ++sb) {
        const int a = l.BitAllocation[0][sb] & 15;
        const int32_t code = a ? int32_t(bits.Read(a + 1)) : 0;
        for (int ch = 0; ch < f.nch; ++ch) l.SampleCodes[ch][0][sb] = code;
    }
    bits.Finish();
}

void Layer1Dequantise() {
    Layer12State& l = Decoder.l12;
    const int nch = Layer12FrameShape().nch;
    for (int ch = 0; ch < nch; ++ch) {
        for (int sb = 0; sb < 32; ++sb) {
            // The a + 1-bit code: top bit set gives (low + 1) R, clear gives
            // (low + 1 - 2^a) R, computed as the standard's rounding steps.
            // Allocations and top bits are as good as random, so neither
            // takes a branch: taking away 0 R leaves the positive value as it
            // is, and a subband without allocation (its code taken as 0)
            // gives R - R = 0.
            const int a = l.BitAllocation[ch][sb] & 15;
            const int32_t top = int32_t(1) << a;
            const int32_t code = l.SampleCodes[ch][0][sb] & -int32_t(a != 0);
            const float r = kLayer1Requant[a];
            const int32_t taken = top & (((code >> a) & 1) - 1);  // top when the top bit is clear, else 0
            l.SubbandSamples[ch][0][sb] = float((code & (top - 1)) + 1) * r - float(taken) * r;
        }
    }
}

void Layer1Scale() {
    Layer12State& l = Decoder.l12;
    const int nch = Layer12FrameShape().nch;
    for (int ch = 0; ch < nch; ++ch)
        for (int sb = 0; sb < 32; ++sb) l.SubbandSamples[ch][0][sb] *= kScaleFactors[l.ScaleFactorIndex[ch][0][sb] & 63];
}

}  // namespace qvr
