// SPDX-License-Identifier: MIT
// The subband equalizer: its list of set subbands, what it does to blocks and
// to the 16-bit synthesis, and sets racing applies from another thread.
#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "mmx_helpers.h"

namespace {

using mmxtest::Rng;
using qvr::Decoder;

// Each test drives EqualizerSet, EqualizerGet and EqualizerApply on the equalizer state in the
// global decoder and then reads the stored gains, the list or the treated block. A set stores the
// 32 gains and a compact, ascending list of the subbands whose gain is not exactly 1.0; an apply
// multiplies the listed subbands of a block in place. Gains are mostly handled as raw bit
// patterns, so that NaN, -0.0 and values one bit off 1.0 stay distinct. Because the state outlives
// a test, gains are set anew, or put back to unity, before a result depends on them.
constexpr uint32_t kOne = 0x3F800000u;

// Reads the entries below EqualizerActiveCount and ignores what lies beyond, which may be left
// from a longer list. The stored order is kept, so a comparison with an expected vector also
// checks that the subbands ascend.
std::vector<int32_t> ActiveList() {
    const qvr::EqualizerState& eq = Decoder.synth.eq;
    std::vector<int32_t> list;
    for (int32_t k = 0; k < eq.EqualizerActiveCount.load(); ++k) list.push_back(eq.EqualizerActive[k].load());
    return list;
}

// The bits are copied as bytes, with no float conversion on the way, because loading a signalling
// NaN into a floating-point register can turn it into a quiet one.
void SetBits(const uint32_t* bits) {
    float gains[32];
    std::memcpy(gains, bits, sizeof gains);
    qvr::EqualizerSet(qvr::Decoder.synth.eq, gains);
}

class Equalizer : public mmxtest::MmxFixture {};

TEST_F(Equalizer, StartsAtUnityWithAnEmptyList) {
    const qvr::EqualizerState fresh;  // the state the library loads with
    for (int i = 0; i < 32; ++i) EXPECT_EQ(fresh.EqualizerGains[i].load(), kOne) << "subband " << i;
    EXPECT_EQ(fresh.EqualizerActiveCount.load(), 0);

    float got[32];
    qvr::EqualizerGet(qvr::Decoder.synth.eq, got);
    for (int i = 0; i < 32; ++i) EXPECT_EQ(std::bit_cast<uint32_t>(got[i]), kOne) << "subband " << i;
    Rng rng(1);
    float block[32], before[32];
    for (float& v : block) v = rng.Uniform(-2, 2);
    std::memcpy(before, block, sizeof block);
    // With an empty list the block must come back bit for bit, hence memcmp and not a float
    // comparison.
    qvr::EqualizerApply(qvr::Decoder.synth.eq, block);
    EXPECT_EQ(std::memcmp(block, before, sizeof block), 0);
}

TEST_F(Equalizer, ListsExactlyTheGainsThatAreNotOne) {
    struct Case {
        const char* name;
        std::vector<std::pair<int, uint32_t>> set;  // the others stay 1.0
        std::vector<int32_t> list;
    };
    std::vector<std::pair<int, uint32_t>> all_two;
    std::vector<int32_t> all;
    for (int i = 0; i < 32; ++i) {
        all_two.push_back({i, 0x40000000u});
        all.push_back(i);
    }
    // The test against 1.0 is exact: the nearest floats on either side, 0x3F7FFFFF and 0x3F800001,
    // are both listed, and so is NaN, which is unequal to everything. The zeros are given as 9,
    // then 3, but expected as 3, 9, because the list follows the subband number.
    const Case cases[] = {
        {"all unity", {}, {}},
        {"subband 5 at 0.5", {{5, 0x3F000000u}}, {5}},
        {"all at 2.0", all_two, all},
        {"+0.0 and -0.0", {{9, 0x00000000u}, {3, 0x80000000u}}, {3, 9}},
        {"one bit off 1.0", {{0, 0x3F7FFFFFu}, {31, 0x3F800001u}}, {0, 31}},
        {"NaN and -1.0", {{7, 0x7FC00000u}, {30, 0xBF800000u}}, {7, 30}},
    };
    Rng rng(2);
    for (const Case& c : cases) {
        uint32_t bits[32];
        for (uint32_t& b : bits) b = kOne;
        for (auto [i, b] : c.set) bits[i] = b;
        SetBits(bits);
        EXPECT_EQ(ActiveList(), c.list) << c.name;

        float block[32], want[32];
        // The expected block starts as a plain copy, so subbands outside the list must keep their
        // bits. Comparing bits also lets equal NaNs match and tells -0.0 from +0.0.
        for (int i = 0; i < 32; ++i) want[i] = block[i] = rng.Uniform(-1, 1);
        for (int32_t i : c.list) want[i] = block[i] * std::bit_cast<float>(bits[i]);
        qvr::EqualizerApply(qvr::Decoder.synth.eq, block);
        for (int i = 0; i < 32; ++i)
            EXPECT_EQ(std::bit_cast<uint32_t>(block[i]), std::bit_cast<uint32_t>(want[i]))
                << c.name << ", subband " << i;
    }
}

TEST_F(Equalizer, SettingOneAgainRemovesTheSubband) {
    uint32_t bits[32];
    for (uint32_t& b : bits) b = kOne;
    bits[5] = 0x3F000000u;
    SetBits(bits);
    // The braces make a list holding the value 5, not five zeros.
    ASSERT_EQ(ActiveList(), std::vector<int32_t>{5});
    // One subband leaves as another enters, so the count is 1 before and after; just the entry
    // changes, from 5 to 9.
    bits[5] = kOne;
    bits[9] = 0u;
    SetBits(bits);
    EXPECT_EQ(ActiveList(), std::vector<int32_t>{9});
    float block[32];
    for (float& v : block) v = 0.3f;
    qvr::EqualizerApply(qvr::Decoder.synth.eq, block);
    EXPECT_EQ(block[5], 0.3f);
    EXPECT_EQ(block[9], 0.0f);
}

TEST_F(Equalizer, GetReturnsTheBitPatternsThatWereSet) {
    Rng rng(4);
    for (int round = 0; round < 50; ++round) {
        uint32_t bits[32];
        for (uint32_t& b : bits) b = rng.Next() ^ (rng.Next() << 16);
        // Arithmetic would quieten this pattern to 0x7FC00001, so it shows whether set and get
        // pass the bits through unchanged.
        bits[0] = 0x7F800001u;  // signalling NaN
        bits[1] = 0x80000000u;  // -0.0
        bits[2] = 0x00000001u;  // denormal
        bits[3] = kOne;
        SetBits(bits);
        float got[32];
        qvr::EqualizerGet(qvr::Decoder.synth.eq, got);
        for (int i = 0; i < 32; ++i)
            ASSERT_EQ(std::bit_cast<uint32_t>(got[i]), bits[i]) << "round " << round << ", subband " << i;
    }
}

TEST_F(Equalizer, RefusesNullBuffers) {
    uint32_t bits[32];
    for (uint32_t& b : bits) b = 0x3F000000u;
    SetBits(bits);
    // A null set must leave the 32 gains of 0.5 and their list as they were, and a null get must
    // return without writing.
    qvr::EqualizerSet(qvr::Decoder.synth.eq, nullptr);
    qvr::EqualizerGet(qvr::Decoder.synth.eq, nullptr);
    EXPECT_EQ(ActiveList().size(), 32u);
    EXPECT_EQ(Decoder.synth.eq.EqualizerGains[17].load(), 0x3F000000u);
}

// The 16-bit synthesis applies the gains before its conversion: 0 silences,
// 0.5 halves, a boost saturates as a loud input would.
TEST_F(Equalizer, ActsOnTheSynthesisInput) {
    struct Case {
        const char* name;
        float gain;
        int band;  // -1: every subband
    };
    const Case cases[] = {
        {"0 everywhere", 0.0f, -1},  {"-0.0 everywhere", -0.0f, -1}, {"0.5 everywhere", 0.5f, -1},
        {"0 on subband 5", 0.0f, 5}, {"0.5 on subband 0", 0.5f, 0},  {"4.0 everywhere", 4.0f, -1},
    };
    constexpr int kBlocks = 40;
    Rng rng(6);
    std::vector<float> blocks(32 * kBlocks);
    // Dividing by the subband number plus one makes the level fall from subband 0 to subband 31.
    for (size_t i = 0; i < blocks.size(); ++i) blocks[i] = rng.Uniform(-0.5f, 0.5f) / float(1 + i % 32);
    std::vector<int16_t> plain(32 * kBlocks);
    mmxtest::Restart();
    for (int n = 0; n < kBlocks; ++n) mmxtest::Call(qvr::MmxFormScalar, 0, &blocks[32 * n], 0, &plain[32 * n]);
    for (const Case& c : cases) {
        for (const qvr::MmxForm* form : mmxtest::Forms()) {
            // Both runs start from a restart and differ in where the gain comes in: the first
            // passes raw blocks with the gains set, the second passes blocks multiplied beforehand
            // at unity. Equal samples mean that the equalizer acts as a multiplication of the
            // input.
            std::vector<int16_t> with(32 * kBlocks), without(32 * kBlocks);
            float gains[32];
            for (int i = 0; i < 32; ++i) gains[i] = (c.band < 0 || c.band == i) ? c.gain : 1.0f;
            qvr::EqualizerSet(qvr::Decoder.synth.eq, gains);
            mmxtest::Restart();
            for (int n = 0; n < kBlocks; ++n) mmxtest::Call(*form, 0, &blocks[32 * n], 0, &with[32 * n]);

            // Without this the blocks scaled below would be multiplied by the gains a second time.
            mmxtest::UnityGains();
            mmxtest::Restart();
            for (int n = 0; n < kBlocks; ++n) {
                float scaled[32];
                for (int i = 0; i < 32; ++i) scaled[i] = blocks[32 * n + i] * gains[i];
                mmxtest::Call(*form, 0, scaled, 0, &without[32 * n]);
            }
            for (size_t i = 0; i < with.size(); ++i)
                ASSERT_EQ(with[i], without[i]) << c.name << ", " << form->name << ", sample " << i;
            if (c.band < 0 && c.gain == 0.5f) {
                for (size_t i = 0; i < with.size(); ++i) {
                    if (plain[i] == 32767 || plain[i] == -32768) continue;  // clipped at unity
                    // Each run rounds to integers on its own, so half is met within a margin: a
                    // sample of 1000 at unity may give 484 to 516.
                    ASSERT_NEAR(with[i], plain[i] / 2.0, 16.0) << c.name << " does not halve sample " << i;
                }
            }
            if (c.band < 0 && c.gain == 0.0f) {
                for (size_t i = 0; i < with.size(); ++i)
                    ASSERT_EQ(with[i], 0) << c.name << " is not silent at sample " << i;
            }
        }
    }
}

// A host thread sets gains while blocks are being equalized: every subband
// gets its old or its new gain, never an index outside 0..31 nor a gain twice.
// First every way an apply can see a set part way, laid out in the record as
// that apply reads it; then the two running at once, for the thread sanitizer.
TEST_F(Equalizer, SetsRacingAppliesGiveOldOrNewGains) {
    // The patterns overlap in part: subband 6 is set in both, 2 in a alone, 3 in b alone and 1 in
    // neither.
    float a[32], b[32];
    for (int i = 0; i < 32; ++i) {
        a[i] = (i % 2 == 0) ? 0.5f : 1.0f;
        b[i] = (i % 3 == 0) ? 0.75f : 1.0f;
    }
    qvr::EqualizerState& eq = Decoder.synth.eq;
    const float* const kLists[2] = {a, b};
    for (int from = 0; from < 2; ++from) {
        const float* old_gains = kLists[from];
        const float* new_gains = kLists[1 - from];
        std::vector<int32_t> next;
        for (int32_t i = 0; i < 32; ++i)
            if (new_gains[i] != 1.0f) next.push_back(i);
        for (size_t stored = 0; stored <= next.size(); ++stored) {
            // The apply took the count of the old list; the set then stored
            // every gain and the first `stored` entries of the new list.
            qvr::EqualizerSet(eq, old_gains);
            // The gains are written straight into the record and EqualizerActiveCount is left
            // alone, so the apply below still uses the old count.
            for (int i = 0; i < 32; ++i)
                eq.EqualizerGains[i].store(std::bit_cast<uint32_t>(new_gains[i]), std::memory_order_relaxed);
            // Going from a to b, the old list begins 0, 2, 4, 6. After three new entries it reads
            // 0, 3, 6, 6, with subband 6 twice; multiplying both times would give 0.75 * 0.75 =
            // 0.5625, which the check refuses.
            for (size_t k = 0; k < stored; ++k) eq.EqualizerActive[k].store(next[k], std::memory_order_relaxed);
            float block[32];
            // On a block of ones the result is the gain itself.
            for (float& v : block) v = 1.0f;
            qvr::EqualizerApply(eq, block);
            for (int i = 0; i < 32; ++i)
                EXPECT_TRUE(block[i] == 1.0f || block[i] == new_gains[i])
                    << (from ? "b to a" : "a to b") << ", " << stored << " entries stored: subband " << i
                    << " got gain " << block[i];
        }
    }

    std::atomic<bool> done{false};
    std::thread setter([&] {
        for (int n = 0; !done.load(std::memory_order_relaxed); ++n)
            qvr::EqualizerSet(qvr::Decoder.synth.eq, n % 2 ? b : a);
    });
    constexpr int kApplies = 200000;
    int failures = 0;
    for (int n = 0; n < kApplies && failures < 5; ++n) {
        float block[32];
        for (float& v : block) v = 1.0f;
        qvr::EqualizerApply(qvr::Decoder.synth.eq, block);
        for (int i = 0; i < 32; ++i) {
            // A subband multiplied by both gains would hold 0.5 * 0.75 = 0.375, which matches none
            // of the three.
            if (block[i] == 1.0f || block[i] == a[i] || block[i] == b[i]) continue;
            // A non-fatal failure, because leaving the test here would destroy a thread that is
            // still joinable and end the program.
            ADD_FAILURE() << "apply " << n << ": subband " << i << " got gain " << block[i];
            ++failures;
        }
    }
    // The whole synthesis path too, for the thread sanitizer.
    int16_t out[32];
    for (int n = 0; n < 2000; ++n) {
        float block[32];
        for (int i = 0; i < 32; ++i) block[i] = 0.01f * float(i % 7);
        mmxtest::Call(*synthtest::BestBuilds().mmx, 0, block, 0, out);
    }
    // Must come before the join, since the setter loops until it sees the flag.
    done = true;
    setter.join();
}

}  // namespace
