// SPDX-License-Identifier: MIT
// Shared helpers of the test programs: where the shared data lives, external
// tools, files, PCM comparison, a bit writer for hand-made streams.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace qvrtest {

// 2^bits as an argument beyond 32 bits where intptr_t holds one; the largest
// intptr_t on a 32-bit build, where the entry points' arguments are 32-bit.
constexpr intptr_t WideArgument(int bits) { return intptr_t(std::min<int64_t>(int64_t(1) << bits, INTPTR_MAX)); }

// ../shared beside the checkout, or "" when absent.
std::string SharedDir();
std::string VectorPath(const std::string& name);  // SharedDir()/vectors/name
std::string IsoTablePath(const std::string& name);

// On PATH; always false on Windows, where the encoders and the shell are not
// at hand (tests that need them skip).
bool HaveTool(const std::string& name);
// Runs a shell command; returns its exit status (-1 if it could not run).
int Run(const std::string& command);
// A fresh directory for this test's files.
std::string TempDir();
// Removes dir and everything in it, then makes it again, empty.
void MakeFreshDir(const std::string& dir);
void RemoveDir(const std::string& dir);
int ProcessId();

std::vector<uint8_t> ReadFile(const std::string& path);
bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);
std::vector<int16_t> ReadPcm16(const std::string& path);  // raw little-endian

struct PcmDiff {
    double rms = 0;          // LSB
    int max = 0;             // LSB
    size_t samples = 0;      // compared
    size_t first_index = 0;  // first differing sample index in a, or samples
    long lag = 0;            // b is compared from index lag on (b[i + lag] ~ a[i])
};
// Compares a with b over min(len) samples at a fixed lag.
PcmDiff ComparePcm(const std::vector<int16_t>& a, const std::vector<int16_t>& b, long lag = 0, size_t count = 0);
// Finds the lag in [-max_lag, max_lag] (multiples of step, the channel count)
// that matches best and compares there.
PcmDiff ComparePcmAligned(const std::vector<int16_t>& a, const std::vector<int16_t>& b, long max_lag, int step);

// Builds bit streams most significant bit first.
class BitWriter {
public:
    void Put(uint32_t value, int bits);
    void AlignByte();
    void PutBytes(const std::vector<uint8_t>& bytes);
    size_t BitCount() const { return bits_; }
    const std::vector<uint8_t>& Bytes() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
    size_t bits_ = 0;
};

}  // namespace qvrtest

#define QVR_REQUIRE_SHARED()                                                                \
    do {                                                                                    \
        if (qvrtest::SharedDir().empty())                                                   \
            GTEST_SKIP() << "../shared (vectors and tables) not found beside the checkout"; \
    } while (0)

#define QVR_REQUIRE_TOOL(tool)                                                  \
    do {                                                                        \
        if (!qvrtest::HaveTool(tool)) GTEST_SKIP() << tool " is not installed"; \
    } while (0)
