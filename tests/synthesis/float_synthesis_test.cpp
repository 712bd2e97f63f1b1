// SPDX-License-Identifier: MIT
// The floating-point synthesis: its tables, the first block after a restart,
// the conversion, the half-rate and mixing forms against the full-rate one,
// interleaved layouts, and a long run against the standard's own formula.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <numbers>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "interface/decoder_state.h"
#include "support/test_support.h"
#include "synthesis/equalizer.h"
#include "synthesis/synth_float.h"
#include "synthesis/synth_float_tables.h"
#include "synthesis/synth_mmx.h"
#include "synth_forms.h"

namespace {

using qvr::Decoder;
using Block = std::vector<float>;

// Blocks of 32 subband values go through the four synthesis forms on the global decoder, and the
// 16-bit samples are held against values worked out separately: window times truncated cosine,
// another form, another build, or a filter in double precision. Histories, positions and the
// pending restart live in the decoder and move with each call, so a run begins with a restart and
// passes its blocks in stream order. Call keeps the caller's blocks intact, UseBuild swaps the
// build within a scope, and the fixture sets unity gains and a pending restart before and after
// each of its tests.
constexpr double kPi = 3.14159265358979;  // the value the tables are built with
// Fills a sample buffer before a call, so that places a form did not write can be told apart.
constexpr int16_t kUntouched = 0x5A5A;

// The table holds the window in units of 1/65536; dividing by a power of two loses nothing in
// double.
double D(int i) { return qvr::SynthWindowD65536[i] / 65536.0; }
// The cut is towards zero, for both signs: 16384 cos(pi / 32) is about 16305.1 and gives 16305,
// while 16384 cos(33 pi / 64) is about -803.9 and gives -803.
double TruncCos(int num, int den) { return std::trunc(16384.0 * std::cos(num * kPi / den)); }

// The conversion as stated, written apart from the library's own.
int16_t ExpectedSingle(double sum) {
    // Rounding comes before doubling, with ties to even in the default mode: -100.75 becomes -101
    // and then -202. The limits apply to the rounded value: 16383 still gives 32766, but 16384
    // would double to 32768 and so clips to 32767.
    const double v = std::nearbyint(sum);
    return v > 16383 ? 32767 : v < -16384 ? -32768 : int16_t(2 * v);
}

void UnityGains() {
    float one[32];
    for (float& g : one) g = 1.0f;
    qvr::EqualizerSet(qvr::Decoder.synth.eq, one);
}

// Zero histories with the restart pending, as a stream reset leaves them.
void Restart() {
    qvr::ClearSynthHistory(qvr::Decoder.synth);
    // Clearing the histories leaves the positions where they are; it is this flag that makes the
    // next synthesis call put them back, for both channels.
    Decoder.synth.SynthResetPending = 1;
}

class FloatSynth : public ::testing::Test {
protected:
    void SetUp() override {
        // Gains and histories are global, so they are set up here whatever ran before, and again
        // in TearDown for whatever runs next.
        UnityGains();
        Restart();
    }
    void TearDown() override {
        UnityGains();
        Restart();
    }
};

enum class Form { Full, Half, MixFull, MixHalf };
const char* FormName(Form f) {
    switch (f) {
        case Form::Full: return "SynthFull";
        case Form::Half: return "SynthHalf";
        case Form::MixFull: return "SynthMixFull";
        case Form::MixHalf: return "SynthMixHalf";
    }
    return "?";
}
// Samples per channel for one block of 32 subband values.
int SamplesOf(Form f) { return f == Form::Full || f == Form::MixFull ? 32 : 16; }

// One call on copies of the blocks (the equalizer works in place), stride 2.
std::vector<int16_t> Call(Form form, const Block& a, const Block& b, int ch = 0) {
    Block x = a, y = b;
    // The buffer has 32 places for the half-rate forms too, so their upper 16 must keep the fill
    // value.
    std::vector<int16_t> pcm(32, kUntouched);
    switch (form) {
        // The stride counts bytes from one sample to the next, so 2 packs them without gaps. The
        // single-channel forms ignore b, and the mixing forms ignore ch.
        case Form::Full: qvr::SynthFull(Decoder.synth, x.data(), ch, pcm.data(), 2); break;
        case Form::Half: qvr::SynthHalf(Decoder.synth, x.data(), ch, pcm.data(), 2); break;
        case Form::MixFull: qvr::SynthMixFull(Decoder.synth, x.data(), y.data(), pcm.data(), 2); break;
        case Form::MixHalf: qvr::SynthMixHalf(Decoder.synth, x.data(), y.data(), pcm.data(), 2); break;
    }
    return pcm;
}

// Random blocks with most energy in the low subbands, as music has it.
std::vector<Block> RandomBlocks(size_t count, uint32_t seed, float amplitude) {
    // A fixed seed repeats the same blocks from run to run, so a reported block number can be
    // found again.
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::vector<Block> blocks(count, Block(32));
    for (Block& b : blocks)
        for (int k = 0; k < 32; ++k) b[k] = amplitude * u(rng) / float(1 + k / 4);
    return blocks;
}

// With a single subband set, the matrixing sum shrinks to one cosine times the value, so an
// expected sample can be written as one product.
Block Impulse(int k, float value) {
    Block b(32, 0.0f);
    b[k] = value;
    return b;
}

const Block kZero(32, 0.0f);

// Every build of the synthesis that this processor runs.
std::vector<const qvr::SynthFloatForm*> Builds() {
    // The order matters: the comparison of builds drops the first entry as the portable one.
    std::vector<const qvr::SynthFloatForm*> builds;
    for (uint32_t mask : synthtest::BuildMasks()) builds.push_back(synthtest::BuildsOf(mask).flt);
    return builds;
}

// Selects a build for the life of the object.
struct UseBuild {
    // The whole dispatch record is saved, although just the floating-point entry is replaced, and
    // the destructor puts it back even when a failed assertion leaves the test early. A copy would
    // restore the record a second time, so copying is deleted.
    explicit UseBuild(const qvr::SynthFloatForm* build) : saved(Decoder.synth.forms) {
        Decoder.synth.forms.flt = build;
    }
    ~UseBuild() { Decoder.synth.forms = saved; }
    UseBuild(const UseBuild&) = delete;
    UseBuild& operator=(const UseBuild&) = delete;
    qvr::SynthDispatch saved;
};

// The synthesis filter as the standard writes it, in double: a 1024-value
// FIFO of vectors V, windowed through U and W. Gives 32768 times the output,
// unrounded. With truncated set, the matrixing cosines are our
// trunc(16384 cos) / 16384 instead of exact ones.
struct StandardFilter {
    bool truncated = false;
    std::vector<double> v = std::vector<double>(1024, 0.0);
    std::vector<double> Run(const Block& x) {
        // Moves the older vectors up by 64 to make room for the new one. The loop runs from the
        // top down because going upwards would overwrite values before they are moved.
        for (int i = 1023; i >= 64; --i) v[i] = v[i - 64];
        for (int i = 0; i < 64; ++i) {
            double sum = 0;
            for (int k = 0; k < 32; ++k) {
                // For i = 16 this is an odd multiple of 32, an angle of an odd number of quarter
                // turns, so that element of V is zero whatever the input.
                const int m = (16 + i) * (2 * k + 1);
                sum += (truncated ? TruncCos(m, 64) / 16384 : std::cos(m * std::numbers::pi / 64)) * x[k];
            }
            v[i] = sum;
        }
        double u[512];
        // Each step of 128 values in V covers two vectors: the first gives its first 32 values,
        // the second its last 32. For i = 1, u[64..95] comes from v[128..159] and u[96..127] from
        // v[224..255]; for i = 7 the last index read is 1023.
        for (int i = 0; i < 8; ++i)
            for (int j = 0; j < 32; ++j) {
                u[64 * i + j] = v[128 * i + j];
                u[64 * i + 32 + j] = v[128 * i + 96 + j];
            }
        std::vector<double> out(32);
        for (int j = 0; j < 32; ++j) {
            double sum = 0;
            for (int i = 0; i < 16; ++i) sum += D(32 * i + j) * u[32 * i + j];
            // Clipped to the range of a 16-bit sample, so that a loud passage where the tested
            // forms saturate still compares equal.
            out[j] = std::clamp(32768.0 * sum, -32768.0, 32767.0);
        }
        return out;
    }
};

// ---------------------------------------------------------------- tables

TEST(FloatSynthTables, CosinesAreTruncatedScaledCosines) {
    for (int q = 0; q < 8; ++q)
        for (int j = 0; j < 8; ++j) {
            EXPECT_EQ(qvr::SynthCosA[q][j], TruncCos(q * (2 * j + 1), 16)) << "SynthCosA[" << q << "][" << j << "]";
            EXPECT_EQ(qvr::SynthCosB[q][j], TruncCos((2 * q + 1) * (2 * j + 1), 32))
                << "SynthCosB[" << q << "][" << j << "]";
        }
    // A row holds two runs of 16 columns, with the factor 4k + 1 in the first and 4k + 3 in the
    // second. Column 21 of row 0 is thus TruncCos(3 * 11, 64) = -803.
    for (int k = 0; k < 8; ++k)
        for (int j = 0; j < 16; ++j) {
            EXPECT_EQ(qvr::SynthCosOdd[k][j], TruncCos((4 * k + 1) * (2 * j + 1), 64))
                << "SynthCosOdd[" << k << "][" << j << "]";
            EXPECT_EQ(qvr::SynthCosOdd[k][16 + j], TruncCos((4 * k + 3) * (2 * j + 1), 64))
                << "SynthCosOdd[" << k << "][" << 16 + j << "]";
        }
    // The first rows, written out.
    const float b0[8] = {16305, 15678, 14449, 12665, 10393, 7723, 4756, 1605};
    // Literal values do not depend on TruncCos or kPi, so they would show an error that the
    // formula above and the tables had in common.
    const float odd0[24] = {16364, 16206, 15892, 15426, 14810, 14053, 13159, 12139, 11002, 9759, 8423,  7005,
                            5519,  3980,  2404,  803,   16206, 14810, 12139, 8423,  3980,  -803, -5519, -9759};
    for (int j = 0; j < 8; ++j) EXPECT_EQ(qvr::SynthCosA[0][j], 16384) << j;
    for (int j = 0; j < 8; ++j) EXPECT_EQ(qvr::SynthCosB[0][j], b0[j]) << j;
    for (int j = 0; j < 24; ++j) EXPECT_EQ(qvr::SynthCosOdd[0][j], odd0[j]) << j;
}

TEST(FloatSynthTables, WindowIsTheStandardsTable) {
    QVR_REQUIRE_SHARED();
    std::ifstream file(qvrtest::IsoTablePath("dewindow"));
    ASSERT_TRUE(file) << "cannot read " << qvrtest::IsoTablePath("dewindow");
    std::stringstream text;
    text << file.rdbuf();
    const std::string s = text.str();
    int seen = 0;
    // Entries read "D[  7]=-0.000030518".
    for (size_t at = s.find("D["); at != std::string::npos; at = s.find("D[", at + 2)) {
        char* end = nullptr;
        // strtol skips the blanks that pad the index and leaves end at the closing bracket.
        const long i = std::strtol(s.c_str() + at + 2, &end, 10);
        // The checks run left to right: end[1] is looked at once end[0] is known to be a bracket,
        // so text that breaks off there is not read past its end.
        ASSERT_TRUE(i >= 0 && i < 512 && end[0] == ']' && end[1] == '=') << "entry at byte " << at;
        // The text has nine decimals; rounding to the nearest 1/65536 recovers the exact
        // coefficient. For example, -0.000030518 * 65536 is about -2.00003, so the entry is -2 /
        // 65536.
        const double exact = std::round(std::strtod(end + 2, nullptr) * 65536.0) / 65536.0;
        EXPECT_EQ(qvr::SynthWindowD65536[i] / 65536.0, exact) << "D[" << i << "]";
        // The rows hold the same window transposed: D[100] stands in row 4, column 3, since 100 =
        // 3 * 32 + 4.
        EXPECT_EQ(qvr::SynthWindowRows[i % 32][i / 32], exact) << "SynthWindowRows[" << i % 32 << "][" << i / 32 << "]";
        ++seen;
    }
    // A file without entries would pass the loop unchecked; the count catches that.
    EXPECT_EQ(seen, 512);
}

TEST(FloatSynthTables, WindowRowZeroAndPinnedValues) {
    // Column i of row 0 is D[32 i], so column 8 is the same coefficient as D[256] below. The
    // tolerance of 5e-10 is half a unit in the ninth decimal, and no table file is needed here.
    const double row0[16] = {0,           -0.000442505, 0.003250122, -0.007003784, 0.031082153, -0.078628540,
                             0.100311279, -0.572036743, 1.144989014, 0.572036743,  0.100311279, 0.078628540,
                             0.031082153, 0.007003784,  0.003250122, 0.000442505};
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(qvr::SynthWindowRows[0][i], row0[i], 5e-10) << "column " << i;
    EXPECT_NEAR(D(1), -0.000015259, 5e-10);
    EXPECT_NEAR(D(256), 1.144989014, 5e-10);
}

// ---------------------------------------------------------------- restart and conversion

TEST_F(FloatSynth, FirstBlockAfterRestartWindowsOnlyTheNewestVector) {
    // 48 is 3 * 16, so its product with a coefficient of at most 16384 fits easily in the 24-bit
    // significand of a float.
    const float a = 48.0f;  // keeps a * coefficient exact in float
    for (const qvr::SynthFloatForm* build : Builds()) {
        const UseBuild use(build);
        for (int ch = 0; ch < 2; ++ch)
            for (int k = 0; k < 32; ++k) {
                // Move the positions away from the restart values first.
                for (int n = 0; n < 5 + k; ++n) Call(Form::Full, RandomBlocks(1, k, 0.5f)[0], kZero, ch);
                Restart();
                const std::vector<int16_t> pcm = Call(Form::Full, Impulse(k, a), kZero, ch);
                EXPECT_EQ(Decoder.synth.SynthResetPending, 0);
                // The restart values are parity 1 and slot 15. The channel just called has stepped
                // on to 0 and 0, while the other one still shows the restart values.
                EXPECT_EQ(Decoder.synth.flt.parity[ch], 0) << "channel " << ch;
                EXPECT_EQ(Decoder.synth.flt.slot[ch], 0) << "channel " << ch;
                EXPECT_EQ(Decoder.synth.flt.parity[1 - ch], 1) << "the other channel restarts too";
                EXPECT_EQ(Decoder.synth.flt.slot[1 - ch], 15) << "the other channel restarts too";
                for (int j = 0; j < 32; ++j) {
                    // With the older history zero, sample j depends on the new vector alone,
                    // through D[j]. The cosines are scaled by 16384, half of full scale, which is
                    // why the conversion doubles.
                    const double v = a * TruncCos((16 + j) * (2 * k + 1), 64);
                    ASSERT_EQ(pcm[j], ExpectedSingle(D(j) * v))
                        << build->name << " channel " << ch << " subband " << k << " sample " << j;
                }
            }
    }
}

TEST_F(FloatSynth, RestartAlsoRestartsTheMmxRings) {
    // Positions other than 64, so that the reset can be seen. The restart is shared: a call to the
    // floating-point synthesis must also put back the ring positions of the MMX one.
    Decoder.synth.mmx.MmxRingIndex[0] = 320;
    Decoder.synth.mmx.MmxRingIndex[1] = 704;
    Call(Form::Half, kZero, kZero, 1);
    EXPECT_EQ(Decoder.synth.mmx.MmxRingIndex[0], 64);
    EXPECT_EQ(Decoder.synth.mmx.MmxRingIndex[1], 64);
    EXPECT_EQ(Decoder.synth.flt.slot[1], 0);
    EXPECT_EQ(Decoder.synth.flt.slot[0], 15);
}

TEST_F(FloatSynth, ZeroBlocksOnZeroHistoryGiveZeros) {
    for (Form form : {Form::Full, Form::Half, Form::MixFull, Form::MixHalf}) {
        Restart();
        for (int n = 0; n < 20; ++n) {
            const std::vector<int16_t> pcm = Call(form, kZero, kZero);
            // The half-rate forms write 16 samples, so places 16 to 31 must still hold the fill
            // value.
            for (int j = 0; j < 32; ++j)
                ASSERT_EQ(pcm[j], j < SamplesOf(form) ? 0 : kUntouched)
                    << FormName(form) << " block " << n << " sample " << j;
        }
    }
}

// Drives one sample of the first block after a restart to a chosen window
// sum: an impulse in subband 0 scaled so that D[j] V[j] is the target.
struct ConversionCase {
    Form form;
    // The value handed to the conversion: the single-channel forms double it after rounding, the
    // mixing forms do not.
    double sum;
    int16_t expected;
};

TEST_F(FloatSynth, WindowSumsConvertAndClipAsDefined) {
    // In SynthFull 16383.25 rounds to 16383 and doubles to 32766, while 16383.75 rounds to 16384
    // and clips. In the mixing forms 12345.25 simply gives 12345. Sums inside the range end in .25
    // or .75, far enough from a rounding edge that the error of a float input cannot carry them
    // across.
    const ConversionCase cases[] = {
        {Form::Full, 16383.25, 32766},    {Form::Full, 16383.75, 32767},      {Form::Full, 16384.25, 32767},
        {Form::Full, -16384.25, -32768},  {Form::Full, -16385.25, -32768},    {Form::Full, -100.75, -202},
        {Form::Full, 1e9, 32767},         {Form::MixFull, 40000, 32767},      {Form::MixFull, -40000, -32768},
        {Form::MixFull, 12345.25, 12345}, {Form::MixFull, -12345.75, -12346}, {Form::MixHalf, 32767.25, 32767},
        {Form::Half, -16383.25, -32766},
    };
    // The sample with the largest weight on the newest vector (an even one, so
    // that the half-rate forms write it too).
    int best = 0;
    double weight = 0;
    for (int j = 0; j < 32; j += 2) {
        // What an input of 1.0 in subband 0 adds to the sum of sample j. Dividing the wanted sum
        // by it gives the impulse to send in, and a large weight keeps that impulse small.
        const double w = D(j) * TruncCos(16 + j, 64);
        if (std::fabs(w) > std::fabs(weight)) best = j, weight = w;
    }
    ASSERT_NE(weight, 0.0);
    for (const qvr::SynthFloatForm* build : Builds()) {
        const UseBuild use(build);
        for (const ConversionCase& c : cases) {
            Restart();
            const std::vector<int16_t> pcm = Call(c.form, Impulse(0, float(c.sum / weight)), kZero);
            // Sample n at half rate is sample 2n at full rate, so the even index found above is
            // halved.
            const int n = SamplesOf(c.form) == 32 ? best : best / 2;
            EXPECT_EQ(pcm[n], c.expected) << build->name << " " << FormName(c.form) << " sum " << c.sum;
        }
    }
}

TEST(FloatSynthConversion, RoundsTiesToEvenAndClips) {
    // Ties go to the even neighbour: 1.5 and 2.5 both round to 2, which is 4 when doubled and 2 in
    // a mix. The two conversions clip at different points: -16385.5 rounds to -16386, beyond the
    // single range but well inside that of the mix. NaN has to come out as -32768 from both.
    const struct {
        double sum;
        int16_t single, mix;
    } cases[] = {
        {0.5, 0, 0},
        {1.5, 4, 2},
        {2.5, 4, 2},
        {-0.5, 0, 0},
        {-1.5, -4, -2},
        {16383.49, 32766, 16383},
        {16383.5, 32767, 16384},
        {-16384.5, -32768, -16384},
        {-16385.5, -32768, -16386},
        {32767.5, 32767, 32767},
        {-32768.5, -32768, -32768},
        {std::numeric_limits<double>::infinity(), 32767, 32767},
        {-std::numeric_limits<double>::infinity(), -32768, -32768},
        {std::numeric_limits<double>::quiet_NaN(), -32768, -32768},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(qvr::SynthConvertSingle(c.sum), c.single) << "single " << c.sum;
        EXPECT_EQ(qvr::SynthConvertMix(c.sum), c.mix) << "mix " << c.sum;
    }
}

// ---------------------------------------------------------------- forms against each other

// Half-rate output is the full-rate output decimated by two, exactly, for
// both channels and for the mixing forms.
TEST_F(FloatSynth, HalfRateIsFullRateDecimated) {
    const std::vector<Block> left = RandomBlocks(300, 1, 0.8f), right = RandomBlocks(300, 2, 0.8f);
    const struct { Form full, half; } pairs[] = {{Form::Full, Form::Half}, {Form::MixFull, Form::MixHalf}};
    for (const auto& pair : pairs) {
        std::vector<std::vector<int16_t>> full[2], half[2];
        for (Form form : {pair.full, pair.half}) {
            Restart();
            for (size_t n = 0; n < left.size(); ++n)
                for (int ch = 0; ch < (form == Form::Full || form == Form::Half ? 2 : 1); ++ch) {
                    // The second block matters to the mixing forms alone. These take both channels
                    // in one call, so they run once per block.
                    auto pcm = Call(form, ch ? right[n] : left[n], right[n], ch);
                    (form == pair.full ? full : half)[ch].push_back(pcm);
                }
        }
        // For the mixing pair the lists of channel 1 are empty, and that round compares nothing.
        for (int ch = 0; ch < 2; ++ch)
            for (size_t n = 0; n < full[ch].size(); ++n)
                for (int i = 0; i < 16; ++i)
                    ASSERT_EQ(half[ch][n][i], full[ch][n][2 * i])
                        << FormName(pair.half) << " channel " << ch << " block " << n << " sample " << i;
    }
}

TEST_F(FloatSynth, MixOfTwoEqualChannelsIsThatChannelWithinOneLsb) {
    const std::vector<Block> blocks = RandomBlocks(300, 3, 0.8f);
    const struct { Form single, mix; } pairs[] = {{Form::Full, Form::MixFull}, {Form::Half, Form::MixHalf}};
    for (const auto& pair : pairs) {
        std::vector<std::vector<int16_t>> single, mix;
        Restart();
        for (const Block& b : blocks) single.push_back(Call(pair.single, b, kZero, 0));
        Restart();
        for (const Block& b : blocks) mix.push_back(Call(pair.mix, b, b));
        // The single form rounds a sum and then doubles it, the mix rounds the doubled sum. For
        // 100.3 that is 200 against 201, and the gap cannot exceed 1, since doubling at most
        // doubles a rounding error of one half.
        for (size_t n = 0; n < blocks.size(); ++n)
            for (int i = 0; i < SamplesOf(pair.mix); ++i)
                ASSERT_LE(std::abs(mix[n][i] - single[n][i]), 1)
                    << FormName(pair.mix) << " block " << n << " sample " << i << ": " << mix[n][i] << " against "
                    << single[n][i];
    }
}

// The mixing forms run through channel 0 only: channel 1's position and
// history carry on as if the mixing calls had not been made.
TEST_F(FloatSynth, MixingLeavesChannelOneAlone) {
    const std::vector<Block> blocks = RandomBlocks(64, 4, 0.8f), other = RandomBlocks(64, 5, 0.8f);
    std::vector<std::vector<int16_t>> alone, interleaved;
    for (const Block& b : blocks) alone.push_back(Call(Form::Full, b, kZero, 1));
    Restart();
    for (size_t n = 0; n < blocks.size(); ++n) {
        // The first mixing call carries out the pending restart, which sets channel 1's position
        // as well. Channel 1 then starts from the same place as in the run alone, where its own
        // first call did the restart.
        Call(n % 2 ? Form::MixHalf : Form::MixFull, other[n], blocks[n]);
        interleaved.push_back(Call(Form::Full, blocks[n], kZero, 1));
    }
    for (size_t n = 0; n < blocks.size(); ++n) ASSERT_EQ(interleaved[n], alone[n]) << "block " << n;
}

TEST_F(FloatSynth, ClearZeroesBothFormsAndKeepsPositions) {
    // Seven blocks on both channels fill the histories and move the positions off their restart
    // values.
    for (const Block& b : RandomBlocks(7, 6, 0.8f)) {
        Call(Form::Full, b, kZero, 0);
        Call(Form::Full, b, kZero, 1);
    }
    // Planted by hand, so that there is something to clear in the MMX ring whatever the calls
    // above did to it.
    Decoder.synth.mmx.MmxRing[1][17] = 99;
    const int32_t slot0 = Decoder.synth.flt.slot[0], parity1 = Decoder.synth.flt.parity[1];
    qvr::ClearSynthHistory(qvr::Decoder.synth);
    EXPECT_EQ(Decoder.synth.flt.slot[0], slot0);
    EXPECT_EQ(Decoder.synth.flt.parity[1], parity1);
    for (const auto& channel : Decoder.synth.flt.SynthHistory)
        for (const auto& half : channel)
            for (float v : half) ASSERT_EQ(v, 0.0f);
    for (const auto& ring : Decoder.synth.mmx.MmxRing)
        for (int16_t v : ring) ASSERT_EQ(v, 0);
    // No restart is pending here, so the call goes on from the kept positions; cleared histories
    // give silence from any of them.
    const std::vector<int16_t> pcm = Call(Form::Full, kZero, kZero, 1);
    for (int j = 0; j < 32; ++j) EXPECT_EQ(pcm[j], 0) << "sample " << j;
}

TEST_F(FloatSynth, EveryFormEqualizesItsBlocksFirst) {
    float gains[32];
    for (float& g : gains) g = 1.0f;
    gains[3] = 0.0f;
    qvr::EqualizerSet(qvr::Decoder.synth.eq, gains);
    int16_t pcm[32];
    for (Form form : {Form::Full, Form::Half, Form::MixFull, Form::MixHalf}) {
        Restart();
        // The forms are called directly because Call passes copies, and the change made in the
        // caller's own block is what is checked. The product -0.7 * 0 is -0.0, which compares
        // equal to 0.0.
        Block a = Impulse(3, 0.9f), b = Impulse(3, -0.7f);
        switch (form) {
            case Form::Full: qvr::SynthFull(Decoder.synth, a.data(), 0, pcm, 2); break;
            case Form::Half: qvr::SynthHalf(Decoder.synth, a.data(), 0, pcm, 2); break;
            case Form::MixFull: qvr::SynthMixFull(Decoder.synth, a.data(), b.data(), pcm, 2); break;
            case Form::MixHalf: qvr::SynthMixHalf(Decoder.synth, a.data(), b.data(), pcm, 2); break;
        }
        EXPECT_EQ(a[3], 0.0f) << FormName(form);
        if (form == Form::MixFull || form == Form::MixHalf) { EXPECT_EQ(b[3], 0.0f) << FormName(form); }
        for (int j = 0; j < SamplesOf(form); ++j) EXPECT_EQ(pcm[j], 0) << FormName(form) << " sample " << j;
    }
}

// ---------------------------------------------------------------- builds

// The SSE2 and AVX2 builds against the portable one: every form, both
// channels, loud and quiet blocks and specials, the same samples and the
// same histories, bit for bit.
TEST_F(FloatSynth, EveryBuildGivesTheSameSamplesAndHistories) {
    if (!(qvr::CpuFeatures() & qvr::kCpuSse2)) GTEST_SKIP() << "this processor has no SSE2";
#if FLT_EVAL_METHOD != 0
    GTEST_SKIP() << "the portable build rounds in a wider format here";
#endif
    std::vector<Block> blocks = RandomBlocks(1200, 21, 1.5f);
    const std::vector<Block> quiet = RandomBlocks(300, 22, 0.001f);
    blocks.insert(blocks.end(), quiet.begin(), quiet.end());
    // The special values stand near the start, so that many ordinary blocks follow and show
    // whether the builds also agree on how the effects pass out of the history. 1e-40 is below the
    // smallest normal float, so a build that flushed such values to zero could differ.
    blocks[5][3] = std::numeric_limits<float>::infinity();
    blocks[9][0] = 40.0f;
    blocks[11][31] = -40.0f;
    blocks[13][7] = std::numeric_limits<float>::quiet_NaN();
    blocks[15][2] = 1e-40f;
    auto run = [&](const qvr::SynthFloatForm& build, Form form) {
        const UseBuild use(&build);
        Restart();
        std::vector<int16_t> all;
        // Each step uses blocks n and n + 1, in swapped roles for channel 1, so the loop stops one
        // block early.
        for (size_t n = 0; n + 1 < blocks.size(); ++n)
            for (int ch = 0; ch < (form == Form::Full || form == Form::Half ? 2 : 1); ++ch) {
                const std::vector<int16_t> pcm = Call(form, blocks[n + ch], blocks[n + 1 - ch], ch);
                all.insert(all.end(), pcm.begin(), pcm.end());
            }
        // The float history is appended as raw 16-bit words. Compared as floats, equal NaNs would
        // count as different and -0.0 as equal to +0.0.
        const auto* h = reinterpret_cast<const int16_t*>(Decoder.synth.flt.SynthHistory);
        all.insert(all.end(), h, h + sizeof Decoder.synth.flt.SynthHistory / 2);
        return all;
    };
    std::vector<const qvr::SynthFloatForm*> builds = Builds();
    builds.erase(builds.begin());  // the portable one, the reference
    for (Form form : {Form::Full, Form::Half, Form::MixFull, Form::MixHalf}) {
        const std::vector<int16_t> a = run(qvr::SynthFloatPortable, form);
        for (const qvr::SynthFloatForm* build : builds) {
            const std::vector<int16_t> b = run(*build, form);
            // The mismatch below takes no end for the second range, so the lengths must agree
            // first. It yields the index of the first difference, or the full size when there is
            // none.
            ASSERT_EQ(a.size(), b.size());
            const size_t at = size_t(std::mismatch(a.begin(), a.end(), b.begin()).first - a.begin());
            EXPECT_EQ(at, a.size()) << FormName(form) << ", " << build->name << ": first difference at value " << at;
        }
    }
}

// ---------------------------------------------------------------- layouts

// Each call writes its own samples at the stride and nothing between them;
// the layouts are those of stereo output and of the interpolating routine.
TEST_F(FloatSynth, InterleavedCallsKeepToTheirOwnSamples) {
    // In the last layout channel 0 writes at bytes 4, 12, 20 and so on, and channel 1 at 6, 14,
    // 22, so the first four bytes of each group of eight must keep their filler.
    const struct {
        Form form;
        int stride;
        int first[2];  // byte offset of each channel's first sample
    } layouts[] = {{Form::Full, 4, {0, 2}}, {Form::Half, 4, {0, 2}}, {Form::Half, 8, {4, 6}}};
    const std::vector<Block> left = RandomBlocks(40, 7, 0.8f), right = RandomBlocks(40, 8, 0.8f);
    for (const qvr::SynthFloatForm* build : Builds()) {
        const UseBuild use(build);
        for (const auto& layout : layouts) {
            const int count = SamplesOf(layout.form);
            std::vector<std::vector<int16_t>> alone[2];
            for (int ch = 0; ch < 2; ++ch) {
                // Each channel gets a pass of its own from a restart, packed at stride 2, as the
                // reference for the interleaved calls.
                Restart();
                for (const Block& b : (ch ? right : left)) alone[ch].push_back(Call(layout.form, b, kZero, ch));
            }
            Restart();
            const size_t bytes = size_t(layout.stride) * count;
            for (size_t n = 0; n < left.size(); ++n) {
                // Eight bytes more than the layout needs, to catch a write past the last sample.
                std::vector<uint8_t> area(bytes + 8, 0xA5);
                for (int ch = 0; ch < 2; ++ch) {
                    Block b = ch ? right[n] : left[n];
                    void* out = area.data() + layout.first[ch];
                    (layout.form == Form::Full ? qvr::SynthFull : qvr::SynthHalf)(Decoder.synth, b.data(), ch, out,
                                                                                  layout.stride);
                }
                for (size_t at = 0; at < area.size(); at += 2) {
                    int16_t got;
                    std::memcpy(&got, &area[at], 2);
                    // Two filler bytes read as one sample: the value expected wherever neither
                    // channel writes.
                    int16_t want = int16_t(0xA5A5);
                    for (int ch = 0; ch < 2; ++ch) {
                        // Before a channel's first sample this unsigned difference wraps to a huge
                        // number; the test of at against the offset, which comes first below,
                        // rejects it. The last test keeps the spare bytes at the end out: at
                        // stride 8, byte 132 would be sample 16 of channel 0, one too many.
                        const size_t rel = at - layout.first[ch];
                        if (at >= size_t(layout.first[ch]) && rel % layout.stride == 0 &&
                            rel / layout.stride < size_t(count))
                            want = alone[ch][n][rel / layout.stride];
                    }
                    ASSERT_EQ(got, want) << build->name << " " << FormName(layout.form) << " stride " << layout.stride
                                         << " block " << n << " byte " << at;
                }
            }
        }
    }
}

// ---------------------------------------------------------------- against the standard

// Long runs of both channels and of the mix against the standard's formula:
// any slip in the history, the parity or the window pairing shows at once.
// With exact cosines the truncated coefficients cost up to 2 LSB at moderate
// levels (and more for loud noise in all subbands); with the truncated ones
// only the final rounding remains, at any level, and the single-precision
// sums add a few thousandths of an LSB to it.
struct ReferenceCase {
    bool truncated;
    float amplitude;
    double limit;  // LSB
};

TEST_F(FloatSynth, AgreesWithTheStandardsFilterBank) {
    // A limit just above 1 suits the single-channel form: rounding before doubling can miss the
    // unrounded value by a whole unit, as when 100.5 becomes 200 instead of 201. The 0.01 leaves
    // room for the single-precision sums.
    const ReferenceCase cases[] = {{false, 0.05f, 2.0}, {true, 0.35f, 1.01}};
    const size_t count = 1500;
    for (const ReferenceCase& c : cases) {
        const std::vector<Block> left = RandomBlocks(count, 11, c.amplitude);
        const std::vector<Block> right = RandomBlocks(count, 12, c.amplitude);
        const char* names[3] = {"SynthFull channel 0", "SynthFull channel 1", "SynthMixFull"};
        // One filter per compared output, because each carries its own FIFO from block to block.
        StandardFilter ref[3] = {{c.truncated}, {c.truncated}, {c.truncated}};
        double worst[3] = {}, squares[3] = {};
        // Adds the differences of one block to the statistics of output w and returns false at the
        // first sample beyond the limit. The callers then leave the test, since an error in the
        // history would repeat in the blocks that follow.
        auto check = [&](int w, size_t n, const std::vector<int16_t>& got, const std::vector<double>& want) {
            for (int j = 0; j < 32; ++j) {
                // Exact cosines: against the rounded reference sample.
                const double diff = std::fabs(got[j] - (c.truncated ? want[j] : std::nearbyint(want[j])));
                squares[w] += diff * diff;
                worst[w] = std::max(worst[w], diff);
                if (diff > c.limit) {
                    ADD_FAILURE() << names[w] << (c.truncated ? ", truncated" : ", exact") << " cosines, block " << n
                                  << " sample " << j << ": " << got[j] << " against " << want[j];
                    return false;
                }
            }
            return true;
        };
        Restart();
        // The channels alternate block by block as in stereo playback, so one channel disturbing
        // the other's history would show up as well.
        for (size_t n = 0; n < count; ++n)
            if (!check(0, n, Call(Form::Full, left[n], kZero, 0), ref[0].Run(left[n])) ||
                !check(1, n, Call(Form::Full, right[n], kZero, 1), ref[1].Run(right[n])))
                return;
        // The mix runs through channel 0's history: a pass of its own.
        Restart();
        for (size_t n = 0; n < count; ++n) {
            Block average(32);
            // The filter is linear, so filtering the average of the two channels equals averaging
            // their outputs, which is what the mix delivers.
            for (int k = 0; k < 32; ++k) average[k] = 0.5f * (left[n][k] + right[n][k]);
            if (!check(2, n, Call(Form::MixFull, left[n], right[n]), ref[2].Run(average))) return;
        }
        // The rms is taken over the 32 * count samples of each output. These figures are printed
        // for information; the limit is enforced in check.
        for (int w = 0; w < 3; ++w)
            std::printf("%-20s %s cosines, amplitude %.2f: rms %.3f, largest %.3f LSB\n", names[w],
                        c.truncated ? "truncated" : "exact", c.amplitude, std::sqrt(squares[w] / (32.0 * count)),
                        worst[w]);
    }
}

}  // namespace
