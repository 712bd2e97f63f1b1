// SPDX-License-Identifier: MIT
// Streams joined to another format part way through: after the junction the
// learnt sync word no longer matches the real frames, and a byte pattern that
// matches it by chance must not be decoded as a frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/decode_harness.h"
#include "support/playback_streams.h"
#include "support/case_names.h"

namespace {

using qvrtest::DecodeBytes;
using qvrtest::DecodeOptions;
using qvrtest::Routine;

// Decodes a stream alone and again with a second stream of another format appended, then compares
// the samples. The output of the first stream serves as the reference: the joined output has to
// begin with exactly those samples, and what follows them has to be short and quiet. Each case
// runs through both decoding routines, and the whole test is skipped when the streams could not be
// made.
struct JunctionCase {
    const char* name;
    std::string qvrtest::PlaybackStreams::*first;
    std::string qvrtest::PlaybackStreams::*second;
};

class FormatJunction : public ::testing::TestWithParam<JunctionCase> {};

TEST_P(FormatJunction, DecodesTheFirstPartAndThenEndsWithoutNoise) {
    const JunctionCase& c = GetParam();
    const qvrtest::PlaybackStreams& files = qvrtest::PlaybackStreamFiles();
    if (!files.ok) GTEST_SKIP() << "sox, twolame or lame is missing: no streams to join";
    const std::vector<uint8_t> first = qvrtest::StreamLibraryBytes(files.*c.first);
    const std::vector<uint8_t> second = qvrtest::StreamLibraryBytes(files.*c.second);
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    std::vector<uint8_t> joined = first;
    joined.insert(joined.end(), second.begin(), second.end());
    for (Routine routine : {Routine::Full, Routine::Interpolated}) {
        DecodeOptions o;
        o.routine = routine;
        const qvrtest::DecodeResult alone = DecodeBytes(first, o);
        const qvrtest::DecodeResult both = DecodeBytes(joined, o);
        ASSERT_GT(alone.pcm.size(), 0u) << c.name;
        // This has to stop the test before std::equal runs, because that call reads as many
        // samples from the joined output as the reference holds and would run past the end of a
        // shorter one.
        ASSERT_GE(both.pcm.size(), alone.pcm.size()) << c.name;
        EXPECT_TRUE(std::equal(alone.pcm.begin(), alone.pcm.end(), both.pcm.begin()))
            << c.name << ": the part before the junction decodes as it does alone";
        // Anything after the junction may only be a stray frame of silence-level
        // sound, never decoded noise.
        const size_t tail = both.pcm.size() - alone.pcm.size();
        size_t loud = 0;
        // Widening to int before std::abs keeps the most negative sample correct. The comparison
        // adds 1 for a loud sample: -16384 counts, 16383 does not.
        for (size_t i = alone.pcm.size(); i < both.pcm.size(); ++i) loud += std::abs(int(both.pcm[i])) >= 16384;
        EXPECT_EQ(loud, 0u) << c.name << ": " << tail << " samples after the junction, " << loud << " of them loud";
        // The limit is 2304 values, as many as 1152 samples for each of two channels.
        EXPECT_LE(tail, 2u * 1152) << c.name << ": decoding went on after the junction";
    }
}

// Each pair changes bits that the learnt 16-bit word covers: the first changes the layer, the
// other two the ID, which is 1 at 44.1 kHz and 0 at 22.05 kHz.
INSTANTIATE_TEST_SUITE_P(Streams, FormatJunction,
                         ::testing::Values(JunctionCase{"mp2 then mp3", &qvrtest::PlaybackStreams::l2,
                                                        &qvrtest::PlaybackStreams::l3},
                                           JunctionCase{"44.1 kHz mp3 then 22.05 kHz", &qvrtest::PlaybackStreams::l3,
                                                        &qvrtest::PlaybackStreams::l3_22},
                                           JunctionCase{"22.05 kHz mp3 then 44.1 kHz", &qvrtest::PlaybackStreams::l3_22,
                                                        &qvrtest::PlaybackStreams::l3}),
                         qvrtest::NameField());

}  // namespace
