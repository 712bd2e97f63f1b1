// SPDX-License-Identifier: MIT
// The echo: the pass d passes back, halved, channels exchanged in stereo;
// saturation; the delay command's limits.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "interface/decoder_state.h"
#include "interface/entry_points.h"
#include "playback/playback.h"
#include "support/playback_fixtures.h"
#include "qvraudio.h"
#include "support/case_names.h"
#include "support/test_support.h"

namespace {

using qvr::Decoder;
using PlaybackEcho = qvrtest::PlaybackTest;

// Takes an int because a sample plus a halved one can reach -32768 - 16384 = -49152, which has to
// be clamped before it is narrowed to 16 bits.
int16_t Saturate(int v) { return int16_t(std::clamp(v, -32768, 32767)); }

// The expected echo is built from the dry signal of the pass before, so an echo is not itself
// echoed again. Pass 2 opens the second buffer and takes its echo from pass 1 in the first, which
// shows that the ring carries over from buffer to buffer.
TEST_F(PlaybackEcho, DelayOneAddsThePreviousPassHalvedWithChannelsExchanged) {
    // Two buffers of two stereo passes each.
    Decoder.bits.reader.EndOfStream = 0;
    qvr::AudioControl(QVR_CMD_FRAMES_PER_BUFFER, 2);
    Decoder.play.WaveFormat.nChannels = 2;
    qvrtest::FakeDecodeInstall({2304, 2, 100, 0, 0});
    ASSERT_EQ(qvr::AudioControl(QVR_CMD_ECHO, 1), 0);
    std::vector<int16_t> out;
    for (int b = 0; b < 2; ++b) {
        ASSERT_EQ(qvr::DecodeIntoBuffer(Decoder.play.PcmArea[b]), 1);
        out.insert(out.end(), Decoder.play.PcmArea[b], Decoder.play.PcmArea[b] + 4608);
    }
    const auto dry = qvrtest::FakePcmSequence(4 * 2304);
    for (size_t i = 0; i < out.size(); ++i) {
        const size_t pass = i / 2304;
        int expected = dry[i];
        if (pass > 0) {
            // For i = 4609 the pass is 2 and the partner 4608, so the echo comes from dry[2304],
            // the left sample of the same frame one pass earlier.
            const size_t partner = (i % 2 == 0) ? i + 1 : i - 1;  // the other channel, same frame
            expected += dry[partner - 2304] >> 1;
        }
        ASSERT_EQ(out[i], Saturate(expected)) << "sample " << i << " of pass " << pass;
    }
}

TEST_F(PlaybackEcho, HalvesTowardMinusInfinityAndSaturates) {
    Decoder.play.WaveFormat.nChannels = 2;
    qvr::EchoSetDelay(1);
    int16_t first[2] = {-3, 32767};
    // With delay 1 the store goes to block 1 while the mix reads the cleared block 0. After both,
    // the read position stands at block 1, where the second mix finds this pass. Storing before
    // mixing keeps the echo out of what is stored.
    qvr::EchoStore(first, 2);
    qvr::EchoMix(first, 2);
    EXPECT_EQ(Decoder.play.EchoRing[1][0], 16383) << "the right sample goes to the left";
    EXPECT_EQ(Decoder.play.EchoRing[1][1], -2) << "-3 halves to -2";
    int16_t second[2] = {32767, 5};
    qvr::EchoStore(second, 2);
    qvr::EchoMix(second, 2);
    EXPECT_EQ(second[0], 32767) << "32767 + 16383 saturates";
    // 5 plus the stored -2 gives 3. A division that rounds toward zero would have stored -1 and
    // given 4.
    EXPECT_EQ(second[1], 3);
    // Mixing saturates in both directions.
    Decoder.play.EchoRing[Decoder.shared.worker.EchoReadBlock][0] = 20000;
    // With 20000 already on the left, the mix reaches 32767 + 20000 = 52767 and -32768 - 1 =
    // -32769, one sum beyond each end of the 16-bit range.
    Decoder.play.EchoRing[Decoder.shared.worker.EchoReadBlock][1] = -1;
    int16_t third[2] = {32767, -32768};
    qvr::EchoMix(third, 2);
    EXPECT_EQ(third[0], 32767);
    EXPECT_EQ(third[1], -32768);
}

// One sample holds no whole pair, so neither call touches the data or moves on: the positions stay
// at 0 and 3, as the delay of 3 set them.
TEST_F(PlaybackEcho, APassOfOneSampleChangesNothing) {
    qvr::EchoSetDelay(3);
    int16_t one[1] = {1000};
    qvr::EchoStore(one, 1);
    qvr::EchoMix(one, 1);
    EXPECT_EQ(one[0], 1000);
    EXPECT_EQ(Decoder.shared.worker.EchoReadBlock, 0);
    EXPECT_EQ(Decoder.shared.worker.EchoWriteBlock, 3);
}

// In these modes each sample is halved in its own place: 100, -100, 7, 9 become 50, -50, 3, 4. An
// exchange would put -50 first.
TEST_F(PlaybackEcho, SingleChannelOutputStoresWithoutExchanging) {
    for (int mode : {0, 1, 3}) {
        qvr::SetOutputChannels(mode);
        qvr::EchoSetDelay(1);
        int16_t pcm[4] = {100, -100, 7, 9};
        qvr::EchoStore(pcm, 4);
        EXPECT_EQ(Decoder.play.EchoRing[1][0], 50) << "mode " << mode;
        EXPECT_EQ(Decoder.play.EchoRing[1][1], -50) << "mode " << mode;
        EXPECT_EQ(Decoder.play.EchoRing[1][2], 3) << "mode " << mode;
        EXPECT_EQ(Decoder.play.EchoRing[1][3], 4) << "mode " << mode;
    }
    // A single-channel stream played as such has no channels to exchange either.
    qvr::SetOutputChannels(2);
    // Output mode 2 alone does not cause the exchange. With one channel in the wave format,
    // neighbouring samples follow each other in time and must keep their order.
    Decoder.play.WaveFormat.nChannels = 1;
    qvr::EchoSetDelay(1);
    int16_t mono[2] = {100, -100};
    qvr::EchoStore(mono, 2);
    EXPECT_EQ(Decoder.play.EchoRing[1][0], 50);
    // Puts the stereo format back, since Decoder is shared state.
    Decoder.play.WaveFormat.nChannels = 2;
}

TEST_F(PlaybackEcho, StoresAndMixesAtMostOnePassAndWholePairs) {
    qvr::EchoSetDelay(1);
    // 3001 is both longer than a pass of 2304 samples and odd, so the store has to cut it down to
    // fit one block.
    std::vector<int16_t> big(3001, 2);
    qvr::EchoStore(big.data(), 3001);
    // The store above went to block 1, so block 0, which the next mix reads, is filled by hand.
    // Within the pass each sample becomes 2 + 5 = 7.
    for (int i = 0; i < 2304; ++i) Decoder.play.EchoRing[0][i] = 5;
    qvr::EchoMix(big.data(), 3001);
    EXPECT_EQ(big[2303], 7);
    EXPECT_EQ(big[2304], 2) << "beyond one pass nothing is mixed";
    std::vector<int16_t> odd(5, 2);
    // The first mix moved the read position, so the block is looked up again here. Five samples
    // hold two pairs, and indexes 0 to 3 take the echo.
    for (int i = 0; i < 2304; ++i) Decoder.play.EchoRing[Decoder.shared.worker.EchoReadBlock][i] = 5;
    qvr::EchoMix(odd.data(), 5);
    EXPECT_EQ(odd[3], 7);
    EXPECT_EQ(odd[4], 2) << "an odd last sample is left alone";
}

// A delay command argument and the write block it must lead to. Arguments are limited to 0 through
// 8, so 9 gives 8 and -1 gives 0.
struct DelayCase {
    intptr_t argument;
    int32_t write_block;  // with the read block 0; equal means off
};

class PlaybackEchoDelay : public qvrtest::PlaybackTest, public ::testing::WithParamInterface<DelayCase> {};

TEST_P(PlaybackEchoDelay, EchoCommandKeepsThePositionsInsideTheRing) {
    const DelayCase& c = GetParam();
    // A pass stored in block 4 the way the worker stores it.
    Decoder.shared.worker.EchoWriteBlock = 4;
    // Both samples are equal, so the block holds 99 twice whether or not the channels are
    // exchanged.
    int16_t pass[2] = {198, 198};
    qvr::EchoStore(pass, 2);
    // Shows that the store reached block 4. Without this, the zeros checked after the command
    // would prove nothing about clearing.
    ASSERT_EQ(Decoder.play.EchoRing[4][1], 99);
    // Moves the read position away from 0, so that the check below sees the command reset it.
    Decoder.shared.worker.EchoReadBlock = 5;
    EXPECT_EQ(qvr::AudioControl(QVR_CMD_ECHO, c.argument), 0);
    EXPECT_EQ(Decoder.shared.worker.EchoReadBlock, 0) << "delay " << c.argument;
    EXPECT_EQ(Decoder.shared.worker.EchoWriteBlock, c.write_block) << "delay " << c.argument;
    EXPECT_EQ(Decoder.play.EchoRing[4][0], 0) << "the ring is cleared";
    EXPECT_EQ(Decoder.play.EchoRing[4][1], 0) << "the ring is cleared";
    // A pass stored after one clear is cleared by the next.
    Decoder.shared.worker.EchoWriteBlock = 2;
    qvr::EchoStore(pass, 2);
    EXPECT_EQ(qvr::AudioControl(QVR_CMD_ECHO, c.argument), 0);
    EXPECT_EQ(Decoder.play.EchoRing[2][0], 0) << "a pass stored after a clear is cleared too";
}

// The wide arguments must be limited like the small ones, ending at 8 and 0 according to their
// sign.
INSTANTIATE_TEST_SUITE_P(Delays, PlaybackEchoDelay,
                         ::testing::Values(DelayCase{0, 0}, DelayCase{1, 1}, DelayCase{8, 8}, DelayCase{9, 8},
                                           DelayCase{12, 8}, DelayCase{-1, 0}, DelayCase{-9, 0},
                                           DelayCase{qvrtest::WideArgument(40), 8},
                                           DelayCase{-(qvrtest::WideArgument(40)), 0}),
                         [](const ::testing::TestParamInfo<DelayCase>& info) {
                             // gtest takes only letters, digits and underscores in a parameter
                             // name, so the negative delays cannot appear with their minus sign.
                             return "delay_" + qvrtest::NumberName(info.param.argument);
                         });

// The script gives one full frame and then a tail of 100 samples, 2304 + 100 = 2404 in all. The
// fill returns 0 because the data ended, yet the short second pass still gets the echo of the
// first.
TEST_F(PlaybackEcho, APassCutShortByTheEndStillTakesTheEcho) {
    Decoder.bits.reader.EndOfStream = 0;
    Decoder.play.WaveFormat.nChannels = 2;
    qvrtest::FakeDecodeInstall({2304, 2, 1, 100, 0});
    qvr::AudioControl(QVR_CMD_FRAMES_PER_BUFFER, 2);
    qvr::EchoSetDelay(1);
    ASSERT_EQ(qvr::DecodeIntoBuffer(Decoder.play.PcmArea[0]), 0);
    ASSERT_EQ(Decoder.shared.pcm.PcmWritePosition, 2404);
    const auto dry = qvrtest::FakePcmSequence(2404);
    // Starts at the second pass, the first to have an echo behind it: sample 2304 takes half of
    // dry[1].
    for (int i = 2304; i < 2404; ++i) {
        const int partner = (i % 2 == 0) ? i + 1 : i - 1;
        ASSERT_EQ(Decoder.play.PcmArea[0][i], Saturate(dry[i] + (dry[partner - 2304] >> 1))) << "sample " << i;
    }
}

}  // namespace
