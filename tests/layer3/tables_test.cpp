// SPDX-License-Identifier: MIT
// The constant tables against the standard's tables in iso-tables, the
// Huffman trees as complete codes that decode every value they hold, and the
// tables of powers, windows and cosines against the maths library.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

#include "layer3/layer3_tables.h"
#include "layer3_test_util.h"
#include "support/global_stages.h"

namespace {

using namespace qvr;

// Holds the decoder's constant tables against two kinds of reference: text files found through
// IsoTablePath, and values computed by the maths library. Lines drops empty lines and # comments,
// and gives an empty list when a file cannot be opened, so the tests that loop over it count what
// they saw and check the count at the end. The Huffman trees are also run as codes: CodeOf finds
// the bits of a value, the reservoir carries them, and HuffmanDecodeSymbol has to return the same
// value.
std::vector<std::string> Lines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] != '#') out.push_back(line);
    return out;
}

TEST(Layer3Tables, ScaleFactorBandsMatchTheStandard) {
    QVR_REQUIRE_SHARED();
    int rows_seen = 0;
    for (const std::string& line : Lines(qvrtest::IsoTablePath("sfband.txt"))) {
        std::istringstream s(line);
        std::string word, kind;
        int row = 0, rate = 0;
        s >> word >> row >> rate >> kind;
        // Checked before row is used as an index, because it comes straight from the file.
        ASSERT_TRUE(row >= 0 && row < 6) << line;
        const bool is_long = kind == "long";
        // Boundaries, one more than the bands: 22 long and 13 short.
        const int n = is_long ? 23 : 14;
        for (int i = 0; i < n; ++i) {
            // No boundary is negative, so -1 left over from a line that ends early fails the
            // comparison.
            int v = -1;
            s >> v;
            const int ours = is_long ? ScaleFactorBandTable[row].l[i] : ScaleFactorBandTable[row].s[i];
            ASSERT_EQ(ours, v) << "row " << row << " (" << rate << " Hz) " << kind << " boundary " << i;
        }
        ++rows_seen;
    }
    // Six rows, each with a long and a short line.
    EXPECT_EQ(rows_seen, 12);
}

// The MPEG-2.5 rows, as band widths: 11.025 and 12 kHz share the 16 kHz
// bands; 8 kHz has bands of its own, short ones twice as wide in the low part.
TEST(Layer3Tables, Mpeg25BandsAreTheExtensionsWidths) {
    for (int row : {6, 7}) {
        for (int i = 0; i < 23; ++i)
            ASSERT_EQ(ScaleFactorBandTable[row].l[i], ScaleFactorBandTable[2].l[i]) << row << " long " << i;
        for (int i = 0; i < 14; ++i)
            ASSERT_EQ(ScaleFactorBandTable[row].s[i], ScaleFactorBandTable[2].s[i]) << row << " short " << i;
    }
    // The long widths add up to 576; the short ones to 192, which three windows make 576.
    const int long_widths[22] = {12, 12, 12, 12, 12, 12, 16, 20, 24, 28, 32, 40, 48, 56, 64, 76, 90, 2, 2, 2, 2, 2};
    const int short_widths[13] = {8, 8, 8, 12, 16, 20, 24, 28, 36, 2, 2, 2, 26};
    const ScaleFactorBandRow& r8 = ScaleFactorBandTable[8];
    // With the first boundary fixed at 0, the widths below determine each later one.
    ASSERT_EQ(r8.l[0], 0);
    ASSERT_EQ(r8.s[0], 0);
    for (int i = 0; i < 22; ++i) EXPECT_EQ(r8.l[i + 1] - r8.l[i], long_widths[i]) << "8 kHz long band " << i;
    for (int i = 0; i < 13; ++i) EXPECT_EQ(r8.s[i + 1] - r8.s[i], short_widths[i]) << "8 kHz short band " << i;
    // Rows by header: MPEG-2.5's sampling_frequency 0, 1, 2 are 11.025, 12 and 8 kHz.
    FrameHeader h{};
    h.mpeg25 = 1;
    // The reserved value 3 falls back to the first MPEG-2.5 row, 6, which keeps the index inside
    // the table.
    for (int sf = 0; sf < 4; ++sf) {
        h.sampling_frequency = sf;
        EXPECT_EQ(L3BandRow(h), 6 + (sf == 3 ? 0 : sf)) << "sampling_frequency " << sf;
    }
    // Without mpeg25 the row is sampling_frequency, plus 3 when ID is 1: 2, then 5.
    h.mpeg25 = 0;
    h.sampling_frequency = 2;
    EXPECT_EQ(L3BandRow(h), 2);
    h.ID = 1;
    EXPECT_EQ(L3BandRow(h), 5);
}

