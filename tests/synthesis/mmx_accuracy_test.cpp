// SPDX-License-Identifier: MIT
// The 16-bit synthesis against the standard's filter bank in double precision
// and against the floating-point form: a few LSB apart, never identical.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

#include "mmx_helpers.h"
#include "support/test_support.h"
#include "synthesis/synth_float.h"

namespace {

using mmxtest::Rng;
using qvr::Decoder;

// The window D[0..511] from the standard's table, exact (multiples of 2^-16).
std::vector<double> ReadWindow() {
    std::ifstream in(qvrtest::IsoTablePath("dewindow"));
    std::vector<double> d(512, 0.0);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t at = 0;
    int found = 0;
    while ((at = text.find("D[", at)) != std::string::npos) {
        int i = 0;
        double v = 0;
        // Other places where "D[" occurs, such as a declaration, fail to parse as index and value
        // and are passed over.
        if (std::sscanf(text.c_str() + at, "D[%d]=%lf", &i, &v) == 2 && i >= 0 && i < 512) {
            // The printed decimals are rounded to the nearest multiple of 2^-16: 0.000015259 *
            // 65536 is about 1.00001, which becomes exactly 1 / 65536.
            d[size_t(i)] = std::round(v * 65536) / 65536;
            ++found;
        }
        at += 2;
    }
    // An unreadable file gives empty text and a count of 0, so the caller sees an empty window
    // instead of one with zeros in its gaps.
    if (found != 512) d.clear();
    return d;
}

// The synthesis subband filter of the standard, computed directly.
struct ReferenceSynthesis {
    std::vector<double> window;
    // Row a holds the vector of a blocks ago; the zeros are the silence before the first block.
    double v[16][64] = {};

    void Block(const float* x, int16_t* out) {
        // Runs from the oldest row down, so that each row is copied before it is overwritten.
        for (int a = 15; a > 0; --a)
            for (int i = 0; i < 64; ++i) v[a][i] = v[a - 1][i];
        for (int i = 0; i < 64; ++i) {
            double sum = 0;
            for (int k = 0; k < 32; ++k) sum += std::cos((16 + i) * (2 * k + 1) * M_PI / 64) * x[k];
            v[0][i] = sum;
        }
        for (int j = 0; j < 32; ++j) {
            double sum = 0;
            // Even ages give their lower half and odd ages their upper half: for j = 0, i = 1 the
            // terms are v[2][0] * window[64] and v[3][32] * window[96].
            for (int i = 0; i < 8; ++i) {
                sum += v[2 * i][j] * window[size_t(64 * i + j)];
                sum += v[2 * i + 1][32 + j] * window[size_t(64 * i + 32 + j)];
            }
            // The clamp works on the double, because converting an out-of-range value to int16_t
            // is undefined.
            const double s = std::round(sum * 32768);
            out[j] = int16_t(s > 32767 ? 32767 : s < -32768 ? -32768 : s);
        }
    }
};

// Loud and quiet runs of 50 blocks alternate, and each group of 8 subbands is weaker than the one
// before. The magnitudes in a loud block add up to at most 0.8 * (1 + 1/2 + 1/3 + 1/4), about
// 1.67, below the 2.0 where the conversion saturates.
std::vector<float> Blocks(int count, uint64_t seed) {
    Rng rng(seed);
    std::vector<float> b(size_t(32) * size_t(count));
    for (int n = 0; n < count; ++n) {
        const float amp = (n / 50) % 2 ? 0.01f : 0.1f;
        for (int i = 0; i < 32; ++i) b[size_t(32 * n + i)] = rng.Uniform(-amp, amp) / float(1 + i / 8);
    }
    return b;
}

// Blocks must go in order from a restart, since each output also depends on the vectors kept from
// earlier blocks.
std::vector<int16_t> RunMmx(const qvr::MmxForm& form, const std::vector<float>& blocks) {
    mmxtest::Restart();
    std::vector<int16_t> pcm(blocks.size());
    for (size_t n = 0; n < blocks.size() / 32; ++n) mmxtest::Call(form, 0, &blocks[32 * n], 0, &pcm[32 * n]);
    return pcm;
}

class MmxAccuracy : public mmxtest::MmxFixture {};

TEST_F(MmxAccuracy, StaysWithinAFewLsbOfTheStandardFilterBank) {
    QVR_REQUIRE_SHARED();
    ReferenceSynthesis ref;
    ref.window = ReadWindow();
    // Block() indexes the window unchecked, so an empty one has to stop the test here.
    ASSERT_EQ(ref.window.size(), 512u) << "could not read the window table";
    const std::vector<float> blocks = Blocks(600, 21);
    std::vector<int16_t> want(blocks.size());
    for (size_t n = 0; n < blocks.size() / 32; ++n) ref.Block(&blocks[32 * n], &want[32 * n]);
    for (const qvr::MmxForm* form : mmxtest::Forms()) {
        const qvrtest::PcmDiff d = qvrtest::ComparePcm(want, RunMmx(*form, blocks));
        std::printf("%s form vs the standard's filter bank: RMS %.2f LSB, max %d LSB\n", form->name, d.rms, d.max);
        EXPECT_LT(d.rms, 5.0) << form->name;
        EXPECT_LE(d.max, 24) << form->name << ", first difference at sample " << d.first_index;
        EXPECT_GT(d.rms, 0.0) << form->name << ": identical output means the fixed point is not in effect";
    }
}

TEST_F(MmxAccuracy, DiffersFromTheFloatFormByAFewLsb) {
    const std::vector<float> blocks = Blocks(600, 22);
    const std::vector<int16_t> mmx = RunMmx(*synthtest::BestBuilds().mmx, blocks);

    // RunMmx has just used the same Decoder.synth, so the float run has to start from a cleared
    // history for the two outputs to be comparable.
    Decoder.synth.SynthResetPending = 1;
    qvr::ClearSynthHistory(qvr::Decoder.synth);
    std::vector<int16_t> flt(blocks.size());
    for (size_t n = 0; n < blocks.size() / 32; ++n) {
        float copy[32];
        // The synthesis gets its own buffer, which keeps the shared input intact whatever it does
        // there.
        std::copy(&blocks[32 * n], &blocks[32 * n] + 32, copy);
        qvr::SynthFull(Decoder.synth, copy, 0, &flt[32 * n], 2);
    }
    bool silent = true;
    for (int16_t s : flt) silent = silent && s == 0;
    if (silent) GTEST_SKIP() << "the floating-point synthesis is not built yet";

    const qvrtest::PcmDiff d = qvrtest::ComparePcm(flt, mmx);
    std::printf("MMX form vs float form: RMS %.2f LSB, max %d LSB\n", d.rms, d.max);
    EXPECT_LT(d.rms, 5.0);
    EXPECT_LE(d.max, 24) << "first difference at sample " << d.first_index;
    EXPECT_GT(d.rms, 0.0);
}

}  // namespace
