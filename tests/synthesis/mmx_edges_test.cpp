// SPDX-License-Identifier: MIT
// The fixed points of the 16-bit synthesis: ring positions, conversion,
// window-sum rounding and the output layouts, for every form.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "mmx_helpers.h"

namespace {

using mmxtest::Rng;
using qvr::Decoder;

// D16[i] of the window, undoing the interleaved layout.
int WindowTap(int i) {
    const int k = i / 64, r = i % 64;
    const int m = r % 32;
    return qvr::MmxWindow[64 * k + 16 * (m / 8) + 2 * (m % 8) + (r >= 32 ? 1 : 0)];
}

// Where tap i of the window reads the ring, relative to the newest slot.
int TapRingOffset(int i) {
    const int k = i / 64, r = i % 64;
    return r < 32 ? 128 * k + r : 128 * k + 96 + (r - 32);
}

// Writes value at the ring position of tap i for the first block after a
// restart (slot 0), so that output i % 32 of that block has the window sum
// WindowTap(i) * value.
void PlantTap(int ch, int tap, int16_t value) { Decoder.synth.mmx.MmxRing[ch][TapRingOffset(tap)] = value; }

class MmxEdges : public mmxtest::MmxFixture, public ::testing::WithParamInterface<const qvr::MmxForm*> {
protected:
    const qvr::MmxForm& Form() const { return *GetParam(); }
};

INSTANTIATE_TEST_SUITE_P(Forms, MmxEdges, ::testing::ValuesIn(mmxtest::Forms()),
                         [](const auto& info) { return std::string(info.param->name); });

TEST_P(MmxEdges, RingSlotsMoveDownBy64AndRestart) {
    struct Case {
        int call;
        int32_t slot;
    };
    const Case cases[] = {{1, 0}, {2, 960}, {16, 64}, {17, 0}};
    // Block n carries only subband 0 at n / 64, so V[48] of its vector is -256 n.
    auto block_of = [](int n) {
        std::vector<float> b(32, 0.0f);
        b[0] = float(n) / 64.0f;
        return b;
    };
    int16_t out[32];
    for (int n = 1; n <= 17; ++n) {
        mmxtest::Call(Form(), 0, block_of(n).data(), 0, out);
        for (const Case& c : cases) {
            if (c.call != n) continue;
            EXPECT_EQ(Decoder.synth.mmx.MmxRingIndex[0], c.slot) << "call " << n;
            EXPECT_EQ(Decoder.synth.mmx.MmxRing[0][c.slot + 48], -256 * n) << "call " << n;
        }
    }
    // The oldest kept vectors are those of calls 2 and 16.
    EXPECT_EQ(Decoder.synth.mmx.MmxRing[0][960 + 48], -256 * 2);
    EXPECT_EQ(Decoder.synth.mmx.MmxRing[0][64 + 48], -256 * 16);
    EXPECT_EQ(Decoder.synth.mmx.MmxRingIndex[1], 64) << "the other channel's ring moved";

    // A pending restart takes both channels back to slot 0 on their next block.
    mmxtest::Call(Form(), 0, block_of(1).data(), 1, out);
    EXPECT_EQ(Decoder.synth.mmx.MmxRingIndex[1], 0);
    Decoder.synth.SynthResetPending = 1;
    mmxtest::Call(Form(), 0, block_of(3).data(), 1, out);
    EXPECT_EQ(Decoder.synth.SynthResetPending, 0);
    EXPECT_EQ(Decoder.synth.mmx.MmxRingIndex[1], 0);
    EXPECT_EQ(Decoder.synth.mmx.MmxRingIndex[0], 64);
    EXPECT_EQ(Decoder.synth.flt.parity[0], 1) << "the restart must reach the float form's positions too";
    EXPECT_EQ(Decoder.synth.flt.slot[1], 15);
}

TEST_P(MmxEdges, ConversionRoundsToEvenAndSaturates) {
    struct Case {
        float value;
        int16_t x;
    };
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {1.5f, 24576},
        {1.0f, 16384},
        {-1.0f, -16384},
        {2.0f, 32767},
        {3.0f, 32767},
        {-2.0f, -32768},
        {-2.5f, -32768},
        {0.5f / 16384, 0},
        {1.5f / 16384, 2},
        {2.5f / 16384, 2},
        {-2.5f / 16384, -2},
        {-0.5f / 16384, 0},
        {32766.5f / 16384, 32766},
        {32767.5f / 16384, 32767},
        {-32768.5f / 16384, -32768},
        {inf, 32767},
        {-inf, -32768},
        {std::nanf(""), 0},
        {1e30f, 32767},
        {-1e30f, -32768},
        {1e-40f, 0},
    };
    for (const Case& c : cases) {
        float block[32];
        int16_t x[32];
        for (float& b : block) b = c.value;
        Form().convert(block, x);
        for (int i = 0; i < 32; ++i) ASSERT_EQ(x[i], c.x) << "value " << c.value << " at " << i;
    }
}

