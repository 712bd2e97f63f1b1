// SPDX-License-Identifier: MIT
// The SSE2 and AVX2 forms against the scalar reference: the same blocks, the same bytes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "mmx_helpers.h"

namespace {

using mmxtest::Rng;

// Feeds identical float blocks to the scalar form and to the SIMD form chosen by a feature mask,
// and requires equal bytes from both. RunSequence drives whole block sequences through the shared
// qvr::Decoder and returns the output followed by the rings, so an error in the carried state
// shows even if no output byte differs. The other two tests call a form's steps directly on local
// buffers, which reaches inputs and ring contents that a sequence may not produce. The fixture
// resets the decoder around each test.
enum class Kind { Random, Quiet, Loud, FullScale, Alternating, Saturating, Extreme, Sparse };

struct KindName {
    Kind kind;
    const char* name;
};

constexpr KindName kKinds[] = {
    {Kind::Random, "random"},
    {Kind::Quiet, "quiet"},
    {Kind::Loud, "loud"},
    {Kind::FullScale, "full-scale"},
    {Kind::Alternating, "alternating"},
    {Kind::Saturating, "saturating"},
    {Kind::Extreme, "extreme"},
    {Kind::Sparse, "sparse"},
};

// Fills 32 values; n is the block number and matters only to the Alternating and Saturating kinds.
// The random kinds draw from rng, so equal seeds and an equal order of calls give equal blocks.
void MakeBlock(Kind kind, Rng& rng, int n, float* b) {
    const float inf = std::numeric_limits<float>::infinity();
    // Holds signed zeros, infinities, a NaN, a subnormal and values far out of range. The last two
    // lie halfway between multiples of 1/16384, so they test how ties round. The list must keep 16
    // entries, because the Extreme case indexes it with % 16.
    const float specials[] = {0.0f, -0.0f, 1.0f,          -1.0f, 2.0f,   -2.0f,  32767.0f / 16384, -32768.0f / 16384,
                              inf,  -inf,  std::nanf(""), 1e30f, -1e30f, 1e-40f, 2.5f / 16384,     -0.5f / 16384};
    for (int i = 0; i < 32; ++i) {
        switch (kind) {
            case Kind::Random: b[i] = rng.Uniform(-1, 1); break;
            case Kind::Quiet: b[i] = rng.Uniform(-0.002f, 0.002f); break;
            case Kind::Loud: b[i] = rng.Uniform(-3, 3); break;
            case Kind::FullScale: b[i] = (rng.Next() & 1) ? 1.0f : -1.0f; break;
            // Adding n flips the pattern from block to block: block 0 starts with 1 and block 1
            // with -1.
            case Kind::Alternating: b[i] = ((i + n) & 1) ? -1.0f : 1.0f; break;
            // Switches pattern every eight blocks. Blocks 0 to 7 are constant, 2 for even n and -2
            // for odd n; blocks 8 to 15 alternate 2 and -2 inside the block.
            case Kind::Saturating: b[i] = ((n >> 3) & 1) ? ((i & 1) ? -2.0f : 2.0f) : ((n & 1) ? -2.0f : 2.0f); break;
            case Kind::Extreme: b[i] = specials[rng.Next() % 16]; break;
            case Kind::Sparse: b[i] = (rng.Next() % 8 == 0) ? rng.Uniform(-1.5f, 1.5f) : 0.0f; break;
        }
    }
}

// Every mode alone (ch 0) and the four pairs (ch 0 then ch 1 at the same out).
struct Layout {
    const char* name;
    int first, second;  // second -1: none
};

constexpr Layout kLayouts[] = {
    {"0", 0, -1}, {"1", 1, -1}, {"2", 2, -1},  {"3", 3, -1},  {"4", 4, -1},  {"5", 5, -1},
    {"6", 6, -1}, {"7", 7, -1}, {"1+2", 1, 2}, {"0+3", 0, 3}, {"5+6", 5, 6}, {"4+7", 4, 7},
};

// The output areas of a block sequence (128 bytes per block, prefilled with
// noise so that untouched bytes count too) and the rings at the end.
std::vector<uint8_t> RunSequence(const qvr::MmxForm& form, Kind kind, const Layout& layout, int blocks) {
    // The rings live in the global decoder, so without this the second run would start from the
    // state the first one left.
    mmxtest::Restart();
    // The seed depends on the kind and layout but not on the form, which gives both runs the same
    // blocks and the same noise. Adding 1 to second turns the -1 of a single mode into 0 before
    // the conversion to unsigned.
    Rng rng(uint64_t(kind) * 131 + uint64_t(layout.first) * 7 + uint64_t(layout.second + 1));
    std::vector<uint8_t> bytes;
    for (int n = 0; n < blocks; ++n) {
        uint8_t area[128];
        for (uint8_t& a : area) a = uint8_t(rng.Next());
        float left[32], right[32];
        MakeBlock(kind, rng, n, left);
        // Drawn even when the layout has no second mode. Using n + 1 keeps the two channels
        // different in the kinds that don't use rng.
        MakeBlock(kind, rng, n + 1, right);
        mmxtest::Call(form, layout.first, left, 0, area);
        // Channel 1 writes into the same area after channel 0, so the pair is compared as the
        // merged result of both calls.
        if (layout.second >= 0) mmxtest::Call(form, layout.second, right, 1, area);
        bytes.insert(bytes.end(), area, area + 128);
    }
    // Copied out before returning, since the next run clears these rings.
    const auto* ring = reinterpret_cast<const uint8_t*>(qvr::Decoder.synth.mmx.MmxRing);
    bytes.insert(bytes.end(), ring, ring + sizeof qvr::Decoder.synth.mmx.MmxRing);
    return bytes;
}

struct FormCase {
    uint32_t mask;  // the features that choose the build
    const char* name;
};

class MmxForms : public mmxtest::MmxFixture, public ::testing::WithParamInterface<FormCase> {
protected:
    // A skip or a failed assertion here keeps the test body from running.
    void SetUp() override {
        MmxFixture::SetUp();
        // Every bit of the mask must be present: a processor with SSE2 alone skips the avx2 case,
        // whose mask also asks for AVX2.
        if ((qvr::CpuFeatures() & GetParam().mask) != GetParam().mask)
            GTEST_SKIP() << "this processor has no " << GetParam().name << " form";
        // If the mask fell back to the scalar build, the tests would compare that build with
        // itself and pass without checking anything.
        ASSERT_STREQ(Form().name, GetParam().name) << "the mask chose another build";
    }
    const qvr::MmxForm& Form() const { return *synthtest::BuildsOf(GetParam().mask).mmx; }
};

TEST_P(MmxForms, GiveTheSameBytesInEveryModeOverLongSequences) {
    constexpr int kBlocks = 1500;
    for (const KindName& k : kKinds) {
        for (const Layout& layout : kLayouts) {
            const std::vector<uint8_t> a = RunSequence(qvr::MmxFormScalar, k.kind, layout, kBlocks);
            const std::vector<uint8_t> b = RunSequence(Form(), k.kind, layout, kBlocks);
            ASSERT_EQ(a.size(), b.size());
            // This overload of std::mismatch has no end for b, so it relies on the size check
            // above. The result equals a.size() when nothing differs. An offset of 1000 is byte
            // 104 of block 7; offsets from 1500 * 128 = 192000 on lie in the rings.
            const size_t at = size_t(std::mismatch(a.begin(), a.end(), b.begin()).first - a.begin());
            EXPECT_EQ(at, a.size()) << k.name << " blocks, modes " << layout.name << ": first differing byte "
                                    << (at < 128u * kBlocks ? "in the output of block " + std::to_string(at / 128) +
                                                                  ", byte " + std::to_string(at % 128)
                                                            : "in the rings at " + std::to_string(at - 128u * kBlocks));
        }
    }
}

TEST_P(MmxForms, ConvertAlike) {
    Rng rng(7);
    for (int round = 0; round < 4000; ++round) {
        float block[32];
        for (int i = 0; i < 32; ++i) {
            // Halves and quarters of the 16-bit steps (the ties), in and beyond range.
            const float base = float(int32_t(rng.Next() % 131072) - 65536) + 0.5f * float(rng.Next() % 2);
            // The base runs from -65536 to 65535.5 and is scaled by 2^-16 to 2^-12, both exact in
            // a float. A base of 6 at 2^-16 is 1.5/16384, a tie; 65535.5 at 2^-12 is nearly 16,
            // far beyond range.
            block[i] = std::ldexp(base, -16 + int(rng.Next() % 5));
        }
        // Every tenth round replaces the whole block, bringing in the NaN and the infinities that
        // the scaling above can't produce.
        if (round % 10 == 0) MakeBlock(Kind::Extreme, rng, round, block);
        int16_t a[32], b[32];
        qvr::MmxFormScalar.convert(block, a);
        Form().convert(block, b);
        for (int i = 0; i < 32; ++i)
            ASSERT_EQ(a[i], b[i]) << "round " << round << ", value " << block[i] << " at " << i;
    }
}

// Arbitrary rings and slots, not only the states a block sequence reaches,
// and integer inputs with every saturation of the butterflies.
TEST_P(MmxForms, SynthesizeAlikeFromAnyRing) {
    Rng rng(11);
    // Both synthesis steps modify their ring, so pre keeps the state from before the step for the
    // half-rate and matrixing checks below.
    alignas(16) int16_t ring_a[1024], ring_b[1024], pre[1024];
    for (int round = 0; round < 3000; ++round) {
        for (int i = 0; i < 1024; ++i) {
            const uint32_t r = rng.Next() % 4;
            // About a quarter of the elements sit at each 16-bit limit, to push the sums into
            // saturation often.
            ring_a[i] = r == 0 ? -32768 : r == 1 ? 32767 : rng.Sample();
        }
        std::memcpy(ring_b, ring_a, sizeof ring_a);
        std::memcpy(pre, ring_a, sizeof ring_a);
        int16_t x[32];
        for (int i = 0; i < 32; ++i) {
            const uint32_t r = rng.Next() % 5;
            // Negating the previous value makes neighbours cancel. The negative of -32768 doesn't
            // fit and the cast gives -32768 again, so that pair adds up to -65536 instead. Index 0
            // has no predecessor and takes a random sample.
            x[i] = r == 0 ? -32768 : r == 1 ? 32767 : (r == 2 && i > 0) ? int16_t(-x[i - 1]) : rng.Sample();
        }
        // A multiple of 64 from 0 to 960, one of the 16 slots of the 1024-element ring. The
        // half-rate step takes the slot number itself, hence slot / 64 below.
        const int32_t slot = int32_t(rng.Next() % 16) * 64;
        int16_t pa[32], pb[32];
        qvr::MmxFormScalar.synth(x, ring_a, slot, pa);
        Form().synth(x, ring_b, slot, pb);
        for (int i = 0; i < 32; ++i) ASSERT_EQ(pa[i], pb[i]) << "round " << round << ", sample " << i;
        for (int i = 0; i < 1024; ++i) ASSERT_EQ(ring_a[i], ring_b[i]) << "round " << round << ", ring " << i;
        // The half-rate step on the half ring of the same state: the odd
        // samples of the whole step, and the odd elements of its vector.
        alignas(32) qvr::MmxHalfRing half_a, half_b, expect;
        // Must be taken from pre, because ring_a has already been advanced by the full step.
        qvr::MmxHalfFromRing(pre, half_a);
        std::memcpy(half_b, half_a, sizeof half_a);
        int16_t odd_a[16], odd_b[16];
        qvr::MmxFormScalar.synth_half(x, half_a, slot / 64, odd_a);
        Form().synth_half(x, half_b, slot / 64, odd_b);
        // The expected half ring comes from the full ring after its step, so stepping and then
        // halving must equal halving and then stepping.
        qvr::MmxHalfFromRing(ring_a, expect);
        for (int i = 0; i < 16; ++i) {
            ASSERT_EQ(odd_a[i], pa[2 * i + 1]) << "round " << round << ", odd sample " << i;
            // Also compared with the scalar full-rate samples, so one reference covers both forms:
            // odd sample 3 must equal pa[7].
            ASSERT_EQ(odd_b[i], pa[2 * i + 1]) << "round " << round << ", odd sample " << i;
        }
        ASSERT_EQ(std::memcmp(half_a, expect, sizeof expect), 0) << "round " << round;
        ASSERT_EQ(std::memcmp(half_b, expect, sizeof expect), 0) << "round " << round;
        // The matrixing alone stores what the whole step stores.
        std::memcpy(ring_b, pre, sizeof pre);
        // Starts again from the state before the step and must reach the ring the scalar full step
        // left in ring_a.
        Form().matrix(x, ring_b, slot);
        for (int i = 0; i < 1024; ++i) ASSERT_EQ(ring_a[i], ring_b[i]) << "round " << round << ", matrix, ring " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Simd, MmxForms,
                         ::testing::Values(FormCase{qvr::kCpuSse2, "sse2"},
                                           FormCase{qvr::kCpuSse2 | qvr::kCpuAvx2, "avx2"}),
                         [](const ::testing::TestParamInfo<FormCase>& info) { return std::string(info.param.name); });

}  // namespace