TEST(Layer3Tables, MiscTablesMatchTheStandard) {
    QVR_REQUIRE_SHARED();
    int seen = 0;
    for (const std::string& line : Lines(qvrtest::IsoTablePath("layer3_misc.txt"))) {
        std::istringstream s(line);
        std::string name;
        s >> name;
        if (name == "slen1" || name == "slen2") {
            for (int i = 0; i < 16; ++i) {
                int v = -1;
                s >> v;
                // The comparison serves as the index: 0 for slen1, 1 for slen2.
                ASSERT_EQ(L3Slen[name == "slen2"][i], v) << name << "[" << i << "]";
            }
            ++seen;
        } else if (name == "pretab") {
            for (int i = 0; i < 22; ++i) {
                int v = -1;
                s >> v;
                ASSERT_EQ(L3Pretab[i], float(v)) << "pretab[" << i << "]";
            }
            ++seen;
        } else if (name == "nr_of_sfb_block") {
            int row = 0;
            s >> row;
            ASSERT_TRUE(row >= 0 && row < 6);
            // The three kinds are taken by their order in the line; the label only appears in the
            // failure message.
            for (int kind = 0; kind < 3; ++kind) {
                std::string label;
                s >> label;
                for (int g = 0; g < 4; ++g) {
                    int v = -1;
                    s >> v;
                    ASSERT_EQ(NrOfSfbBlock[row][kind][g], v) << "nr_of_sfb_block " << row << " " << label << " " << g;
                }
            }
            ++seen;
        } else if (name == "alias_c") {
            for (int i = 0; i < 8; ++i) {
                double v = 0;
                s >> v;
                ASSERT_EQ(L3AliasC[i], float(v)) << "alias c[" << i << "]";
            }
            ++seen;
        }
    }
    // One line each for slen1, slen2, pretab and alias_c, and six for nr_of_sfb_block.
    EXPECT_EQ(seen, 10);
}

