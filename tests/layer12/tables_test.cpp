// SPDX-License-Identifier: MIT
// The Layer I/II tables against the standard's tables and their rules.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "layer12/layer12_tables.h"
#include "layer12/layer2_tables.h"
#include "support/test_support.h"

namespace {

using namespace qvr;

// Each file starts with sblimit, followed by rows of six integers. The check runs both ways:
// listed entries must match, and entries not listed must be zero, so a stray extra entry in the
// table is found too.
TEST(Layer2AllocTables, MatchTheStandardsTablesEntryByEntry) {
    QVR_REQUIRE_SHARED();
    for (int t = 0; t < 5; ++t) {
        const std::string name = "alloc_" + std::to_string(t);
        std::ifstream in(qvrtest::IsoTablePath(name));
        ASSERT_TRUE(in) << name << " not readable";
        int sblimit = 0;
        in >> sblimit;
        const Layer2AllocTable& table = kLayer2AllocTables[t];
        EXPECT_EQ(table.sblimit, sblimit) << name;
        bool seen[32][16] = {};
        int sb, index, steps, bits, group, quant;
        int lines = 0;
        while (in >> sb >> index >> steps >> bits >> group >> quant) {
            ++lines;
            // Has to come before the row is used, since sb and index from the file address both
            // the table and the seen array.
            ASSERT_TRUE(sb >= 0 && sb < 32 && index >= 0 && index < 16) << name << " line " << lines;
            const AllocEntry& e = table.rows[sb][index];
            EXPECT_EQ(e.steps, steps) << name << " subband " << sb << " index " << index;
            EXPECT_EQ(e.bits, bits) << name << " subband " << sb << " index " << index;
            EXPECT_EQ(e.group, group) << name << " subband " << sb << " index " << index;
            EXPECT_EQ(e.quant, quant) << name << " subband " << sb << " index " << index;
            seen[sb][index] = true;
        }
        // The read loop also ends on text it cannot parse, so a file without a single usable row
        // must not count as a match.
        ASSERT_GT(lines, 0) << name;
        // What the file does not list is zero in the table.
        for (int s = 0; s < 32; ++s)
            for (int i = 0; i < 16; ++i)
                if (!seen[s][i]) {
                    const AllocEntry& e = table.rows[s][i];
                    EXPECT_TRUE(e.steps == 0 && e.bits == 0 && e.group == 0 && e.quant == 0)
                        << name << " subband " << s << " index " << i << " should be empty";
                }
    }
}

TEST(Layer12Tables, ScaleFactorsAreTwoToOneMinusIOverThree) {
    // Three steps halve the factor: index 3 gives 1.0 and index 6 gives 0.5. The power is worked
    // out in double and rounded once to float, and the table must equal that exactly.
    for (int i = 0; i < 63; ++i) EXPECT_EQ(kScaleFactors[i], float(std::pow(2.0, 1.0 - i / 3.0))) << "index " << i;
    EXPECT_EQ(kScaleFactors[0], 2.0f);
    EXPECT_EQ(kScaleFactors[3], 1.0f);
    EXPECT_FLOAT_EQ(kScaleFactors[1], 1.58740105196820f);  // Table 3-B.1
    // Index 63 is outside the formula, which would give 2^-20, about 9.5e-7. The table holds a far
    // smaller value that is still not zero.
    EXPECT_EQ(kScaleFactors[63], 1.0e-20f);
}

TEST(Layer12Tables, RequantisationConstantsFollowTable3B4) {
    // The divisor is the number of steps: a = 1 gives 2/3 and a = 3 gives 2/15.
    for (int a = 1; a < 16; ++a) EXPECT_EQ(kLayer1Requant[a], float(2.0 / ((1 << (a + 1)) - 1))) << "a " << a;
    const double c[17] = {4.0 / 3,       8.0 / 5,       8.0 / 7,         16.0 / 9,        16.0 / 15,      32.0 / 31,
                          64.0 / 63,     128.0 / 127,   256.0 / 255,     512.0 / 511,     1024.0 / 1023,  2048.0 / 2047,
                          4096.0 / 4095, 8192.0 / 8191, 16384.0 / 16383, 32768.0 / 32767, 65536.0 / 65535};
    // D is 0.5 for the grouped classes 0, 1 and 3. For the others it is 2^-(bits - 1), such as
    // 0.25 for the 3-bit codes of 7 steps.
    const double d[17] = {0.5,
                          0.5,
                          0.25,
                          0.5,
                          0.125,
                          0.0625,
                          0.03125,
                          0.015625,
                          0.0078125,
                          0.00390625,
                          0.001953125,
                          0.0009765625,
                          0.00048828125,
                          0.000244140625,
                          0.0001220703125,
                          0.00006103515625,
                          0.000030517578125};
    for (int q = 0; q < 17; ++q) {
        EXPECT_EQ(kLayer2C[q], float(c[q])) << "class " << q;
        // Each D is a power of two, so multiplying by it adds no rounding error and the product
        // can be compared exactly.
        EXPECT_EQ(kLayer2CD[q], float(c[q]) * float(d[q])) << "class " << q;
    }
    for (int nb = 1; nb <= 16; ++nb) EXPECT_EQ(kLayer2F[nb], float(std::ldexp(1.0, -(nb - 1)))) << "nb " << nb;
}

// Every code of every class requantises to the standard's C x (s''' + D),
// s''' being the code with its top bit inverted read as a two's-complement
// fraction; the textbook values of the small classes come out exactly.
TEST(Layer12Tables, Layer2RequantisationEqualsTheStandardsFormula) {
    const int steps[17] = {3, 5, 7, 9, 15, 31, 63, 127, 255, 511, 1023, 2047, 4095, 8191, 16383, 32767, 65535};
    for (int q = 0; q < 17; ++q) {
        // Counts up to the smallest width that holds all steps: 9 steps need 4 bits, even though
        // the stream packs them in groups.
        int bits = 0;
        while ((1 << bits) < steps[q]) ++bits;  // width of the ungrouped code
        for (int code = 0; code < steps[q]; ++code) {
            // For 15 steps, code 14 becomes 14 ^ 8 = 6, the fraction 6/8, and 16/15 * (0.75 +
            // 0.125) = 14/15. Code 0 becomes 8, read as -8, which gives -14/15.
            const int inverted = code ^ (1 << (bits - 1));
            const int signed_code = inverted >= (1 << (bits - 1)) ? inverted - (1 << bits) : inverted;
            const double fraction = double(signed_code) / double(1 << (bits - 1));
            const double d = q == 0 || q == 1 || q == 3 ? 0.5 : std::ldexp(1.0, -(bits - 1));
            const double expected = double(kLayer2C[q]) * (fraction + d);
            // The decoder's form of the formula: subtracting the offset replaces the bit inversion
            // and sign handling, and C x D is added as one constant. For class 4 and code 0 that
            // is -8 * 2/15 + 2/15 = -14/15.
            const float got = float(code - kLayer2Offset[q]) * kLayer2Factor[q] + kLayer2CD[q];
            EXPECT_NEAR(got, expected, 1e-6) << "class " << q << " code " << code;
        }
    }
    auto value = [](int q, int code) { return float(code - kLayer2Offset[q]) * kLayer2Factor[q] + kLayer2CD[q]; };
    EXPECT_FLOAT_EQ(value(0, 0), -2.0f / 3);
    EXPECT_FLOAT_EQ(value(0, 1), 0.0f);
    EXPECT_FLOAT_EQ(value(1, 0), -0.8f);
    EXPECT_FLOAT_EQ(value(1, 3), 0.4f);
    EXPECT_FLOAT_EQ(value(3, 8), 8.0f / 9);
    EXPECT_FLOAT_EQ(value(4, 0), -14.0f / 15);
    EXPECT_FLOAT_EQ(value(4, 14), 14.0f / 15);
    EXPECT_FLOAT_EQ(value(4, 15), 16.0f / 15);  // the forbidden all-ones code
}

TEST(Layer12Tables, DegroupingFollowsTheModuloRuleForEveryCodeword) {
    auto check = [](const auto& table, int n, const char* name) {
        for (size_t c = 0; c < table.size(); ++c) {
            // The first sample is the lowest digit in base n. The last modulo matters only for
            // codewords of n^3 and above: 31 / 9 = 3 would be out of range for 3 steps, and 3 % 3
            // brings it back to 0.
            const Layer2Triple want = {uint8_t(c % n), uint8_t(c / n % n), uint8_t(c / (n * n) % n)};
            EXPECT_EQ(table[c], want) << name << " codeword " << c;
        }
    };
    check(kLayer2Degroup3, 3, "3 steps");
    check(kLayer2Degroup5, 5, "5 steps");
    check(kLayer2Degroup9, 9, "9 steps");
    EXPECT_EQ(kLayer2Degroup3[31], (Layer2Triple{1, 1, 0}));
    EXPECT_EQ(kLayer2Degroup9[1023], (Layer2Triple{6, 5, 3}));
}

}  // namespace
