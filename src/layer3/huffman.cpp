// Layer III Huffman decoding: tree walk, escapes and signs, the big-values
// regions, the count1 quadruples and the end-of-part-3 bookkeeping.
#include "layer3/huffman.h"

#include <cstring>

#include "interface/decoder_state.h"
#include "layer3/layer3_tables.h"
#include "layer3/requantise.h"
#include "layer3/reservoir.h"

namespace qvr {
namespace {

// Walks the tree to a leaf and returns its value. The walk reads its bits
// from a window of the next 24 or more reservoir bits and then consumes as
// many as it used: the same bits and bookkeeping as reading one at a time.
// The trees are complete prefix codes of at most 19 bits; the walk still
// stops at the tree's end or the window's rather than leave either.
inline uint32_t HuffmanWalk(MainDataReservoir& r, const HuffmanTable& t) {
    const uint8_t(*tree)[2] = t.tree;
    const uint32_t count = t.cell_count;
    constexpr uint32_t kMask = uint32_t(MainDataReservoir::kRingBytes - 1);
    const uint32_t at = uint32_t(r.read_byte_index);
    const uint32_t bytes = uint32_t(r.ring[at & kMask]) << 24 | uint32_t(r.ring[(at + 1) & kMask]) << 16 |
                           uint32_t(r.ring[(at + 2) & kMask]) << 8 | uint32_t(r.ring[(at + 3) & kMask]);
    uint32_t window = bytes << (8 - r.bits_left);  // the unread bits of the current byte first
    int used = 0;
    uint32_t pos = 0;
    uint32_t value = 0;
    for (;;) {
        if (tree[pos][0] == 0) {
            value = tree[pos][1];
            break;
        }
        if (used == 24) break;
        const uint32_t side = window >> 31;
        window <<= 1;
        ++used;
        uint32_t d = tree[pos][side];
        while (d >= kHuffmanHop && pos + d < count) {
            pos += d;
            d = tree[pos][side];
        }
        pos += d;
        if (pos >= count) break;
    }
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

}  // namespace

HuffmanSymbol HuffmanDecodeSymbol(const HuffmanTable& table) {
    return HuffmanDecodeFrom(Decoder.l3.reservoir, table);
}

void L3HuffmanDecode(int ch, int gr, int32_t part2_start) {
    Layer3State& l3 = Decoder.l3;
    if (l3.power_tables_pending) L3BuildPowerTables();
    MainDataReservoir& r = l3.reservoir;
    const L3GranuleInfo& g = l3.side_info.granule[ch][gr];
    const FrameHeader& h = Decoder.bits.header;
    const int16_t* l = ScaleFactorBandTable[L3BandRow(h.ID, h.sampling_frequency)].l;
    int32_t* lines = l3.HuffmanLines;

    int32_t region1 = 576;
    int32_t region2 = 576;
    if (L3IsShortGranule(g)) {
        region1 = 36;
    } else {
        // Indexes past the 23 boundaries leave the later regions empty.
        const uint32_t r1 = g.region0_count + 1;
        const uint32_t r2 = g.region0_count + g.region1_count + 2;
        region1 = r1 <= 22 ? l[r1] : 576;
        region2 = r2 <= 22 ? l[r2] : 576;
    }

    // big_values beyond 288 would run past line 575.
    const int32_t big_end = 2 * int32_t(g.big_values < 288 ? g.big_values : 288);
    const HuffmanTable* tables[3] = {&kHuffmanTables[g.table_select[0] & 31], &kHuffmanTables[g.table_select[1] & 31],
                                     &kHuffmanTables[g.table_select[2] & 31]};
    int32_t i = 0;
    while (i < big_end) {
        const HuffmanTable& t = *tables[i < region1 ? 0 : i < region2 ? 1 : 2];
        const HuffmanSymbol s = HuffmanDecodeFrom(r, t);
        lines[i] = s.x;
        lines[i + 1] = s.y;
        i += 2;
    }

    const int32_t end = part2_start + int32_t(g.part2_3_length);
    const HuffmanTable& quad = kHuffmanTables[32 + (g.count1table_select & 1)];
    while (r.bit_count < end && i < 576) {
        const HuffmanSymbol s = HuffmanDecodeFrom(r, quad);
        const int32_t q[4] = {s.v, s.w, s.x, s.y};
        for (int k = 0; k < 4 && i + k < 576; ++k) lines[i + k] = q[k];
        i += 4;
    }

    if (r.bit_count > end) {
        // The last codes ran past part 3: drop them and go back to its end.
        i = i >= 4 ? i - 4 : 0;
        ReservoirRewindBits(r.bit_count - end);
    } else if (r.bit_count < end) {
        ReservoirSkipBitsFrom(r, end - r.bit_count);  // stuffing
    }
    if (i < 576) std::memset(lines + i, 0, sizeof(int32_t) * size_t(576 - i));
}

}  // namespace qvr
