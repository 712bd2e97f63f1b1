// SPDX-License-Identifier: MIT
// Layer III Huffman decoding: tree walk, escapes and signs, the big-values
// regions, the count1 quadruples and the end-of-part-3 bookkeeping.
#include "layer3/huffman.h"

#include <bit>
#include <cstring>

#include "bitstream/frame_header.h"
#include "layer3/layer3_state.h"
#include "layer3/layer3_tables.h"

namespace qvr {
namespace {

// One branch of the walk from cell pos along side, hops included; a result
// of count or more has left the tree.
inline uint32_t HuffmanStep(const uint8_t (*tree)[2], uint32_t count, uint32_t pos, uint32_t side) {
    uint32_t d = tree[pos][side];
    while (d >= kHuffmanHop && pos + d < count) {
        pos += d;
        d = tree[pos][side];
    }
    return pos + d;
}

// The walk over the bits of window (most significant first) from cell pos
// with used bits already taken, until a leaf or limit bits in all. Returns the
// cell where it stopped; *used counts the bits, *value holds the leaf's value
// (0 when the walk left the tree or ran out of bits).
inline uint32_t HuffmanWalkWindow(const uint8_t (*tree)[2], uint32_t count, uint32_t window, uint32_t pos, int limit,
                                  int* used, uint32_t* value) {
    *value = 0;
    for (;;) {
        if (tree[pos][0] == 0) {
            *value = tree[pos][1];
            return pos;
        }
        if (*used == limit) return pos;
        const uint32_t side = window >> 31;
        window <<= 1;
        ++*used;
        pos = HuffmanStep(tree, count, pos, side);
        if (pos >= count) return pos;
    }
}

// Walks the tree to a leaf and returns its value. The walk reads its bits
// from a window of the next 24 or more reservoir bits and then consumes as
// many as it used: the same bits and bookkeeping as reading one at a time.
// The trees are complete prefix codes of at most 19 bits; the walk still
// stops at the tree's end or the window's rather than leave either.
inline uint32_t HuffmanWalk(MainDataReservoir& r, const HuffmanTable& t) {
    constexpr uint32_t kMask = uint32_t(MainDataReservoir::kRingBytes - 1);
    const uint32_t at = uint32_t(r.read_byte_index);
    const uint32_t bytes = uint32_t(r.ring[at & kMask]) << 24 | uint32_t(r.ring[(at + 1) & kMask]) << 16 |
                           uint32_t(r.ring[(at + 2) & kMask]) << 8 | uint32_t(r.ring[(at + 3) & kMask]);
    const uint32_t window = bytes << (8 - r.bits_left);  // the unread bits of the current byte first
    int used = 0;
    uint32_t value = 0;
    HuffmanWalkWindow(t.tree, t.cell_count, window, 0, 24, &used, &value);
    ReservoirSkipBitsFrom(r, used);
    return value;
}

inline int32_t HuffmanSigned(MainDataReservoir& r, int32_t value) {
    return value && ReservoirReadBitFrom(r) ? -value : value;
}

inline HuffmanSymbol HuffmanDecodeFrom(MainDataReservoir& r, const HuffmanTable& t) {
    HuffmanSymbol s = {0, 0, 0, 0};
    if (t.cell_count == 0 || !t.tree) return s;
    const uint32_t value = HuffmanWalk(r, t);
    if (t.table_number >= 32) {
        s.v = HuffmanSigned(r, int32_t((value >> 3) & 1));
        s.w = HuffmanSigned(r, int32_t((value >> 2) & 1));
        s.x = HuffmanSigned(r, int32_t((value >> 1) & 1));
        s.y = HuffmanSigned(r, int32_t(value & 1));
        return s;
    }
    int32_t x = int32_t(value >> 4);
    int32_t y = int32_t(value & 15);
    if (t.linbits && uint32_t(x) == t.xlen - 1) x += int32_t(ReservoirReadBitsFrom(r, int(t.linbits)));
    s.x = HuffmanSigned(r, x);
    if (t.linbits && uint32_t(y) == t.ylen - 1) y += int32_t(ReservoirReadBitsFrom(r, int(t.linbits)));
    s.y = HuffmanSigned(r, y);
    return s;
}

// The granule loops decode through look-up tables built from the trees by
// the walk above and the sign rule below: the next `bits` bits of the stream
// index an entry that holds what the walk and the signs make of them.
// Symbols, bits and their order are those of HuffmanDecodeFrom.
//
// An entry is one of
//   complete (kLookupCode clear): the symbol with its signs, and in bits
//     10..13 the bits its code and signs took. Pairs: x in bits 0..4 and y in
//     bits 5..9, two's complement; quadruples: v, w, x, y in bits 0..1, 2..3,
//     4..5, 6..7.
//   code only (kLookupCode): a leaf value (bits 0..7) and the length of its
//     code (bits 8..11); escapes and signs follow in the stream.
//   go on (kLookupCode and kLookupGoOn): the code is longer than the index;
//     the walk goes on from cell bits 0..8.
constexpr int kLookupBitsMax = 10;
constexpr uint16_t kLookupCode = 0x8000;
constexpr uint16_t kLookupGoOn = 0x4000;

struct HuffmanLookup {
    const uint16_t* entry;  // null for the tables without a tree
    int bits;
};

struct HuffmanLookupSet {
    uint16_t entries[17 << kLookupBitsMax];  // room for every tree at the widest index
    HuffmanLookup table[34];
};

// The length of the tree's longest code: the depth of its deepest leaf,
// found depth first (a branch or the end of the tree at 24 bits stops there).
int HuffmanLongestCode(const HuffmanTable& t) {
    struct Pending {
        uint32_t pos;
        int depth;
    };
    Pending stack[64];  // each step pops one and pushes two: depth + 2 at most
    int top = 0;
    int longest = 0;
    stack[top++] = {0, 0};
    while (top > 0) {
        const Pending n = stack[--top];
        if (n.pos >= t.cell_count) continue;
        if (t.tree[n.pos][0] == 0 || n.depth == 24) {
            longest = n.depth > longest ? n.depth : longest;
            continue;
        }
        for (uint32_t side = 0; side < 2; ++side)
            stack[top++] = {HuffmanStep(t.tree, t.cell_count, n.pos, side), n.depth + 1};
    }
    return longest > 0 ? longest : 1;
}

// Bit `at` (from the top) of a `bits`-wide index.
inline uint32_t HuffmanIndexBit(uint32_t index, int bits, int at) { return (index >> (bits - 1 - at)) & 1; }

uint16_t HuffmanLookupEntry(const HuffmanTable& t, uint32_t index, int bits) {
    int used = 0;
    uint32_t value = 0;
    const uint32_t pos = HuffmanWalkWindow(t.tree, t.cell_count, index << (32 - bits), 0, bits, &used, &value);
    if (pos < t.cell_count && t.tree[pos][0] != 0) return uint16_t(kLookupCode | kLookupGoOn | pos);
    const uint16_t code_only = uint16_t(kLookupCode | used << 8 | value);
    int at = used;
    if (t.table_number >= 32) {
        if (at + std::popcount(value) > bits) return code_only;
        uint32_t packed = 0;
        for (int k = 0; k < 4; ++k) {
            int32_t v = int32_t((value >> (3 - k)) & 1);
            if (v && HuffmanIndexBit(index, bits, at++)) v = -v;
            packed |= uint32_t(v & 3) << (2 * k);
        }
        return uint16_t(at << 10 | packed);
    }
    int32_t x = int32_t(value >> 4);
    int32_t y = int32_t(value & 15);
    const bool escape = t.linbits && (uint32_t(x) == t.xlen - 1 || uint32_t(y) == t.ylen - 1);
    if (escape || at + (x != 0) + (y != 0) > bits) return code_only;
    if (x && HuffmanIndexBit(index, bits, at++)) x = -x;
    if (y && HuffmanIndexBit(index, bits, at++)) y = -y;
    return uint16_t(at << 10 | (y & 31) << 5 | (x & 31));
}

// Table n's look-up, built when a granule first selects it: a short stream
// builds only the few tables it uses.
const HuffmanLookup& HuffmanLookupFor(uint32_t n) {
    static HuffmanLookupSet set;
    static bool built[34];
    static size_t next = 0;
    if (built[n]) return set.table[n];
    built[n] = true;
    const HuffmanTable& t = kHuffmanTables[n];
    set.table[n] = {nullptr, 0};
    if (t.cell_count == 0 || !t.tree) return set.table[n];
    // Tables 16..23 and 24..31 share their trees and their escape rule.
    for (uint32_t m = 0; m < 34; ++m) {
        const HuffmanTable& o = kHuffmanTables[m];
        if (m != n && built[m] && set.table[m].entry && o.tree == t.tree && (o.linbits != 0) == (t.linbits != 0) &&
            o.xlen == t.xlen && o.ylen == t.ylen) {
            set.table[n] = set.table[m];
            return set.table[n];
        }
    }
    // Room for the signs after the longest code (all four of a quadruple).
    const int wanted = HuffmanLongestCode(t) + (t.table_number >= 32 ? 4 : 2);
    const int bits = wanted < kLookupBitsMax ? wanted : kLookupBitsMax;
    uint16_t* entry = set.entries + next;
    next += size_t(1) << bits;
    for (uint32_t v = 0; v < (1u << bits); ++v) entry[v] = HuffmanLookupEntry(t, v, bits);
    set.table[n] = {entry, bits};
    return set.table[n];
}

using HuffmanBits = ReservoirLocalBits;

// The leaf value of an entry that is not complete; its code is taken.
inline uint32_t HuffmanLookupValue(HuffmanBits& b, const HuffmanTable& t, const HuffmanLookup& lookup, uint16_t e) {
    if (!(e & kLookupGoOn)) {
        b.Take((e >> 8) & 15);
        return e & 0xFF;
    }
    int used = lookup.bits;
    uint32_t value = 0;
    HuffmanWalkWindow(t.tree, t.cell_count, uint32_t(b.buffer >> 32) << lookup.bits, e & 0x1FF, 24, &used, &value);
    b.Take(used);
    return value;
}

// A sign bit follows every value but 0. The signs of a symbol are read at
// their places in the buffer (bit `at` from the top for this one) and taken
// together, without a branch: they are as good as random.
inline int32_t HuffmanSignAt(uint64_t bits, int& at, int32_t value) {
    const int has_sign = value != 0;
    const int32_t negative = -(int32_t((bits << at) >> 63) & has_sign);
    at += has_sign;
    return (value ^ negative) - negative;
}

// A field of `width` bits from bit `at` of an entry, as two's complement.
inline int32_t HuffmanEntryField(uint16_t e, int at, int width) {
    return int32_t(uint32_t(e) << (32 - at - width)) >> (32 - width);
}

// Pairs of lines from..to (even) with table t.
void HuffmanDecodePairs(HuffmanBits& b, const HuffmanTable& t, const HuffmanLookup& lookup, int32_t* lines,
                        int32_t from, int32_t to) {
    if (!lookup.entry) {
        for (int32_t i = from; i < to; ++i) lines[i] = 0;
        return;
    }
    const int linbits = int(t.linbits);
    const uint32_t x_escape = linbits ? t.xlen - 1 : 0x100;  // leaves hold at most 15
    const uint32_t y_escape = linbits ? t.ylen - 1 : 0x100;
    for (int32_t i = from; i < to; i += 2) {
        b.Refill();  // 19 code bits, two escapes of 13 and two signs fit in 56
        const uint16_t e = lookup.entry[b.Peek(lookup.bits)];
        if (!(e & kLookupCode)) {
            lines[i] = HuffmanEntryField(e, 0, 5);
            lines[i + 1] = HuffmanEntryField(e, 5, 5);
            b.Take(e >> 10);
            continue;
        }
        const uint32_t value = HuffmanLookupValue(b, t, lookup, e);
        int32_t x = int32_t(value >> 4);
        int32_t y = int32_t(value & 15);
        int at = 0;
        // Each escape comes before its value's sign.
        if (uint32_t(x) == x_escape) x += int32_t(b.Read(linbits));
        lines[i] = HuffmanSignAt(b.buffer, at, x);
        b.Take(at);
        at = 0;
        if (uint32_t(y) == y_escape) y += int32_t(b.Read(linbits));
        lines[i + 1] = HuffmanSignAt(b.buffer, at, y);
        b.Take(at);
    }
}

// The four values of a complete quadruple entry's low byte, so that a
// quadruple is one copy of 16 bytes.
struct HuffmanQuadValues {
    int32_t v[256][4];
};
constexpr HuffmanQuadValues kHuffmanQuadValues = [] {
    HuffmanQuadValues t{};
    for (uint32_t p = 0; p < 256; ++p)
        for (int k = 0; k < 4; ++k) t.v[p][k] = int32_t(((p >> (2 * k)) & 3) ^ 2) - 2;
    return t;
}();

// One quadruple with table t into q.
__attribute__((always_inline)) inline void HuffmanDecodeQuad(HuffmanBits& b, const HuffmanTable& t,
                                                             const HuffmanLookup& lookup, int32_t* q) {
    const uint16_t e = lookup.entry[b.Peek(lookup.bits)];
    if (!(e & kLookupCode)) {
        std::memcpy(q, kHuffmanQuadValues.v[e & 255], sizeof(int32_t) * 4);
        b.Take(e >> 10);
        return;
    }
    const uint32_t value = HuffmanLookupValue(b, t, lookup, e);
    int at = 0;
    for (int k = 0; k < 4; ++k) q[k] = HuffmanSignAt(b.buffer, at, int32_t((value >> (3 - k)) & 1));
    b.Take(at);
}

}  // namespace

HuffmanSymbol HuffmanDecodeSymbol(MainDataReservoir& r, const HuffmanTable& table) {
    return HuffmanDecodeFrom(r, table);
}

void L3HuffmanDecode(Layer3State& l3, const FrameHeader& h, int ch, int gr, int32_t part2_start) {
    if (l3.power_tables_pending) L3BuildPowerTables(l3);
    MainDataReservoir& r = l3.reservoir;
    const L3GranuleInfo& g = l3.side_info.granule[ch][gr];
    const ScaleFactorBandRow& bands = ScaleFactorBandTable[L3BandRow(h)];
    const int16_t* l = bands.l;
    int32_t* lines = l3.HuffmanLines;

    int32_t region1 = 576;
    int32_t region2 = 576;
    if (L3IsShortGranule(g)) {
        // Three short bands of three windows: 36 lines at every rate but
        // MPEG-2.5's 8 kHz, whose short bands are twice as wide.
        region1 = g.mixed_block_flag ? 36 : 3 * bands.s[3];
    } else {
        // Indexes past the 23 boundaries leave the later regions empty.
        const uint32_t r1 = g.region0_count + 1;
        const uint32_t r2 = g.region0_count + g.region1_count + 2;
        region1 = r1 <= 22 ? l[r1] : 576;
        region2 = r2 <= 22 ? l[r2] : 576;
    }

    // big_values beyond 288 would run past line 575.
    const int32_t big_end = 2 * int32_t(g.big_values < 288 ? g.big_values : 288);
    HuffmanBits b(r);
    // The region bounds only rise, and pairs never straddle them (even lines).
    const int32_t region_end[3] = {region1 < big_end ? region1 : big_end, region2 < big_end ? region2 : big_end,
                                   big_end};
    int32_t i = 0;
    for (int k = 0; k < 3; ++k) {
        if (i >= region_end[k]) continue;
        const uint32_t n = g.table_select[k] & 31;
        HuffmanDecodePairs(b, kHuffmanTables[n], HuffmanLookupFor(n), lines, i, region_end[k]);
        i = region_end[k];
    }

    const int32_t end = part2_start + int32_t(g.part2_3_length);
    const uint32_t quad_number = 32 + (g.count1table_select & 1);
    const HuffmanTable& quad = kHuffmanTables[quad_number];
    const HuffmanLookup& quad_lookup = HuffmanLookupFor(quad_number);
    const int32_t quad_bits = end - r.bit_count;  // count1 codes stop where part 3 does
    // A quadruple takes at most 10 bits (6 of code, 4 signs): a refill every
    // five. Lines up to 571 take the quadruple in place.
    while (b.taken < quad_bits && i < 572) {
        if (b.available < 10) b.Refill();
        HuffmanDecodeQuad(b, quad, quad_lookup, lines + i);
        i += 4;
    }
    if (b.taken < quad_bits && i < 576) {
        b.Refill();
        int32_t q[4];
        HuffmanDecodeQuad(b, quad, quad_lookup, q);
        for (int k = 0; k < 4 && i + k < 576; ++k) lines[i + k] = q[k];
        i += 4;
    }
    ReservoirSkipBitsFrom(r, b.taken);

    if (r.bit_count > end) {
        // The last codes ran past part 3: drop them and go back to its end.
        i = i >= 4 ? i - 4 : 0;
        ReservoirRewindBits(r, r.bit_count - end);
    } else if (r.bit_count < end) {
        ReservoirSkipBitsFrom(r, end - r.bit_count);  // stuffing
    }
    if (i < 576) std::memset(lines + i, 0, sizeof(int32_t) * size_t(576 - i));
}

}  // namespace qvr