TEST(Layer3Tables, HuffmanTreesMatchTheStandardCellForCell) {
    QVR_REQUIRE_SHARED();
    std::ifstream in(qvrtest::IsoTablePath("huffdec"));
    ASSERT_TRUE(in) << "huffdec not readable";
    std::map<int, std::vector<int>> data;
    // Maps a table to the one whose tree it uses; a table without an entry uses its own.
    std::map<int, int> reference;
    // The lines after a .table line belong to that table until the next one, so current carries
    // over from line to line.
    int current = -1, tables_seen = 0;
    for (std::string line; std::getline(in, line);) {
        std::istringstream s(line);
        std::string first;
        if (!(s >> first) || first[0] == '#') continue;
        if (first == ".table") {
            int n, len, xlen, ylen, linbits;
            s >> n >> len >> xlen >> ylen >> linbits;
            ASSERT_TRUE(n >= 0 && n < 34);
            const HuffmanTable& t = kHuffmanTables[n];
            EXPECT_EQ(t.table_number, n);
            EXPECT_EQ(t.cell_count, uint32_t(len)) << "table " << n;
            EXPECT_EQ(t.xlen, uint32_t(xlen)) << "table " << n;
            EXPECT_EQ(t.ylen, uint32_t(ylen)) << "table " << n;
            EXPECT_EQ(t.linbits, uint32_t(linbits)) << "table " << n;
            current = n;
            data[n];
            ++tables_seen;
        } else if (first == ".reference") {
            s >> reference[current];
        } else if (first[0] != '.') {
            std::istringstream all(line);
            // Each cell takes two hexadecimal numbers, side 0 before side 1, so cell c starts at
            // index 2 * c.
            for (std::string hex; all >> hex;) data[current].push_back(std::stoi(hex, nullptr, 16));
        }
    }
    EXPECT_EQ(tables_seen, 34);
    for (int n = 0; n < 34; ++n) {
        const HuffmanTable& t = kHuffmanTables[n];
        const int source = reference.count(n) ? reference[n] : n;
        const std::vector<int>& cells = data[source];
        if (t.cell_count == 0) {
            // A table without cells must have a null tree, and there is nothing further to
            // compare.
            EXPECT_EQ(t.tree, nullptr) << "table " << n;
            continue;
        }
        // This must stop the test on a mismatch, since the loop below indexes cells by cell_count.
        ASSERT_EQ(cells.size(), 2 * t.cell_count) << "table " << n;
        // Pointers are compared, so a table that names a reference has to use the very same array;
        // an equal copy would fail.
        EXPECT_EQ(t.tree, kHuffmanTables[source].tree) << "table " << n << " shares the tree of " << source;
        for (uint32_t c = 0; c < t.cell_count; ++c)
            for (int side = 0; side < 2; ++side)
                ASSERT_EQ(t.tree[c][side], cells[2 * c + side]) << "table " << n << " cell " << c << " byte " << side;
    }
}

// Every tree is a complete prefix code over all its values, no code is
// longer than 19 bits, and each code decodes to its value.
TEST(Layer3Tables, HuffmanTreesAreCompleteCodes) {
    // One table for each distinct tree: 17 to 23 share the tree of 16, and 25 to 31 that of 24.
    for (int n : {1, 2, 3, 5, 6, 7, 8, 9, 10, 11, 12, 13, 15, 16, 24, 32, 33}) {
        const HuffmanTable& t = kHuffmanTables[n];
        const bool quad = n >= 32;
        // A quadruple's value is a single number 0..15, one bit each for v, w, x and y, so x runs
        // once and y counts through it.
        const int xs = quad ? 1 : int(t.xlen), ys = int(t.ylen);
        // Sums 2^-length over the codes. Lengths 1, 2 and 2 give 0.5 + 0.25 + 0.25 = 1; less than
        // 1 would mean bit patterns that lead to no value. Powers of two this large add without
        // rounding in a double.
        double kraft = 0;
        for (int x = 0; x < xs; ++x) {
            for (int y = 0; y < ys; ++y) {
                const uint32_t value = uint32_t(x * 16 + y);
                const std::string code = l3test::CodeOf(t, value);
                ASSERT_FALSE(code.empty()) << "table " << n << " has no code for " << value;
                ASSERT_LE(code.size(), 19u) << "table " << n << " value " << value;
                kraft += std::ldexp(1.0, -int(code.size()));
                qvrtest::BitWriter w;
                l3test::PutCode(w, code);
                // The zero bytes behind the code serve as sign bits and escapes, so values stay
                // positive and an escaped 15 stays 15.
                l3test::LoadReservoir(l3test::Padded(w));
                const HuffmanSymbol s = HuffmanDecodeSymbol(t);
                if (quad) {
                    EXPECT_EQ(s.v * 8 + s.w * 4 + s.x * 2 + s.y, int(value)) << "table " << n;
                } else {
                    ASSERT_EQ(s.x, x) << "table " << n << " code " << code;
                    ASSERT_EQ(s.y, y) << "table " << n << " code " << code;
                }
                // Signs are 0 bits here, escapes of 0: count the bits they take.
                const int signs = quad ? __builtin_popcount(value) : (x != 0) + (y != 0);
                // Only tables with linbits carry escapes: with n linbits the pair (15, 15) takes
                // 2n bits besides its two signs.
                const int escapes = t.linbits ? int(t.linbits) * ((x == 15) + (y == 15)) : 0;
                // The right value is not enough: a wrong count would leave the reader off the
                // start of the next symbol.
                ASSERT_EQ(ReservoirBitCount(), int(code.size()) + signs + escapes)
                    << "table " << n << " value " << value;
            }
        }
        EXPECT_DOUBLE_EQ(kraft, 1.0) << "table " << n << " is not a complete code";
    }
}

