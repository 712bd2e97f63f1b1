// SPDX-License-Identifier: MIT
// Layer I: 4-bit allocations, 6-bit scale factors and 12 blocks of one
// sample per subband and channel; joint stereo shares allocation and sample
// from the bound on, each channel keeping its own scale factor.
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "bitstream/bit_reader.h"
#include "layer12/layer12_decode.h"
#include "layer12/layer12_readers.h"
#include "layer12/layer12_tables.h"

namespace qvr {

namespace {

// n fields of `width` bits in stream order, as many from each window as fit
// in its 32 sure bits: the reading point steps on once a window, not once a
// field. out has room for per - 1 fields past n.
template <int Width>
void Layer1ReadFields(BitReaderLocal& bits, uint8_t* out, int n) {
    constexpr int per = 32 / Width;
    for (int i = 0; i < n; i += per) {
        const uint64_t window = bits.Window();
        for (int j = 0; j < per; ++j) out[i + j] = uint8_t((window << (Width * j)) >> (64 - Width));
        bits.Skip(Width * (n - i < per ? n - i : per));
    }
}

}  // namespace

void Layer1ReadAllocation(BitReader& in, const FrameParams& fp, Layer12State& l) {
    const Layer12Shape f = L12FrameShape(fp);
    uint8_t field[64 + 8];
    BitReaderLocal bits(in);
    Layer1ReadFields<4>(bits, field, f.bound * f.nch + 32 - f.bound);
    bits.Finish();
    int k = 0;
    for (int sb = 0; sb < f.bound; ++sb)
        for (int ch = 0; ch < f.nch; ++ch) l.BitAllocation[ch][sb] = field[k++];
    for (int sb = f.bound; sb < 32; ++sb) {
        const uint8_t a = field[k++];
        for (int ch = 0; ch < f.nch; ++ch) l.BitAllocation[ch][sb] = a;
    }
}

void Layer1ReadScaleFactors(BitReader& in, const FrameParams& fp, Layer12State& l) {
    const int nch = L12FrameShape(fp).nch;
    // The allocated subbands in stream order, then all their values at once.
    uint8_t at[64], field[64 + 5];
    int n = 0;
    for (int sb = 0; sb < 32; ++sb)
        for (int ch = 0; ch < nch; ++ch) {
            l.ScaleFactorIndex[ch][0][sb] = 63;
            at[n] = uint8_t(96 * ch + sb);
            n += l.BitAllocation[ch][sb] != 0;
        }
    BitReaderLocal bits(in);
    Layer1ReadFields<6>(bits, field, n);
    bits.Finish();
    uint8_t* index = &l.ScaleFactorIndex[0][0][0];
    for (int k = 0; k < n; ++k) index[at[k]] = field[k];
}

void Layer1ReadBlock(BitReader& in, const FrameParams& fp, Layer12State& l) {
    const Layer12Shape f = L12FrameShape(fp);
    BitReaderLocal bits(in);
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

void Layer1Dequantise(const FrameParams& fp, Layer12State& l) {
    const int nch = L12FrameShape(fp).nch;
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

void Layer1Scale(const FrameParams& fp, Layer12State& l) {
    const int nch = L12FrameShape(fp).nch;
    for (int ch = 0; ch < nch; ++ch)
        for (int sb = 0; sb < 32; ++sb)
            l.SubbandSamples[ch][0][sb] *= kScaleFactors[l.ScaleFactorIndex[ch][0][sb] & 63];
}

void Layer1PlanBlocks(const FrameParams& fp, Layer12State& l) {
    Layer1BlockPlan& p = l.block_plan;
    const Layer12Shape f = L12FrameShape(fp);
    p.reads = 0;
    for (int sb = 0; sb < 32; ++sb) {
        const int channels = sb < f.bound ? f.nch : 1;
        for (int ch = 0; ch < channels; ++ch) {
            const int a = l.BitAllocation[ch][sb] & 15;
            if (a) {
                p.at[p.reads] = uint8_t(96 * ch + sb);
                p.bits[p.reads++] = uint8_t(a + 1);
            }
        }
    }
    for (int ch = 0; ch < f.nch; ++ch)
        for (int sb = 0; sb < 32; ++sb) {
            const int a = l.BitAllocation[ch][sb] & 15;
            // A silent code is 0 for the whole frame: no block writes it.
            if (!a) l.SampleCodes[ch][0][sb] = 0;
            p.top[ch][sb] = int32_t(1) << a;
            p.valid[ch][sb] = -int32_t(a != 0);
            p.requant[ch][sb] = kLayer1Requant[a];
            p.scale[ch][sb] = kScaleFactors[l.ScaleFactorIndex[ch][0][sb] & 63];
        }
}

void Layer1ReadCodesPlain(BitReader& in, Layer12State& l, const Layer1BlockPlan& p, int nch, int bound) {
    Layer1ReadCodesBody(in, l, p, nch, bound);
}

// Layer1Dequantise then Layer1Scale on one channel's block: the same
// operations in the same order on every sample, each product rounded to
// float as there; four lanes where the build has SSE2.
void Layer1RequantisePortable(const int32_t* codes, const Layer1BlockPlan& p, int ch, float* out) {
#if defined(__SSE2__)
    const __m128i one = _mm_set1_epi32(1);
    for (int sb = 0; sb < 32; sb += 4) {
        const __m128i top = _mm_load_si128(reinterpret_cast<const __m128i*>(p.top[ch] + sb));
        const __m128i code = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(codes + sb)),
                                           _mm_load_si128(reinterpret_cast<const __m128i*>(p.valid[ch] + sb)));
        const __m128i low = _mm_add_epi32(_mm_and_si128(code, _mm_sub_epi32(top, one)), one);
        const __m128i taken = _mm_and_si128(_mm_cmpeq_epi32(_mm_and_si128(code, top), _mm_setzero_si128()), top);
        const __m128 r = _mm_load_ps(p.requant[ch] + sb);
        const __m128 v = _mm_sub_ps(_mm_mul_ps(_mm_cvtepi32_ps(low), r), _mm_mul_ps(_mm_cvtepi32_ps(taken), r));
        _mm_storeu_ps(out + sb, _mm_mul_ps(v, _mm_load_ps(p.scale[ch] + sb)));
    }
#else
    for (int sb = 0; sb < 32; ++sb) {
        const int32_t top = p.top[ch][sb];
        const int32_t code = codes[sb] & p.valid[ch][sb];
        const float r = p.requant[ch][sb];
        const int32_t taken = (code & top) ? 0 : top;
        const float v = float((code & (top - 1)) + 1) * r - float(taken) * r;
        out[sb] = v * p.scale[ch][sb];
    }
#endif
}

int Layer1DecodeBlock(BitReader& in, const FrameParams& fp, Layer12State& l) {
    const Layer12Shape f = L12FrameShape(fp);
    const Layer1BlockPlan& p = l.block_plan;
    l.forms.layer1_read_codes(in, l, p, f.nch, f.bound);
    if (in.EndOfStream) return 0;
    for (int ch = 0; ch < f.nch; ++ch) l.forms.layer1_requantise(l.SampleCodes[ch][0], p, ch, l.SubbandSamples[ch][0]);
    return 1;
}

}  // namespace qvr