TEST_P(MmxEdges, WindowSumsRoundAsDefined) {
    ASSERT_EQ(WindowTap(86), -1);
    ASSERT_EQ(WindowTap(256), 18760);
    struct Case {
        int tap;
        int32_t sum;
        int16_t sample;
    };
    const Case cases[] = {
        {86, -1, 1},
        {86, -8191, 1},
        {86, -8192, 0},
        {86, -16383, 0},
        {86, -16384, -1},
        {86, -24576, -2},
        {86, 0, 0},
        {86, 8191, 0},
        {86, 8192, 1},
        {86, 24576, 3},
        {256, 18760 * 32767, 32767},
        {256, 18760 * -32768, -32768},
    };
    for (const Case& c : cases) {
        mmxtest::Restart();
        PlantTap(0, c.tap, int16_t(c.sum / WindowTap(c.tap)));
        const float zeros[32] = {};
        int16_t out[32];
        mmxtest::Call(Form(), 0, zeros, 0, out);
        EXPECT_EQ(out[c.tap % 32], c.sample) << "window sum " << c.sum;
    }
}

TEST_P(MmxEdges, MixesHalveEachChannelBeforeAdding) {
    // Taps with D16 = -1 (output 22) and +1 (output 17, odd, kept at half rate).
    ASSERT_EQ(WindowTap(86), -1);
    ASSERT_EQ(WindowTap(497), 1);
    struct Case {
        int first, second;  // 0/3 or 4/7
        int16_t left, right, mixed;
    };
    const Case cases[] = {
        {0, 3, -1, -1, -2}, {0, 3, 1, 1, 0}, {0, 3, -2, 3, 0}, {0, 3, 3, 2, 2},
        {4, 7, -1, -1, -2}, {4, 7, 1, 1, 0}, {4, 7, -2, 3, 0}, {4, 7, 3, 2, 2},
    };
    // The window sum that yields sample s.
    auto sum_for = [](int16_t s) { return s >= 0 ? 8192 * s : 8192 * (s - 1); };
    for (const Case& c : cases) {
        const int tap = c.first == 0 ? 86 : 497;
        const int at = c.first == 0 ? tap % 32 : (tap % 32) / 2;
        mmxtest::Restart();
        PlantTap(0, tap, int16_t(sum_for(c.left) / WindowTap(tap)));
        PlantTap(1, tap, int16_t(sum_for(c.right) / WindowTap(tap)));
        const float zeros[32] = {};
        int16_t out[32];
        mmxtest::Call(Form(), c.first, zeros, 0, out);
        ASSERT_EQ(out[at], c.left) << "mode " << c.first;
        mmxtest::Call(Form(), c.second, zeros, 1, out);
        EXPECT_EQ(out[at], c.mixed) << "modes " << c.first << "/" << c.second << ", " << c.left << " and " << c.right;
    }
}