// The bits of float(x), as a decoder computing x in double would store them.
uint32_t Bits(double x) { return std::bit_cast<uint32_t>(float(x)); }
// Takes the stored float as it is, while the double overload rounds first. Comparing bits also
// tells -0 from 0.
uint32_t Bits(float x) { return std::bit_cast<uint32_t>(x); }

// The decoder's pi is short by 3e-15, so cos(pi/2) and cos(3 pi/2) come out
// near 1e-15, where C libraries differ in the low bits (the table holds
// glibc's). Such a term weighs nothing in the output.
::testing::AssertionResult SameFloat(float table, double x) {
    if (Bits(table) == Bits(x)) return ::testing::AssertionSuccess();
    // The tolerance applies only where the expected value is itself next to zero; any other entry
    // has to match bit for bit.
    if (std::fabs(x) < 1e-12 && std::fabs(double(table) - x) < 1e-17) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << table << " (bits " << Bits(table) << ") against " << float(x) << " (bits "
                                         << Bits(x) << ")";
}

TEST(Layer3MathTables, PowersAreTheRoundedPowsBitForBit) {
    int wrong = 0;
    for (int m = 0; m < kL3Pow43Magnitudes; ++m)
        if (Bits(L3Pow43Magnitudes[m]) != Bits(std::pow(double(m), 4.0 / 3.0))) ++wrong;
    EXPECT_EQ(wrong, 0) << "of " << kL3Pow43Magnitudes << " 4/3 powers";
    // Index k + 100 runs over 0..200, from 2^-25 to 2^25. The exponent is built from whole
    // hundredths, for k = 1 as 25 * 0.01.
    for (int k = -100; k <= 100; ++k)
        EXPECT_EQ(Bits(L3Pow2Quarters[k + 100]), Bits(std::pow(2.0, (25 * k) * 0.01))) << "2^(" << k << "/4)";
}

TEST(Layer3MathTables, WindowsAndCosinesAreTheRoundedSinesAndCosines) {
    // Has to stay this short: more digits of pi would change the tiny cosines near zero.
    const double pi = 3.14159265358979;
    for (int i = 0; i < 36; ++i) {
        // One entry per block type, 0 to 3. Types 1 and 3 mirror each other: a long slope, six
        // ones, a short slope and six zeros, or the reverse. Type 2 uses only the first 12 lines.
        const double w[4] = {
            std::sin(pi / 36 * (i + 0.5)),
            i < 18   ? std::sin(pi / 36 * (i + 0.5))
            : i < 24 ? 1.0
            : i < 30 ? std::sin(pi / 12 * (i - 17.5))
                     : 0.0,
            i < 12 ? std::sin(pi / 12 * (i + 0.5)) : 0.0,
            i < 6    ? 0.0
            : i < 12 ? std::sin(pi / 12 * (i - 5.5))
            : i < 18 ? 1.0
                     : std::sin(pi / 36 * (i + 0.5)),
        };
        for (int bt = 0; bt < 4; ++bt)
            EXPECT_TRUE(SameFloat(L3ImdctWindowTable[bt][i], w[bt])) << "block type " << bt << " line " << i;
    }
    for (int p = 0; p < 12; ++p)
        for (int m = 0; m < 6; ++m)
            EXPECT_TRUE(SameFloat(L3ImdctCosShortTable[p][m], std::cos(pi / 24 * (2 * p + 7) * (2 * m + 1))))
                << p << ", " << m;
    // 144 steps of pi / 72 make one full turn, so the table holds a whole period of the cosine.
    for (int k = 0; k < 144; ++k) EXPECT_TRUE(SameFloat(L3ImdctCosBase[k], std::cos(k * pi / 72))) << k;
}

}  // namespace
