// SPDX-License-Identifier: MIT
// The decode routines' frame flow and routing: how far each call moves the
// write position for every layer, channel case, routine and synthesis form,
// that nothing is written beyond it, and how the outputs of the routines and
// channel modes relate to each other.
#include <gtest/gtest.h>

#include <cstdlib>

#include "interface/decoder_state.h"
#include "layer12_fixtures.h"
#include "support/case_names.h"

namespace {

using l12test::HeaderFields;
using qvrtest::DecodeOptions;
using qvrtest::Routine;

const char* RoutineName(Routine r) {
    return r == Routine::Full ? "full" : r == Routine::Half ? "half" : "interpolated";
}

struct StreamKind {
    const char* name;
    HeaderFields header;
    int samples_per_channel;  // per frame at full rate
};

// The sampling frequency and padding keep the defaults of HeaderFields, so these streams differ
// only in the four arguments.
HeaderFields Header(int id, int layer, int bitrate_index, int mode) {
    HeaderFields h;
    h.id = id;
    h.layer = layer;
    h.bitrate_index = bitrate_index;
    h.mode = mode;
    return h;
}

// 48 kHz (24 kHz for the low sampling frequencies), silent frames.
const StreamKind kStreams[] = {
    {"layer1-stereo", Header(1, 1, 12, 0), 384},    {"layer1-mono", Header(1, 1, 12, 3), 384},
    {"layer2-stereo", Header(1, 2, 10, 0), 1152},   {"layer2-mono", Header(1, 2, 4, 3), 1152},
    {"layer2-joint", Header(1, 2, 10, 1), 1152},    {"layer2-lsf-stereo", Header(0, 2, 8, 0), 1152},
    {"layer3-stereo", Header(1, 3, 9, 0), 1152},    {"layer3-mono", Header(1, 3, 9, 3), 1152},
    {"layer3-lsf-stereo", Header(0, 3, 8, 0), 576},
};

struct AdvanceCase {
    StreamKind stream;
    int channel_mode;  // 0 left, 1 right, 2 stereo, 3 mix
    Routine routine;
    int mmx;
};

// Stream, channel mode, routine and form together make every name distinct, which GoogleTest
// demands of the instances of one suite.
std::string AdvanceCaseName(const ::testing::TestParamInfo<AdvanceCase>& info) {
    const AdvanceCase& c = info.param;
    const char* modes[] = {"left", "right", "stereo", "mix"};
    return qvrtest::CaseName(std::string(c.stream.name) + "_" + modes[c.channel_mode] + "_" + RoutineName(c.routine) +
                             (c.mmx ? "_mmx" : "_float"));
}

// Six two-channel streams in four modes and three single-channel streams in one, each with three
// routines and two forms: (6 * 4 + 3) * 6 = 162 cases.
std::vector<AdvanceCase> AllAdvanceCases() {
    std::vector<AdvanceCase> cases;
    for (const StreamKind& s : kStreams)
        for (int mode = 0; mode < 4; ++mode) {
            if (s.header.mode == 3 && mode != 2) continue;  // a single-channel stream ignores the mode
            for (Routine r : {Routine::Full, Routine::Half, Routine::Interpolated})
                for (int mmx : {0, 1}) cases.push_back({s, mode, r, mmx});
        }
    return cases;
}

class PcmWritePositionAdvance : public ::testing::TestWithParam<AdvanceCase> {};

// Silent frames are enough because only the write position and the untouched markers are examined,
// not the sample values.
TEST_P(PcmWritePositionAdvance, MatchesTheRoutingTableAndStaysInside) {
    const AdvanceCase& c = GetParam();
    const int frames = 3;
    const auto bytes = l12test::Repeat(l12test::SilentFrame(c.stream.header), frames);
    DecodeOptions o;
    o.routine = c.routine;
    o.mmx = c.mmx;
    o.channel_mode = c.channel_mode;
    const l12test::CheckedDecode d = l12test::DecodeChecked(bytes, o);
    // Two channels come out only when the stream has two and the mode asks for stereo; left, right
    // and mix each give one.
    const int channels = c.stream.header.mode != 3 && c.channel_mode == 2 ? 2 : 1;
    // Interpolated output counts as full rate. Layer II stereo gives 1152 / 2 * 2 = 1152 samples
    // at half rate and 2304 otherwise; a left-only Layer III frame at 24 kHz gives 576 / 2 * 1 =
    // 288 at half rate.
    const int per_frame = c.stream.samples_per_channel / (c.routine == Routine::Half ? 2 : 1) * channels;
    EXPECT_EQ(d.stray, "");
    // This has to stop the test on a wrong count, since the loop below indexes advances up to
    // frames.
    ASSERT_EQ(d.advances.size(), size_t(frames));
    for (int i = 0; i < frames; ++i) EXPECT_EQ(d.advances[i], per_frame) << "frame " << i;
    EXPECT_EQ(d.last_result, 0) << "after the last frame the routine finds none";
}

INSTANTIATE_TEST_SUITE_P(Layer12Routing, PcmWritePositionAdvance, ::testing::ValuesIn(AllAdvanceCases()),
                         AdvanceCaseName);

// Layer 4 is written as layer bits 00. Such a frame still makes the routine return non-zero, so it
// is recorded as an advance of 0. That sets it apart from the end of the stream, where the routine
// returns 0 and no advance is recorded.
TEST(DecodeRoutines, ReservedLayerFramesAreSkippedWithNothingWritten) {
    HeaderFields h = Header(1, 4, 10, 0);
    for (Routine r : {Routine::Full, Routine::Half, Routine::Interpolated}) {
        DecodeOptions o;
        o.routine = r;
        const l12test::CheckedDecode d = l12test::DecodeChecked(l12test::Repeat(l12test::SilentFrame(h), 3), o);
        EXPECT_EQ(d.stray, "") << RoutineName(r);
        ASSERT_EQ(d.advances.size(), 3u) << RoutineName(r);
        for (int32_t a : d.advances) EXPECT_EQ(a, 0) << RoutineName(r);
    }
}

// The first call already returns 0, so the driver leaves its loop before it records an advance.
TEST(DecodeRoutines, NoSyncWordMeansNoFrameAndNothingWritten) {
    const std::vector<uint8_t> zeros(5000, 0);
    for (Routine r : {Routine::Full, Routine::Half, Routine::Interpolated}) {
        DecodeOptions o;
        o.routine = r;
        const l12test::CheckedDecode d = l12test::DecodeChecked(zeros, o);
        EXPECT_TRUE(d.advances.empty()) << RoutineName(r);
        EXPECT_EQ(d.last_result, 0) << RoutineName(r);
        EXPECT_TRUE(d.pcm.empty()) << RoutineName(r);
    }
}

// ---- How the outputs relate -------------------------------------------------

struct Source {
    std::string name;
    std::string path;
};

// Two-channel Layer I and II streams: conformance streams and an encoder's file.
std::vector<Source> StereoSources() {
    // The list is empty when neither the shared vectors nor the encoder is available; the tests
    // that use it then skip themselves.
    std::vector<Source> s;
    if (!qvrtest::SharedDir().empty())
        for (const char* v : {"l1-fl1", "l2-fl10", "l2-test32"})
            s.push_back({v, qvrtest::VectorPath(std::string(v) + ".bit")});
    const std::string tl = l12test::Twolame(44100, 2, "-b 192 -m s");
    if (!tl.empty()) s.push_back({"twolame-44k-stereo", tl});
    return s;
}

qvrtest::DecodeResult Decode(const std::string& path, Routine r, int mode, int mmx) {
    DecodeOptions o;
    o.routine = r;
    o.channel_mode = mode;
    o.mmx = mmx;
    return qvrtest::DecodeFile(path, o);
}

// The first index where a and b differ, or -1.
long FirstDifference(const std::vector<int16_t>& a, const std::vector<int16_t>& b) {
    // Lengths are compared first. When they differ the result is the shorter length, whatever the
    // samples before it hold: sizes 3 and 2 give 2. Two empty vectors count as equal.
    if (a.size() != b.size()) return long(std::min(a.size(), b.size()));
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i]) return long(i);
    return -1;
}

