// SPDX-License-Identifier: MIT
// The wide output of conversions through QVR_CMD_DECODE_BUFFER: beside each
// decode-only buffer, the precise form's samples as unrounded floats whose
// one rounding is the 16-bit buffer; the other forms' 16-bit samples scaled;
// small buffers refused. The setting is the shared object's (not the DLL's).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "interface/decoder_state.h"
#include "interface/entry_points.h"
#include "support/playback_fixtures.h"
#include "support/playback_streams.h"
#include "support/test_support.h"
#include "qvraudio.h"

#if !defined(_WIN32)
namespace {

using qvr::Decoder;

struct WideCase {
    const char* name;
    int form;  // qvraudio_set_synthesis's number
    bool exact;
};

class WideOutput : public qvrtest::PlaybackTest, public ::testing::WithParamInterface<WideCase> {
protected:
    // The registered pointer belongs to a vector local to the test body, which is gone by now, so
    // it is cleared first, also when a failed ASSERT left the body early. The routing byte is
    // shared state too and would choose the form for later tests.
    void TearDown() override {
        qvraudio_set_wide_output(nullptr, 0);
        Decoder.shared.routing.PreciseSynthesis = 0;
        qvrtest::PlaybackTest::TearDown();
    }
};

TEST_P(WideOutput, FollowsEveryDecodeOnlyBuffer) {
    const WideCase& c = GetParam();
    const std::string& path = qvrtest::PlaybackStreamFiles().l3;
    if (path.empty()) GTEST_SKIP() << "no Layer III stream";
    // Filled with 7.0, outside the range of samples: one left unwritten would scale to 229376,
    // clip to 32767 and differ from nearly any real sample.
    std::vector<float> wide(QVR_WIDE_OUTPUT_SAMPLES, 7.0f);
    ASSERT_EQ(qvraudio_set_wide_output(wide.data(), QVR_WIDE_OUTPUT_SAMPLES - 1), 0) << "too small";
    ASSERT_EQ(qvraudio_set_wide_output(wide.data(), QVR_WIDE_OUTPUT_SAMPLES), 1);
    // Form 1 sets the first flag, form 2 the second, and form 0 leaves both clear.
    Decoder.shared.routing.MmxPresent = uint8_t(c.form == 1);
    Decoder.shared.routing.PreciseSynthesis = uint8_t(c.form == 2);
    ASSERT_GT(qvr::AudioOpenStream(path.c_str()), 0) << path;
    qvr::AudioSetRateMode(QVR_RATE_FULL);
    ASSERT_EQ(qvr::AudioInitialise(0), 1);
    size_t samples = 0, inexact = 0;
    for (int guard = 0; guard < 100000 && !qvr::AudioControl(QVR_CMD_END_OF_DATA, 0); ++guard) {
        int32_t bytes = 0;
        // The call returns the buffer's address as an integer and stores its length in bytes
        // through the pointer; null ends the loop.
        const auto* area = reinterpret_cast<const int16_t*>(
            qvr::AudioControl(QVR_CMD_DECODE_BUFFER, reinterpret_cast<intptr_t>(&bytes)));
        if (!area) break;
        for (int32_t i = 0; i < bytes / 2; ++i) {
            // For example, 0.25 becomes 8192 and matches as it is, while 1.0 becomes 32768 and is
            // clipped to 32767 before the comparison.
            const float v = wide[size_t(i)] * 32768.0f;
            const float clipped = std::min(32767.0f, std::max(-32768.0f, v));
            ASSERT_EQ(int(std::nearbyint(clipped)), area[i]) << c.name << ", sample " << samples + size_t(i);
            // Counts the unclipped value, so a float beyond full scale is inexact as well as one
            // with a fraction.
            inexact += v != float(area[i]);
        }
        samples += size_t(bytes / 2);
    }
    qvr::AudioClose();
    ASSERT_GT(samples, 10000u);
    if (c.exact)
        EXPECT_GT(inexact, samples / 2) << "the precise form's floats are the samples before rounding";
    else
        EXPECT_EQ(inexact, 0u) << "the other forms give their 16-bit samples";
}

INSTANTIATE_TEST_SUITE_P(Conversions, WideOutput,
                         ::testing::Values(WideCase{"precise", 2, true}, WideCase{"float", 0, false},
                                           WideCase{"mmx", 1, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
#endif
