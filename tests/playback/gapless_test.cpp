// SPDX-License-Identifier: MIT
// Gapless playback: three consecutive parts of one recording, each encoded
// on its own, played as a chain on one device give exactly the recording's
// samples, at offset 0, as mpg123 decodes the parts one after the other.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "interface/decoder_state.h"
#include "interface/entry_points.h"
#include "platform/stream_lib.h"
#include "platform/wave_out.h"
#include "support/playback_fixtures.h"
#include "support/test_support.h"
#include "qvraudio.h"

namespace {

// With kPartSamples this fixes the expected length: 3 parts of 441000 samples in 2 channels are
// 2646000 values.
constexpr int kParts = 3;
constexpr int64_t kPartSamples = 441000;  // 10 s at 44.1 kHz

// Prepares one noisy sweep cut into three parts, each encoded by itself, so every part brings its
// own encoder delay and padding that playback has to remove at the joins.
class Gapless : public qvrtest::PlaybackTest {
protected:
    // A skip in SetUp also keeps the test body from running, so the tests can rely on the tools
    // and on parts_ being filled.
    void SetUp() override {
        PlaybackTest::SetUp();
        for (const char* tool : {"sox", "lame", "mpg123"})
            if (!qvrtest::HaveTool(tool)) GTEST_SKIP() << tool << " is not installed";
        dir_ = qvrtest::TempDir() + "/gapless";
        qvrtest::MakeFreshDir(dir_);
        // A sweep with a little noise: any sample lost or doubled at a join shows.
        ASSERT_EQ(qvrtest::Run("sox -n -r 44100 -c 2 -b 16 " + dir_ + "/whole.wav synth 30 sine 100-4000 synth 30 " +
                               "pinknoise mix vol 0.5 2>/dev/null"),
                  0);
        // Part k begins at second 10 * k and lasts 10 seconds, so the parts meet without gap or
        // overlap.
        for (int k = 0; k < kParts; ++k) {
            const std::string part = dir_ + "/part" + std::to_string(k);
            ASSERT_EQ(
                qvrtest::Run("sox " + dir_ + "/whole.wav " + part + ".wav trim " + std::to_string(10 * k) + " 10"), 0);
            ASSERT_EQ(qvrtest::Run("lame --quiet -b 192 " + part + ".wav " + part + ".mp3"), 0);
            parts_.push_back(part + ".mp3");
        }
        // The float form, as close to mpg123's as the two roundings allow.
        qvr::Decoder.shared.routing.MmxPresent = 0;
        qvr::VirtualDeviceConfigure({0xFFF, false, 1});
    }
    std::string dir_;
    std::vector<std::string> parts_;
};

// The trim of the first part, as a host computes it from the stream facts.
void TrimFromFacts() {
    const auto* f = reinterpret_cast<const QvrsysFacts*>(qvr::StreamLib().Query(QVRSYS_QUERY_FACTS, 0));
    ASSERT_NE(f, nullptr);
    ASSERT_GE(f->encoder_delay, 0);
    // What remains of the decoded length once delay and padding are taken off. For example, 385
    // frames of 1152 are 443520 samples; less a delay of 576 and a padding of 1944 that leaves
    // 441000.
    const int64_t kept = f->frames * f->samples_per_frame - f->encoder_delay - f->encoder_padding;
    // The start skips 529 samples more than the encoder delay, while the kept length does not
    // count them.
    ASSERT_EQ(qvraudio_set_trim(f->encoder_delay + 529, kept), 1);
}

// Only the first part is trimmed by hand. The trim and both queued parts are in place before
// AudioPlay, so no join depends on the test keeping up with playback.
TEST_F(Gapless, ChainedPartsGiveTheRecordingSampleForSample) {
    ASSERT_NE(qvr::AudioOpenStream(parts_[0].c_str()), 0);
    qvr::AudioSetRateMode(QVR_RATE_FULL);
    ASSERT_EQ(qvr::AudioInitialise(0), 1);
    TrimFromFacts();
    ASSERT_EQ(qvraudio_queue_next(parts_[1].c_str(), 1), 1);
    ASSERT_EQ(qvraudio_queue_next(parts_[2].c_str(), 1), 1);
    // The count is not assumed to start at 0, so the tests compare differences. Three parts make
    // two joins.
    const int32_t joins_before = qvraudio_joins(nullptr);
    qvr::VirtualDeviceCapture(true);
    ASSERT_EQ(qvr::AudioPlay(), 1);
    ASSERT_TRUE(qvrtest::PlaybackWaitDrained());
    int64_t join_ms = 0;
    EXPECT_EQ(qvraudio_joins(&join_ms), joins_before + 2);
    // Two parts of 10 s lie before the second join, hence 20000 ms.
    EXPECT_NEAR(double(join_ms), 20000.0, 1.0) << "the second join sounds where the second part ends";
    qvr::VirtualDeviceCapture(false);
    const std::vector<int16_t> ours = qvrtest::DevicePcm();

    const std::string theirs = dir_ + "/mpg123.raw";
    ASSERT_EQ(qvrtest::Run("mpg123 -q -s " + parts_[0] + " " + parts_[1] + " " + parts_[2] + " > " + theirs), 0);
    const std::vector<int16_t> ref = qvrtest::ReadPcm16(theirs);
    ASSERT_EQ(ref.size(), size_t(2 * kParts * kPartSamples)) << "mpg123 gives the recording's length";
    // Equal lengths are required first, since the loop indexes both sequences with the same i and
    // no search for an offset.
    ASSERT_EQ(ours.size(), ref.size());
    // Two decoders may round differently, so a difference up to 4 passes. A shifted join would go
    // far beyond that in a sweep with noise.
    for (size_t i = 0; i < ref.size(); ++i)
        ASSERT_LE(std::abs(ours[i] - ref[i]), 4) << "sample " << i / 2 << " of channel " << i % 2;
}

// The mono part is accepted into the queue, but at the end of the stereo part no join takes place
// and the data counts as ended.
TEST_F(Gapless, AStreamOfAnotherFormatIsNotChained) {
    const std::string other = dir_ + "/mono.mp3";
    ASSERT_EQ(qvrtest::Run("sox " + dir_ + "/part0.wav -c 1 " + dir_ + "/mono.wav && lame --quiet " + dir_ +
                           "/mono.wav " + other),
              0);
    ASSERT_NE(qvr::AudioOpenStream(parts_[0].c_str()), 0);
    ASSERT_EQ(qvr::AudioInitialise(0), 1);
    ASSERT_EQ(qvraudio_queue_next(other.c_str(), 1), 1);
    const int32_t joins_before = qvraudio_joins(nullptr);
    ASSERT_EQ(qvr::AudioPlay(), 1);
    ASSERT_TRUE(qvrtest::PlaybackWaitDrained());
    EXPECT_EQ(qvraudio_joins(nullptr), joins_before);
    EXPECT_EQ(qvr::AudioControl(QVR_CMD_END_OF_DATA, 0), 1);
}

// Opening a stream drops the queue of the one before.
TEST_F(Gapless, ANewStreamClearsWhatWasQueued) {
    ASSERT_NE(qvr::AudioOpenStream(parts_[0].c_str()), 0);
    // This part has the same format as the one opened next, so it would be joined if it were still
    // queued. The unchanged count therefore shows that the queue was emptied.
    ASSERT_EQ(qvraudio_queue_next(parts_[1].c_str(), 1), 1);
    ASSERT_NE(qvr::AudioOpenStream(parts_[2].c_str()), 0);
    ASSERT_EQ(qvr::AudioInitialise(0), 1);
    const int32_t joins_before = qvraudio_joins(nullptr);
    ASSERT_EQ(qvr::AudioPlay(), 1);
    ASSERT_TRUE(qvrtest::PlaybackWaitDrained());
    EXPECT_EQ(qvraudio_joins(nullptr), joins_before);
}

}  // namespace
