// SPDX-License-Identifier: MIT
// The granule decoder's look-up tables against the tree walk: for every table,
// the same bits through L3HuffmanDecode and through a granule loop built on
// HuffmanDecodeSymbol must give the same 576 lines and the same end position.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "layer3/huffman.h"
#include "layer3/layer3_tables.h"
#include "layer3/reservoir.h"
#include "layer3/side_info.h"
#include "layer3_test_util.h"
#include "support/global_stages.h"

namespace {

using namespace qvr;

constexpr int32_t kRingBits = MainDataReservoir::kRingBytes * 8;
constexpr int32_t kGarbage = 0x5A5A5A5A;  // lines the decoder must overwrite

struct Outcome {
    int32_t lines[576];
    int32_t bit_count;
    int64_t position;  // absolute bit of the reader, whatever form its byte and bit take
};

int64_t ReaderPosition(const MainDataReservoir& r) { return int64_t(r.read_byte_index) * 8 + (8 - r.bits_left); }

// The granule loop symbol by symbol, with the decoder's bounds: big_values at
// most 288, quadruple values stored only below line 576.
void ReferenceDecode(const L3GranuleInfo& g, int32_t part2_start, Outcome& out) {
    const FrameHeader& h = Decoder.bits.header;
    const int16_t* l = ScaleFactorBandTable[L3BandRow(h)].l;
    int32_t region1 = 36, region2 = 576;
    if (!L3IsShortGranule(g)) {
        const uint32_t r1 = g.region0_count + 1, r2 = g.region0_count + g.region1_count + 2;
        region1 = r1 <= 22 ? l[r1] : 576;
        region2 = r2 <= 22 ? l[r2] : 576;
    }
    const int32_t big_end = 2 * int32_t(g.big_values < 288 ? g.big_values : 288);
    int32_t i = 0;
    for (; i < big_end; i += 2) {
        const int k = i < region1 ? 0 : i < region2 ? 1 : 2;
        const HuffmanSymbol s = HuffmanDecodeSymbol(kHuffmanTables[g.table_select[k] & 31]);
        out.lines[i] = s.x;
        out.lines[i + 1] = s.y;
    }
    const int32_t end = part2_start + int32_t(g.part2_3_length);
    const HuffmanTable& quad = kHuffmanTables[32 + (g.count1table_select & 1)];
    while (ReservoirBitCount() < end && i < 576) {
        const HuffmanSymbol s = HuffmanDecodeSymbol(quad);
        const int32_t q[4] = {s.v, s.w, s.x, s.y};
        for (int k = 0; k < 4 && i + k < 576; ++k) out.lines[i + k] = q[k];
        i += 4;
    }
    if (ReservoirBitCount() > end) {
        i = i >= 4 ? i - 4 : 0;
        ReservoirRewindBits(ReservoirBitCount() - end);
    } else if (ReservoirBitCount() < end) {
        ReservoirSkipBits(end - ReservoirBitCount());
    }
    for (; i < 576; ++i) out.lines[i] = 0;
}

enum class Fill { Random, AllOnes, AllZeros, EncodedSymbols, LongestEscapes };

struct FillCase {
    const char* name;
    Fill fill;
    int seeds;  // per table
};

void PrintTo(const FillCase& c, std::ostream* os) { *os << c.name; }

// The largest magnitude a pair table codes, escapes included.
int MaxValue(const HuffmanTable& t) {
    if (t.cell_count == 0) return 0;
    return int(t.xlen) - 1 + (t.linbits ? (1 << t.linbits) - 1 : 0);
}

// One granule set up around `table` (a pair table in every region, or the
// count1 table) and bits for it in a full ring.
struct Granule {
    L3GranuleInfo g{};
    int32_t part2_start = 0;
    int32_t scale_bits = 0;
    std::vector<uint8_t> ring = std::vector<uint8_t>(MainDataReservoir::kRingBytes);
    std::string text;
};

Granule MakeGranule(Fill fill, int table, uint32_t seed) {
    std::mt19937 rng(seed * 7919u + uint32_t(table) * 104729u + uint32_t(fill));
    auto below = [&rng](uint32_t n) { return n ? uint32_t(rng() % n) : 0u; };
    Granule c;
    L3GranuleInfo& g = c.g;
    const bool quad_table = table >= 32;
    const int pair = quad_table ? int(below(32)) : table;
    g.table_select[0] = g.table_select[1] = g.table_select[2] = uint32_t(pair);
    if (fill == Fill::Random && seed % 2 == 1 && !quad_table) {
        g.table_select[1 + below(2)] = below(32);  // a second table in a later region
    }
    g.count1table_select = quad_table ? uint32_t(table - 32) : below(2);
    g.region0_count = below(16);
    g.region1_count = below(8);
    if (seed % 5 == 1) {
        g.window_switching_flag = 1;
        g.block_type = 2;
        g.mixed_block_flag = below(2);
    }
    g.big_values = quad_table && fill == Fill::EncodedSymbols ? 0 : below(seed % 6 == 2 ? 512 : 289);
    g.part2_3_length = seed % 3 == 0 ? 4095 : below(4096);
    c.scale_bits = int32_t(below(75));
    if (seed % 7 == 3) g.part2_3_length = uint32_t(c.scale_bits / 2);  // scale factors past part 3

    const uint8_t background = fill == Fill::AllOnes ? 0xFF : 0x00;
    for (uint8_t& b : c.ring) b = fill == Fill::AllOnes || fill == Fill::AllZeros ? background : uint8_t(rng());

    qvrtest::BitWriter w;
    if (fill == Fill::EncodedSymbols || fill == Fill::LongestEscapes) {
        // Regions are all the same table here, so the codes can be laid down in order.
        g.table_select[0] = g.table_select[1] = g.table_select[2] = uint32_t(pair);
        const HuffmanTable& t = kHuffmanTables[pair];
        const int max = MaxValue(t);
        if (t.cell_count != 0) {
            for (uint32_t i = 0; i < g.big_values && i < 288; ++i) {
                int x = max, y = max;
                if (fill == Fill::EncodedSymbols) {
                    x = int(below(uint32_t(2 * max + 1))) - max;
                    y = int(below(uint32_t(2 * max + 1))) - max;
                } else {
                    x = below(2) ? -x : x;
                    y = below(2) ? -y : y;
                }
                l3test::PutPair(w, pair, x, y);
            }
        }
        const int quads = int(below(146));
        for (int i = 0; i < quads; ++i) {
            int v[4];
            for (int& e : v) e = fill == Fill::LongestEscapes ? (below(2) ? -1 : 1) : int(below(3)) - 1;
            l3test::PutQuad(w, 32 + int(g.count1table_select), v[0], v[1], v[2], v[3]);
        }
        if (seed % 3 != 0) {
            const size_t total = size_t(c.scale_bits) + w.BitCount() + below(24);
            g.part2_3_length = uint32_t(total < 4095 ? total : 4095);
        }
    }

    // Part 3 straddles the ring's end in every fourth granule; elsewhere it starts anywhere.
    const int32_t span = c.scale_bits + int32_t(g.part2_3_length) + 1;
    c.part2_start =
        seed % 4 == 0 ? kRingBits - 1 - int32_t(below(uint32_t(span))) : int32_t(below(uint32_t(kRingBits)));
    const std::vector<uint8_t>& bytes = w.Bytes();
    for (size_t k = 0; k < w.BitCount(); ++k) {
        const uint32_t bit = (bytes[k / 8] >> (7 - k % 8)) & 1u;
        const uint32_t at = uint32_t(c.part2_start + c.scale_bits + int32_t(k)) % uint32_t(kRingBits);
        uint8_t& b = c.ring[at / 8];
        b = uint8_t((b & ~(0x80u >> (at % 8))) | (bit << (7 - at % 8)));
    }

    std::ostringstream s;
    s << "table " << table << " seed " << seed << " (table_select " << g.table_select[0] << "/" << g.table_select[1]
      << "/" << g.table_select[2] << ", count1 " << g.count1table_select << ", big_values " << g.big_values
      << ", region0/1 " << g.region0_count << "/" << g.region1_count << ", short " << L3IsShortGranule(g)
      << ", part2_3_length " << g.part2_3_length << ", scale bits " << c.scale_bits << ", part2_start " << c.part2_start
      << ")";
    c.text = s.str();
    return c;
}

// Loads the ring and puts the reader after the scale factors.
void Position(const Granule& c) {
    l3test::LoadReservoir(c.ring);
    ReservoirSkipBits(c.part2_start + c.scale_bits);
    Decoder.l3.side_info.granule[0][0] = c.g;
}

// Runs both decoders; a failure names the case and the first difference.
bool SameOutcome(const Granule& c) {
    static Outcome want, got;
    Position(c);
    std::fill(std::begin(want.lines), std::end(want.lines), kGarbage);
    ReferenceDecode(c.g, c.part2_start, want);
    want.bit_count = ReservoirBitCount();
    want.position = ReaderPosition(Decoder.l3.reservoir);

    Position(c);
    std::fill(std::begin(Decoder.l3.HuffmanLines), std::end(Decoder.l3.HuffmanLines), kGarbage);
    L3HuffmanDecode(0, 0, c.part2_start);
    std::memcpy(got.lines, Decoder.l3.HuffmanLines, sizeof got.lines);
    got.bit_count = ReservoirBitCount();
    got.position = ReaderPosition(Decoder.l3.reservoir);

    for (int i = 0; i < 576; ++i) {
        if (got.lines[i] != want.lines[i]) {
            ADD_FAILURE() << c.text << ": line " << i << " is " << got.lines[i] << ", the tree walk gives "
                          << want.lines[i];
            return false;
        }
    }
    if (got.bit_count != want.bit_count || got.position != want.position) {
        ADD_FAILURE() << c.text << ": ends at bit count " << got.bit_count << " (reader bit " << got.position
                      << "), the tree walk at " << want.bit_count << " (" << want.position << ")";
        return false;
    }
    return true;
}

class Layer3HuffmanLookup : public ::testing::TestWithParam<FillCase> {};

TEST_P(Layer3HuffmanLookup, MatchesTheTreeWalkForEveryTable) {
    const FillCase& fc = GetParam();
    for (int table = 0; table < 34; ++table) {
        if (fc.fill == Fill::LongestEscapes && table < 16) continue;
        for (int seed = 0; seed < fc.seeds; ++seed) {
            const int row = seed % 6;  // every band table in turn
            l3test::SetHeader(row >= 3 ? 1 : 0, row % 3);
            Decoder.l3.side_info = {};
            if (!SameOutcome(MakeGranule(fc.fill, table, uint32_t(seed)))) return;
        }
    }
}

const FillCase kFillCases[] = {
    {"RandomBits", Fill::Random, 40},
    {"AllOnes", Fill::AllOnes, 12},
    {"AllZeros", Fill::AllZeros, 12},
    {"EncodedSymbols", Fill::EncodedSymbols, 24},
    // Largest values: every escape field all ones (13 of them for tables 23 and 31).
    {"LongestEscapes", Fill::LongestEscapes, 12},
};

INSTANTIATE_TEST_SUITE_P(Fills, Layer3HuffmanLookup, ::testing::ValuesIn(kFillCases),
                         [](const ::testing::TestParamInfo<FillCase>& info) { return std::string(info.param.name); });

}  // namespace
