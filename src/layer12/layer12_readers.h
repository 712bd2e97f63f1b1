// SPDX-License-Identifier: MIT
// The Layer I and Layer II code readers, inlined into each form: the
// portable one and the BMI2 one are these bodies compiled twice.
#pragma once

#include <bit>
#include <cstring>

#include "bitstream/bit_reader.h"
#include "layer12/layer12_state.h"

namespace qvr {

__attribute__((always_inline)) inline void Layer1ReadCodesBody(BitReader& in, Layer12State& l, const Layer1BlockPlan& p,
                                                               int nch, int bound) {
    int32_t* codes = &l.SampleCodes[0][0][0];
    BitReaderLocal bits(in);
    // Two codes (at most 32 bits) from each window: half the steps on,
    // whose branch the widths leave unpredictable.
    const int reads = p.reads;
    int k = 0;
    for (; k + 2 <= reads; k += 2) {
        const int n0 = p.bits[k], n1 = p.bits[k + 1];
        const uint64_t window = bits.Window();
        codes[p.at[k]] = int32_t(window >> (64 - n0));
        codes[p.at[k + 1]] = int32_t((window << n0) >> (64 - n1));
        bits.Skip(n0 + n1);
    }
    if (k < reads) codes[p.at[k]] = int32_t(bits.Read(p.bits[k]));
    bits.Finish();
    if (nch == 2)
        for (int sb = bound; sb < 32; ++sb) l.SampleCodes[1][0][sb] = l.SampleCodes[0][0][sb];
}

// The most bits a granule's codes take: 16-bit codes, three per subband
// and channel.
constexpr int kLayer2GranuleBitsMax = 3 * 16 * 2 * 32;
// Stream words a granule's bits span from any bit of the first, and two
// more: the 64-bit loads reach up to 7 bytes past a read's first byte.
constexpr int kLayer2GranuleWords = (31 + kLayer2GranuleBitsMax) / 32 + 4;

// 64 stream bits from bit b of the copied words (kept in stream byte order),
// left-aligned; at least the top 57 are bit b on.
inline uint64_t Layer2BitsAt(const uint8_t* bytes, int b) {
    uint64_t v;
    std::memcpy(&v, bytes + (b >> 3), 8);
    if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
    return v << (b & 7);
}

// The codes of one granule into SampleCodes, as Layer2ReadGranule gives them.
// The granule's words are copied out first, stepping the reader word by word
// as the reads would; then every read takes its bits at its offset from
// there, so the reads do not wait on each other.
__attribute__((always_inline)) inline void Layer2ReadCodesBody(BitReader& reader, Layer12State& l,
                                                               const Layer2GranulePlan& p, const Layer12Shape& f) {
    int32_t* codes = &l.SampleCodes[0][0][0];
    // The silent subbands' codes 0: with many of them, every code of the
    // channels cleared in vector stores (the reads then fill in theirs) is
    // fewer stores than three for each.
    const int silent = p.silent;
    if (silent >= 8 * f.nch) {
        if (f.nch == 2)
            std::memset(codes, 0, 2 * sizeof l.SampleCodes[0]);
        else
            std::memset(codes, 0, sizeof l.SampleCodes[0]);
    } else {
        for (int k = 0; k < silent; ++k) {
            int32_t* c = codes + p.silent_at[k];
            c[0] = c[32] = c[64] = 0;
        }
    }
    const int start = reader.bit_position;
    const int end = start + p.granule_bits;
    const int steps = end >> 5;
    uint32_t words[kLayer2GranuleWords];
    const auto stored = [](uint32_t w) {
        if constexpr (std::endian::native == std::endian::little) return __builtin_bswap32(w);
        return w;
    };
    words[0] = stored(reader.current_word);
    words[1] = stored(reader.next_word);
    const int32_t at = reader.word_position;
    if (steps > 0 && at >= 0 && at + steps < reader.ring_size - 1) {
        // Every step a plain one: the words that follow are the ring's, in
        // stream byte order as it holds them.
        std::memcpy(words + 2, reader.InputRing + at + 2, 4 * size_t(steps));
        reader.word_position = at + steps;
        reader.current_word = BitReaderWordFromRing(reader.InputRing[at + steps]);
        reader.next_word = BitReaderWordFromRing(reader.InputRing[at + steps + 1]);
    } else {
        for (int i = 0; i < steps; ++i) {
            BitReaderNextWord(reader);
            words[i + 2] = stored(reader.next_word);
        }
    }
    words[steps + 2] = words[steps + 3] = 0;
    reader.bit_position = end & 31;
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(words);
    const int grouped = p.grouped;
    for (int k = 0; k < grouped; ++k) {
        const Layer2GranulePlan::Read& r = p.read[k];
        const uint64_t v = Layer2BitsAt(bytes, start + r.offset);
        // bits is 0..16: a width of 0 reads code 0.
        const uint8_t* s = r.degroup + 3 * ((uint32_t(v >> 48) >> (16 - r.bits)) & r.mask);
        int32_t* c = codes + r.at;
        c[0] = s[0];
        c[32] = s[1];
        c[64] = s[2];
    }
    for (int k = 64 - p.plain; k < 64; ++k) {
        const Layer2GranulePlan::Read& r = p.read[k];
        const uint64_t v = Layer2BitsAt(bytes, start + r.offset);
        // bits is 3..16: the three codes lie in the top 57 bits.
        const int n = r.bits;
        int32_t* c = codes + r.at;
        c[0] = int32_t(v >> (64 - n));
        c[32] = int32_t((v << n) >> (64 - n));
        c[64] = int32_t((v << (2 * n)) >> (64 - n));
    }
    if (f.nch == 2) {
        for (int sb = f.bound; sb < f.sblimit; ++sb)
            for (int r = 0; r < 3; ++r) l.SampleCodes[1][r][sb] = l.SampleCodes[0][r][sb];
    }
}

}  // namespace qvr