// The paired layouts against what the channels give alone in mode 0.
TEST_P(MmxEdges, PairedModesEqualTheChannelsAlone) {
    struct Case {
        const char* name;
        int first, second;
        int samples;  // written per block
    };
    const Case cases[] = {
        {"mono 0", 0, -1, 32},      {"stereo 1/2", 1, 2, 64},      {"mix 0/3", 0, 3, 32},
        {"half mono 4", 4, -1, 16}, {"half stereo 5/6", 5, 6, 32}, {"half mix 4/7", 4, 7, 16},
    };
    constexpr int kBlocks = 200;
    Rng rng(3);
    std::vector<float> left(32 * kBlocks), right(32 * kBlocks);
    for (float& v : left) v = rng.Uniform(-0.8f, 0.8f);
    for (float& v : right) v = rng.Uniform(-0.8f, 0.8f);

    // Reference: each channel alone in mode 0, on its own ring.
    mmxtest::Restart();
    std::vector<int16_t> l(32 * kBlocks), r(32 * kBlocks);
    for (int n = 0; n < kBlocks; ++n) {
        mmxtest::Call(Form(), 0, &left[32 * n], 0, &l[32 * n]);
        mmxtest::Call(Form(), 0, &right[32 * n], 1, &r[32 * n]);
    }
    for (const Case& c : cases) {
        mmxtest::Restart();
        for (int n = 0; n < kBlocks; ++n) {
            int16_t out[64];
            std::memset(out, 0x5A, sizeof out);
            mmxtest::Call(Form(), c.first, &left[32 * n], 0, out);
            if (c.second >= 0) mmxtest::Call(Form(), c.second, &right[32 * n], 1, out);
            for (int t = 0; t < c.samples; ++t) {
                const int16_t* lb = &l[32 * n];
                const int16_t* rb = &r[32 * n];
                int16_t want = 0;
                if (c.first == 0) want = c.second == 3 ? int16_t((lb[t] >> 1) + (rb[t] >> 1)) : lb[t];
                if (c.first == 1) want = (t & 1) ? rb[t / 2] : lb[t / 2];
                if (c.first == 4) {
                    want = c.second == 7 ? int16_t((lb[2 * t + 1] >> 1) + (rb[2 * t + 1] >> 1)) : lb[2 * t + 1];
                }
                if (c.first == 5) want = (t & 1) ? rb[t / 2 * 2 + 1] : lb[t / 2 * 2 + 1];
                ASSERT_EQ(out[t], want) << c.name << ", block " << n << ", sample " << t;
            }
        }
    }
}

TEST_P(MmxEdges, ModesLeaveTheOtherBytesAlone) {
    struct Case {
        int mode;
        std::vector<std::pair<int, int>> untouched;  // byte ranges [from, to)
    };
    const Case cases[] = {
        {0, {{64, 128}}}, {1, {{8, 16}, {24, 32}, {40, 48}, {56, 64}, {72, 80}, {88, 96}, {104, 112}, {120, 128}}},
        {2, {}},          {3, {{64, 128}}},
        {4, {{32, 128}}}, {5, {{8, 16}, {24, 32}, {40, 48}, {56, 128}}},
        {6, {{64, 128}}}, {7, {{32, 128}}},
        {8, {{0, 128}}},  {-1, {{0, 128}}},
    };
    Rng rng(5);
    int16_t first[32];
    const float zeros[32] = {};
    mmxtest::Call(Form(), 0, zeros, 0, first);  // takes the pending restart
    for (const Case& c : cases) {
        float block[32];
        for (float& v : block) v = rng.Uniform(-1, 1);
        uint8_t area[128];
        std::memset(area, 0xA5, sizeof area);
        const int32_t before = Decoder.synth.mmx.MmxRingIndex[0];
        mmxtest::Call(Form(), c.mode, block, 0, area);
        EXPECT_EQ(Decoder.synth.mmx.MmxRingIndex[0], (before + 1024 - 64) % 1024) << "mode " << c.mode;
        for (auto [from, to] : c.untouched)
            for (int b = from; b < to; ++b) ASSERT_EQ(area[b], 0xA5) << "mode " << c.mode << " wrote byte " << b;
    }
}

}  // namespace

// Half rate runs on rings of its own and full rate catches up from the inputs
// kept meanwhile; whatever the mix of rates, restarts and clears, every
// sample must be the one the whole step gives on a single ring.
TEST_P(MmxEdges, RatesMixedInAnyOrderGiveTheSamplesOfTheWholeStep) {
    Rng rng(23);
    int16_t ring[2][1024] = {};
    int32_t index[2] = {64, 64};
    bool restart = true;
    bool half = false;
    for (int n = 0; n < 4000; ++n) {
        // Runs of one rate, of 1 to 40 blocks; now and then a restart or a clear.
        if (rng.Next() % 20 == 0) half = !half;
        if (rng.Next() % 500 == 0) {
            mmxtest::Restart();
            std::memset(ring, 0, sizeof ring);
            restart = true;
        } else if (rng.Next() % 300 == 0) {
            Decoder.synth.SynthResetPending = 1;
            restart = true;
        }
        const int ch = int(rng.Next() % 3 == 0);
        float block[32];
        for (float& v : block) v = rng.Uniform(-1.2f, 1.2f);

        int16_t x[32], whole[32];
        qvr::MmxFormScalar.convert(block, x);
        if (restart) index[0] = index[1] = 64;
        restart = false;
        index[ch] = (index[ch] - 64) & 960;
        qvr::MmxFormScalar.synth(x, ring[ch], index[ch], whole);

        int16_t out[32];
        mmxtest::Call(Form(), half ? 4 : 0, block, ch, out);
        for (int i = 0; i < (half ? 16 : 32); ++i)
            ASSERT_EQ(out[i], whole[half ? 2 * i + 1 : i])
                << "block " << n << (half ? ", half rate" : ", full rate") << ", channel " << ch << ", sample " << i;
    }
}