// The float half-rate output must equal sample frames 0, 2, 4 and so on of the full-rate output,
// where a frame is one sample for each output channel.
TEST(OutputFacts, FloatHalfRateIsFullRateDecimatedByTwo) {
    const auto sources = StereoSources();
    if (sources.empty()) GTEST_SKIP() << "no vectors and no twolame";
    for (const Source& s : sources) {
        for (int mode : {2, 1, 3}) {
            const auto full = Decode(s.path, Routine::Full, mode, 0);
            const auto half = Decode(s.path, Routine::Half, mode, 0);
            // Two empty decodes would compare as equal, so an empty result has to fail here.
            ASSERT_GT(full.pcm.size(), 0u) << s.name;
            const int ch = full.channels;
            std::vector<int16_t> decimated;
            // Each step copies one sample frame and passes over the next. In stereo the indices
            // kept are 0, 1, 4, 5, 8, 9; the bound admits only complete frames.
            for (size_t i = 0; i + ch <= full.pcm.size(); i += 2 * ch)
                for (int c = 0; c < ch; ++c) decimated.push_back(full.pcm[i + c]);
            EXPECT_EQ(FirstDifference(half.pcm, decimated), -1) << s.name << " mode " << mode;
        }
    }
}

TEST(OutputFacts, LeftAndRightAreExactlyThatChannelAndMixIsTheAverage) {
    const auto sources = StereoSources();
    if (sources.empty()) GTEST_SKIP() << "no vectors and no twolame";
    for (const Source& s : sources) {
        for (int mmx : {0, 1}) {
            for (Routine r : {Routine::Full, Routine::Half, Routine::Interpolated}) {
                const std::string what = s.name + " " + RoutineName(r) + (mmx ? " mmx" : " float");
                // The stereo decode is the reference: it is split into its two channels, and the
                // three one-channel decodes of the same stream are held against the halves.
                const auto stereo = Decode(s.path, r, 2, mmx);
                ASSERT_EQ(stereo.channels, 2) << what;
                std::vector<int16_t> left, right;
                for (size_t i = 0; i + 1 < stereo.pcm.size(); i += 2) {
                    left.push_back(stereo.pcm[i]);
                    right.push_back(stereo.pcm[i + 1]);
                }
                if (r != Routine::Interpolated || mmx) {
                    // Interpolating mono and stereo areas round differently; the
                    // channels are exact wherever the synthesis alone decides.
                    EXPECT_EQ(FirstDifference(Decode(s.path, r, 0, mmx).pcm, left), -1) << what << " left";
                    EXPECT_EQ(FirstDifference(Decode(s.path, r, 1, mmx).pcm, right), -1) << what << " right";
                }
                const auto mix = Decode(s.path, r, 3, mmx).pcm;
                // Equal lengths are required before the loop below uses one index for mix, left
                // and right.
                ASSERT_EQ(mix.size(), left.size()) << what;
                size_t bad = 0, first_bad = 0;
                for (size_t i = 0; i < mix.size(); ++i) {
                    // The float check works on doubled values so that an odd sum needs no
                    // rounding. For 5 and 8 the sum is 13: a mix of 6 or 7 is off by 1 and passes,
                    // while 8 is off by 3 and passes only with the interpolating routine. The MMX
                    // form must give exactly 2 + 4 = 6.
                    const int l = left[i], rr = right[i];
                    // The MMX form mixes by (l >> 1) + (r >> 1) of its own outputs;
                    // the float form rounds the sum once (and the interpolation
                    // of the mixed and of the stereo output once more each).
                    const bool ok = mmx ? mix[i] == (l >> 1) + (rr >> 1)
                                        : std::abs(2 * mix[i] - (l + rr)) <= (r == Routine::Interpolated ? 3 : 2);
                    // The count rises for each bad sample, but the index is stored only while the
                    // count was still 0, so it stays at the first one.
                    if (!ok && !bad++) first_bad = i;
                }
                // The streamed operands are evaluated only when the expectation fails, so the
                // samples are looked up only when there is a bad one to show.
                EXPECT_EQ(bad, 0u) << what << ": mix first off at sample " << first_bad << " (" << mix[first_bad]
                                   << " from " << left[first_bad] << ", " << right[first_bad] << ")";
            }
        }
    }
}

