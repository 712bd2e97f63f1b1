// SPDX-License-Identifier: MIT
// Filling one buffer: passes per buffer, Layer I passes of three frames,
// frames without PCM, the end of the data, and streams that would not fit.
#include <gtest/gtest.h>

#include "interface/decoder_state.h"
#include "interface/entry_points.h"
#include "playback/playback.h"
#include "qvraudio.h"
#include "support/playback_fixtures.h"
#include "support/case_names.h"

namespace {

using qvr::Decoder;
using qvrtest::FakeDecodeScript;

// One row of the fill table: the script handed to the fake decode routine, the passes asked for
// per buffer, and what one DecodeIntoBuffer call must then return, write and consume.
struct FillCase {
    const char* name;
    FakeDecodeScript fake;
    int32_t frames_per_buffer;
    // Tells whether the data goes on, not whether anything was written: the row with one frame for
    // two passes expects 0 together with 2304 samples.
    int expected_result;
    int32_t expected_samples;
    // Includes the call that finds no more data and those that yield no PCM: three empty frames
    // and one full one make 4.
    int64_t expected_calls;
};

class PlaybackFill : public qvrtest::PlaybackTest, public ::testing::WithParamInterface<FillCase> {};

TEST_P(PlaybackFill, WritesWholePassesIntoTheBuffer) {
    const FillCase& c = GetParam();
    // With this flag set the fill returns before its first decode, so it has to be clear for the
    // script to run.
    Decoder.bits.reader.EndOfStream = 0;
    qvr::AudioControl(QVR_CMD_FRAMES_PER_BUFFER, c.frames_per_buffer);
    qvrtest::FakeDecodeInstall(c.fake);
    int16_t* area = Decoder.play.PcmArea[5];
    const int r = qvr::DecodeIntoBuffer(area);
    EXPECT_EQ(r, c.expected_result) << c.name;
    // Must stop the test on a mismatch, because the loop below reads exactly expected_samples from
    // the area.
    ASSERT_EQ(Decoder.shared.pcm.PcmWritePosition, c.expected_samples) << c.name;
    EXPECT_EQ(qvrtest::FakeDecodeCalls(), c.expected_calls) << c.name;
    EXPECT_EQ(qvrtest::FakeDecodeViolations(), 0) << c.name;
    // The expected values run on across frames, so a gap or an overlap where two frames meet shows
    // up as a wrong sample.
    const auto expected = qvrtest::FakePcmSequence(c.expected_samples);
    for (int32_t i = 0; i < c.expected_samples; ++i)
        ASSERT_EQ(area[i], expected[size_t(i)]) << c.name << ": sample " << i;
}

// samples, layer, frames, tail, empty_first
INSTANTIATE_TEST_SUITE_P(
    Cases, PlaybackFill,
    ::testing::Values(
        FillCase{"Layer II stereo, one pass", {2304, 2, 100, 0, 0}, 1, 1, 2304, 1},
        FillCase{"Layer II stereo, two passes fill 9216 bytes", {2304, 2, 100, 0, 0}, 2, 1, 4608, 2},
        FillCase{"Layer II mono, two passes", {1152, 2, 100, 0, 0}, 2, 1, 2304, 2},
        FillCase{"Layer III LSF stereo, two passes", {1152, 3, 100, 0, 0}, 2, 1, 2304, 2},
        FillCase{"Layer I stereo: a pass is three frames", {768, 1, 100, 0, 0}, 1, 1, 2304, 3},
        FillCase{"Layer I stereo, two passes", {768, 1, 100, 0, 0}, 2, 1, 4608, 6},
        FillCase{"Layer I mono, two passes", {384, 1, 100, 0, 0}, 2, 1, 2304, 6},
        FillCase{"frames without PCM do not count while the buffer is empty", {2304, 2, 100, 0, 3}, 1, 1, 2304, 4},
        FillCase{"the data ends after one of two passes", {2304, 2, 1, 0, 0}, 2, 0, 2304, 2},
        FillCase{"the data ends at once", {2304, 2, 0, 0, 0}, 1, 0, 0, 1},
        FillCase{"the data ends inside a frame: what was written stays", {2304, 2, 0, 500, 0}, 1, 0, 500, 1},
        FillCase{"a Layer I pass cut short by the end", {768, 1, 1, 100, 0}, 1, 0, 868, 2},
        // A stream whose frames are larger than its layer promises (garbage,
        // or a layer switch under the 12-bit sync word) stops at the area's end.
        FillCase{"frames too large for a Layer I pass stay inside the area", {2304, 1, 100, 0, 0}, 2, 1, 6912, 3}),
    qvrtest::NameField());

using PlaybackFillEdge = qvrtest::PlaybackTest;

TEST_F(PlaybackFillEdge, StopsAtTheEndOfStreamFlagWithoutDecoding) {
    qvrtest::FakeDecodeInstall({});
    Decoder.bits.reader.EndOfStream = 1;
    EXPECT_EQ(qvr::DecodeIntoBuffer(Decoder.play.PcmArea[0]), 0);
    EXPECT_EQ(qvrtest::FakeDecodeCalls(), 0);
    EXPECT_EQ(Decoder.shared.pcm.PcmWritePosition, 0);
    // Decoder outlives the test, so the flag is not left set.
    Decoder.bits.reader.EndOfStream = 0;
}

TEST_F(PlaybackFillEdge, WithoutARoutineDoesNothing) {
    Decoder.shared.settings.DecodeRoutine = nullptr;
    // Clears the other condition that gives 0, which leaves the missing routine as the only cause
    // of the result.
    Decoder.bits.reader.EndOfStream = 0;
    EXPECT_EQ(qvr::DecodeIntoBuffer(Decoder.play.PcmArea[0]), 0);
    EXPECT_EQ(Decoder.shared.pcm.PcmWritePosition, 0);
}

}  // namespace