namespace {

// The vector of a block as the rules define it: the butterflies saturate to
// 16 bits, the sums are exact, and y saturates to 16 bits.
void ExactVector(const int16_t* x, int16_t* v) {
    auto sat = [](int64_t a) { return int16_t(a < -32768 ? -32768 : a > 32767 ? 32767 : a); };
    int16_t s[16], w[16], e[8], f[8];
    for (int i = 0; i < 16; ++i) s[i] = sat(int32_t(x[i]) + x[31 - i]);
    for (int i = 0; i < 8; ++i) w[i] = sat(int32_t(x[31 - i]) - x[i]);
    for (int i = 8; i < 16; ++i) w[i] = sat(int32_t(x[i]) - x[31 - i]);
    for (int i = 0; i < 8; ++i) {
        e[i] = sat(int32_t(s[i]) + s[15 - i]);
        f[i] = sat(int32_t(s[i]) - s[15 - i]);
    }
    int16_t y[32];
    for (int q = 0; q < 8; ++q) {
        int64_t a = 0, b = 0;
        for (int j = 0; j < 8; ++j) {
            a += int64_t(qvr::MmxCosA[q][j]) * e[j];
            b += int64_t(qvr::MmxCosB[q][j]) * f[j];
        }
        y[4 * q] = sat(-a >> 14);
        y[4 * q + 2] = sat(-b >> 14);
    }
    for (int r = 0; r < 16; ++r) {
        int64_t c = 0;
        for (int j = 0; j < 8; ++j) c += int64_t(qvr::MmxCosOdd[r][j]) * w[j];
        for (int j = 8; j < 16; ++j) c -= int64_t(qvr::MmxCosOdd[r][j]) * w[j];
        y[2 * r + 1] = sat(c >> 14);
    }
    for (int i = 0; i < 16; ++i) v[i] = sat(-int32_t(y[16 + i]));
    v[16] = 0;
    for (int i = 17; i < 48; ++i) v[i] = y[48 - i];
    v[48] = y[0];
    for (int i = 49; i < 64; ++i) v[i] = y[i - 48];
}

}  // namespace

// Near full scale in many subbands at once a matrixing sum passes the 32-bit
// range: its output saturates (full scale of the right sign), it does not wrap.
TEST_P(MmxEdges, MatrixingSumsPastThirtyTwoBitsSaturate) {
    struct Block {
        const char* name;
        int16_t x[32];
    };
    std::vector<Block> blocks;
    Block all{"every subband at +1.0", {}};
    for (int16_t& v : all.x) v = 16384;
    blocks.push_back(all);
    Block full{"every subband at -2.0", {}};
    for (int16_t& v : full.x) v = -32768;
    blocks.push_back(full);
    for (int r : {0, 5, 15}) {  // the odd sum r at its largest: each term of its sign
        Block odd{"the signs of odd sum", {}};
        for (int j = 0; j < 16; ++j) {
            const int sign = (qvr::MmxCosOdd[r][j] < 0) != (j >= 8) ? -1 : 1;
            odd.x[31 - j] = int16_t(sign * 16384);
            odd.x[j] = int16_t(-sign * 16384);
        }
        blocks.push_back(odd);
    }
    for (const Block& b : blocks) {
        int16_t want[64];
        ExactVector(b.x, want);
        alignas(32) int16_t ring[1024] = {};
        Form().matrix(b.x, ring, 64);
        for (int i = 0; i < 64; ++i) ASSERT_EQ(ring[64 + i], want[i]) << b.name << ": V[" << i << "], matrix step";
        alignas(32) int16_t ring2[1024] = {};
        alignas(32) int16_t pcm[32];
        Form().synth(b.x, ring2, 128, pcm);
        for (int i = 0; i < 64; ++i) ASSERT_EQ(ring2[128 + i], want[i]) << b.name << ": V[" << i << "], synthesis";
        alignas(32) qvr::MmxHalfRing half = {};
        alignas(32) int16_t odd[16];
        Form().synth_half(b.x, half, 3, odd);
        for (int i = 0; i < 16; ++i) {
            ASSERT_EQ(half[3][2 * i], want[2 * i + 1]) << b.name << ": V[" << 2 * i + 1 << "], half rate";
            ASSERT_EQ(half[2][2 * i + 1], want[2 * i + 33]) << b.name << ": V[" << 2 * i + 33 << "], half rate";
        }
    }
}