// The interpolating routine puts the half-rate synthesis at the odd
// positions and interpolates the even ones from the real samples around them.
TEST(OutputFacts, InterpolatedOutputIsHalfRateSamplesWithAveragesBetween) {
    const auto sources = StereoSources();
    if (sources.empty()) GTEST_SKIP() << "no vectors and no twolame";
    for (const Source& s : sources) {
        for (int mode : {2, 0, 3}) {
            const auto half = Decode(s.path, Routine::Half, mode, 0);
            const auto interp = Decode(s.path, Routine::Interpolated, mode, 0);
            const int ch = half.channels;
            // This makes every index up to (2 * f + 1) * ch + c valid in the loops below.
            ASSERT_EQ(interp.pcm.size(), 2 * half.pcm.size()) << s.name << " mode " << mode;
            const size_t frames = half.pcm.size() / size_t(ch);
            for (size_t f = 0; f < frames; ++f) {
                for (int c = 0; c < ch; ++c) {
                    const int real = half.pcm[f * ch + c];
                    // Ahead of the first half-rate sample the interpolation starts from 0, so
                    // output frame 0 is half the first real sample.
                    const int prev = f ? half.pcm[(f - 1) * ch + c] : 0;
                    // Half-rate frame f lands unchanged at output frame 2 * f + 1, after the
                    // average that leads up to it.
                    ASSERT_EQ(interp.pcm[(2 * f + 1) * ch + c], real)
                        << s.name << " mode " << mode << " frame " << 2 * f + 1 << " channel " << c;
                    // Stereo halves each sample before adding, while one channel adds first. For 3
                    // and 5 that is 1 + 2 = 3 against 8 >> 1 = 4, so the two cases cannot share
                    // one formula.
                    const int between = ch == 2 ? (prev >> 1) + (real >> 1) : (prev + real) >> 1;
                    ASSERT_EQ(interp.pcm[2 * f * ch + c], between)
                        << s.name << " mode " << mode << " frame " << 2 * f << " channel " << c;
                }
            }
        }
    }
}

