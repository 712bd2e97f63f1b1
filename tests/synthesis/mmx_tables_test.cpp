// SPDX-License-Identifier: MIT
// The constant tables of the 16-bit synthesis, recomputed from their rules and
// checked against the standard's window table.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>

#include "support/test_support.h"
#include "synthesis/synth_mmx.h"

namespace {

// Recomputes the cosine tables from their formulas and compares the window table with a short
// literal prefix and with the 512 coefficients read from a text file. The tests share no state and
// run no synthesis.
constexpr double kPi = 3.14159265358979;

// Drops the fraction toward zero: cos(3 pi / 4) gives -11585.24 and becomes -11585, where rounding
// down would give -11586.
int16_t Trunc16384(double c) { return int16_t(std::trunc(16384 * c)); }

TEST(MmxTables, MatrixingCosinesAreTruncatedCosines) {
    for (int q = 0; q < 8; ++q) {
        for (int j = 0; j < 8; ++j) {
            EXPECT_EQ(qvr::MmxCosA[q][j], Trunc16384(std::cos(q * (2 * j + 1) * kPi / 16))) << "a " << q << "," << j;
            EXPECT_EQ(qvr::MmxCosB[q][j], Trunc16384(std::cos((2 * q + 1) * (2 * j + 1) * kPi / 32)))
                << "b " << q << "," << j;
        }
    }
    for (int r = 0; r < 16; ++r)
        for (int j = 0; j < 16; ++j)
            EXPECT_EQ(qvr::MmxCosOdd[r][j], Trunc16384(std::cos((2 * r + 1) * (2 * j + 1) * kPi / 64)))
                << "c " << 2 * r + 1 << "," << j;
}

TEST(MmxTables, WindowBeginsAsItsLayoutSays) {
    const int16_t first[16] = {0, -7, 0, -8, 0, -9, 0, -10, 0, -10, 0, -11, 0, -12, -1, -13};
    for (int i = 0; i < 16; ++i) EXPECT_EQ(qvr::MmxWindow[i], first[i]) << "entry " << i;
}

// D16 = 16384 D rounded half away from zero, in the tap-pair layout.
TEST(MmxTables, WindowMatchesTheStandardsTable) {
    QVR_REQUIRE_SHARED();
    std::ifstream in(qvrtest::IsoTablePath("dewindow"));
    ASSERT_TRUE(in) << "dewindow missing";
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    int seen = 0;
    for (size_t at = text.find("D["); at != std::string::npos; at = text.find("D[", at + 2)) {
        int i = -1;
        double v = 0;
        ASSERT_EQ(std::sscanf(text.c_str() + at, "D[%d]=%lf", &i, &v), 2);
        ASSERT_TRUE(i >= 0 && i < 512);
        const long quarters = std::lround(v * 65536);  // 16384 D in quarters
        // Works on the magnitude so that ties move away from zero on both sides: -30 quarters, or
        // -7.5, gives (30 + 2) / 4 = 8 and then -8.
        const long d16 = (std::labs(quarters) + 2) / 4 * (quarters < 0 ? -1 : 1);
        const int k = i / 64, r = i % 64, m = r % 32;
        // Puts D[i] and D[i + 32] side by side as a pair. For i = 100, k = 1, r = 36 and m = 4, so
        // the entry is 64 + 0 + 8 + 1 = 73. The 512 indices map one to one onto entries 0 to 511.
        const int entry = 64 * k + 16 * (m / 8) + 2 * (m % 8) + (r >= 32 ? 1 : 0);
        EXPECT_EQ(qvr::MmxWindow[entry], d16) << "D[" << i << "] = " << v << " at entry " << entry;
        ++seen;
    }
    // Catches a file with missing coefficients, which the loop alone would pass over.
    EXPECT_EQ(seen, 512);
}

}  // namespace
