// SPDX-License-Identifier: MIT
// The synthesis dispatch table: which build each feature mask chooses, that
// the first stream entry point fills it from the processor, and that every
// build a mask forces decodes the conformance streams to the portable bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "interface/decoder_state.h"
#include "interface/entry_points.h"
#include "platform/cpu_features.h"
#include "support/conformance_streams.h"
#include "support/decode_harness.h"
#include "support/test_support.h"
#include "synth_forms.h"
#include "synthesis/synth_dispatch.h"

namespace {

// Checks the choice of synthesis builds at three levels. Masks are first turned into dispatch
// tables and compared by build name, then the global decoder's table is checked before and after a
// stream reset, and last whole streams are decoded under each forced build and compared with the
// portable result. The table in qvr::Decoder is shared by everything that decodes, so the tests
// that change it limit the change to a scope or put the old table back.
struct MaskCase {
    const char* name;
    uint32_t mask;
    const char* flt;  // the builds the mask must choose where the processor has its features
    const char* mmx;
    const char* precise;
};

// BMI2 alone must not move any form off its portable build. SSE2 changes the float and 16-bit
// forms but leaves the precise one, which gets a build of its own only with AVX2.
const MaskCase kMasks[] = {
    {"none", 0, "portable", "scalar", "precise"},
    {"bmi2_only", qvr::kCpuBmi2, "portable", "scalar", "precise"},
    {"sse2", qvr::kCpuSse2, "sse2", "sse2", "precise"},
    {"avx2", qvr::kCpuSse2 | qvr::kCpuAvx2, "avx2", "avx2", "precise-avx2"},
};

class SynthDispatchMask : public ::testing::TestWithParam<MaskCase> {};

// Passes the mask straight to the chooser and reads only flags and names, so no synthesis code of
// the chosen builds runs here.
TEST_P(SynthDispatchMask, ChoosesTheBuildOfTheFeatures) {
    const MaskCase& c = GetParam();
    const qvr::SynthDispatch d = qvr::SynthDispatchFor(c.mask);
    EXPECT_TRUE(d.filled);
    EXPECT_STREQ(d.flt->name, c.flt);
    EXPECT_STREQ(d.mmx->name, c.mmx);
    EXPECT_STREQ(d.precise->name, c.precise);
}

INSTANTIATE_TEST_SUITE_P(Synthesis, SynthDispatchMask, ::testing::ValuesIn(kMasks),
                         [](const ::testing::TestParamInfo<MaskCase>& info) { return std::string(info.param.name); });

// A default table must already point at usable builds, so that a synthesis call made before the
// table is filled has something to run.
TEST(SynthDispatch, UnfilledTableRunsThePortableBuilds) {
    const qvr::SynthDispatch d;
    EXPECT_FALSE(d.filled);
    EXPECT_EQ(d.flt, &qvr::SynthFloatPortable);
    EXPECT_EQ(d.mmx, &qvr::MmxFormScalar);
    EXPECT_EQ(d.precise, &qvr::SynthPrecisePortable);
}

TEST(SynthDispatch, StreamEntryPointFillsTheTableFromTheProcessorOnce) {
    // Kept for the last line of the test, since the table is global and later tests would
    // otherwise inherit the changes.
    const qvr::SynthDispatch saved = qvr::Decoder.synth.forms;
    // Clears the filled flag, so the reset below has to fill the table instead of keeping the
    // present one.
    qvr::Decoder.synth.forms = qvr::SynthDispatch{};
    qvr::AudioResetStream(0);
    const qvr::SynthDispatch best = synthtest::BestBuilds();
    EXPECT_TRUE(qvr::Decoder.synth.forms.filled);
    EXPECT_EQ(qvr::Decoder.synth.forms.flt, best.flt);
    EXPECT_EQ(qvr::Decoder.synth.forms.mmx, best.mmx);
    EXPECT_EQ(qvr::Decoder.synth.forms.precise, best.precise);
    // A table already filled (here forced to the portable builds) is kept.
    {
        const synthtest::ForcedBuilds portable(0);
        // This second reset tells keeping from refilling only where the processor's best builds
        // differ from the portable ones.
        qvr::AudioResetStream(0);
        EXPECT_EQ(qvr::Decoder.synth.forms.flt, &qvr::SynthFloatPortable);
        EXPECT_EQ(qvr::Decoder.synth.forms.mmx, &qvr::MmxFormScalar);
    }
    // Reached even after a failed check, because the test uses EXPECT and not ASSERT, which would
    // return early.
    qvr::Decoder.synth.forms = saved;
}

// Whole streams through the router: each forced build against the portable
// one, in both synthesis forms and every rate, stereo and mixed.
struct StreamCase {
    const char* stream;
    // Selects the synthesis form: 0 float, 1 the 16-bit form, 2 precise. The failure message below
    // relies on the same numbers.
    int mmx;
    qvrtest::Routine routine;
    // 0 is left, 1 right, 2 stereo and 3 the mix, as the case names show.
    int channel_mode;
    // Becomes the test name suffix, so it must be unique and use only letters, digits and
    // underscores; the stream names contain hyphens and can't serve.
    const char* name;
};

const StreamCase kStreams[] = {
    {"l2-fl10", 0, qvrtest::Routine::Full, 2, "l2_float_full_stereo"},
    {"l2-fl10", 0, qvrtest::Routine::Interpolated, 2, "l2_float_interpolated_stereo"},
    {"l2-fl10", 0, qvrtest::Routine::Half, 3, "l2_float_half_mix"},
    {"l2-fl10", 1, qvrtest::Routine::Full, 2, "l2_mmx_full_stereo"},
    {"l2-fl10", 1, qvrtest::Routine::Half, 2, "l2_mmx_half_stereo"},
    {"l1-fl1", 1, qvrtest::Routine::Interpolated, 3, "l1_mmx_interpolated_mix"},
    {"l3-compl", 0, qvrtest::Routine::Full, 2, "l3_float_full_stereo"},
    {"l3-compl", 1, qvrtest::Routine::Full, 1, "l3_mmx_full_right"},
    {"l3-compl", 1, qvrtest::Routine::Half, 2, "l3_mmx_half_stereo"},
    {"l2-fl10", 2, qvrtest::Routine::Full, 2, "l2_precise_full_stereo"},
    {"l2-fl10", 2, qvrtest::Routine::Interpolated, 3, "l2_precise_interpolated_mix"},
    {"l3-compl", 2, qvrtest::Routine::Half, 2, "l3_precise_half_stereo"},
    {"l3-compl", 2, qvrtest::Routine::Full, 0, "l3_precise_full_left"},
};

class SynthDispatchStreams : public ::testing::TestWithParam<StreamCase> {};

// Decodes once with mask 0 as the reference, then once for each other build mask, with the same
// options. Where mask 0 is the only one, just the reference is decoded.
TEST_P(SynthDispatchStreams, EveryForcedBuildGivesThePortableBytes) {
    const StreamCase& c = GetParam();
    const std::string path = qvrtest::VectorPath(std::string(c.stream) + ".bit");
    qvrtest::DecodeOptions options;
    options.mmx = c.mmx;
    options.routine = c.routine;
    options.channel_mode = c.channel_mode;
    std::vector<int16_t> portable;
    {
        // The inner braces end this forcing before the loop sets up the next one.
        const synthtest::ForcedBuilds forced(0);
        portable = qvrtest::DecodeFile(path, options).pcm;
    }
    // Without a minimum length, a decode that failed for every build would compare empty with
    // empty and pass.
    ASSERT_GT(portable.size(), 10000u) << c.stream << " decodes";
    for (uint32_t mask : synthtest::BuildMasks()) {
        if (mask == 0) continue;
        const synthtest::ForcedBuilds forced(mask);
        const std::vector<int16_t> pcm = qvrtest::DecodeFile(path, options).pcm;
        // The search below indexes portable by the length of pcm, so the lengths must agree first.
        ASSERT_EQ(pcm.size(), portable.size()) << "mask " << mask;
        size_t at = 0;
        while (at < pcm.size() && pcm[at] == portable[at]) ++at;
        // Read while forced is still in scope, so the message names the build that produced the
        // difference.
        const qvr::SynthDispatch& f = qvr::Decoder.synth.forms;
        // The position counts samples, not frames: in a stereo case, sample 4001 is the second
        // channel of frame 2000.
        EXPECT_EQ(at, pcm.size()) << (c.mmx == 2 ? f.precise->name
                                      : c.mmx    ? f.mmx->name
                                                 : f.flt->name)
                                  << ": first difference at sample " << at;
    }
}

INSTANTIATE_TEST_SUITE_P(Synthesis, SynthDispatchStreams, ::testing::ValuesIn(kStreams),
                         [](const ::testing::TestParamInfo<StreamCase>& info) { return std::string(info.param.name); });

}  // namespace