// With the MMX form the interpolating routine must match the full-rate output sample for sample.
// Its half rate keeps frames 1, 3, 5 and so on, where the float form keeps 0, 2, 4.
TEST(OutputFacts, MmxFormInterpolatedIsFullRateAndHalfRateKeepsOddSamples) {
    const auto sources = StereoSources();
    if (sources.empty()) GTEST_SKIP() << "no vectors and no twolame";
    for (const Source& s : sources) {
        for (int mode : {2, 0, 3}) {
            const auto full = Decode(s.path, Routine::Full, mode, 1);
            EXPECT_EQ(FirstDifference(Decode(s.path, Routine::Interpolated, mode, 1).pcm, full.pcm), -1)
                << s.name << " mode " << mode;
            const auto half = Decode(s.path, Routine::Half, mode, 1);
            const int ch = full.channels;
            std::vector<int16_t> odd;
            // Starting at ch passes over frame 0. In stereo the indices kept are 2, 3, 6, 7; with
            // one channel they are 1, 3, 5.
            for (size_t i = size_t(ch); i + ch <= full.pcm.size(); i += 2 * ch)
                for (int c = 0; c < ch; ++c) odd.push_back(full.pcm[i + c]);
            EXPECT_EQ(FirstDifference(half.pcm, odd), -1) << s.name << " mode " << mode;
        }
    }
}

// Both synthesis forms put the same channel at the same place: the MMX
// form's output is the floating-point output within its few LSB.
TEST(OutputFacts, MmxFormOutputLiesCloseToTheFloatOutput) {
    const auto sources = StereoSources();
    if (sources.empty()) GTEST_SKIP() << "no vectors and no twolame";
    for (const Source& s : sources) {
        for (int mode : {2, 1, 3}) {
            const auto flt = Decode(s.path, Routine::Full, mode, 0);
            const auto mmx = Decode(s.path, Routine::Full, mode, 1);
            ASSERT_EQ(mmx.pcm.size(), flt.pcm.size()) << s.name;
            const qvrtest::PcmDiff d = qvrtest::ComparePcm(mmx.pcm, flt.pcm);
            // The RMS limit bounds the general deviation, and the maximum below catches a single
            // sample that is far off and would vanish in the mean.
            EXPECT_LE(d.rms, 4.0) << s.name << " mode " << mode;
            EXPECT_LE(d.max, 24) << s.name << " mode " << mode << ", first difference at " << d.first_index;
        }
    }
}

// A one-channel output synthesises through history 0 whichever channel it
// takes; history 1 stays where the restart put it.
TEST(DecodeRoutines, RightChannelOutputRunsThroughSynthesisState0) {
    // A Layer II frame holds 1152 samples per channel, or 36 synthesis blocks of 32, so two frames
    // run 72 blocks.
    const auto bytes = l12test::Repeat(l12test::SilentFrame(Header(1, 2, 10, 0)), 2);
    for (int mmx : {0, 1}) {
        DecodeOptions o;
        o.channel_mode = 1;
        o.mmx = mmx;
        const auto result = qvrtest::DecodeBytes(bytes, o);
        ASSERT_EQ(result.frames, 2u);
        // The decoder is global, so the synthesis state can still be read here after the decode
        // has returned.
        const qvr::SynthesisState& synth = qvr::Decoder.synth;
        if (mmx) {
            EXPECT_EQ(synth.mmx.MmxRingIndex[1], 64) << "ring 1 never moved";
            // The index moves down by 64 for each block around a ring of 1024. 72 * 64 = 4608
            // leaves 512, and 64 - 512 + 1024 = 576; adding 1024 keeps the left side of the last
            // remainder from being negative.
            EXPECT_EQ(synth.mmx.MmxRingIndex[0], (64 - 72 * 64 % 1024 + 1024) % 1024) << "ring 0 took all 72 blocks";
        } else {
            // Slot 15 and parity 1 are the values after a restart, so finding them here shows that
            // history 1 was not advanced.
            EXPECT_EQ(synth.flt.slot[1], 15);
            EXPECT_EQ(synth.flt.parity[1], 1);
            // The slot moves up by one for each block and wraps at 16: 15 + 72 = 87, which leaves
            // 7. That differs from the starting 15, so a history that never ran would fail.
            EXPECT_EQ(synth.flt.slot[0], (15 + 72) % 16) << "history 0 took all 72 blocks";
        }
    }
}

}  // namespace
