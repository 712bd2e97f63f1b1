// SPDX-License-Identifier: MIT
// Garbage, cut and corrupted streams and short reads played through the
// real decode routines: nothing is written outside the PCM areas, playback
// drains, and the device still gets exactly what decoding without playback
// gives.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "interface/decoder_state.h"
#include "interface/entry_points.h"
#include "playback/playback.h"
#include "support/playback_fixtures.h"
#include "support/playback_streams.h"
#include "support/test_support.h"
#include "qvraudio.h"

namespace {

using qvr::Decoder;

// Damages encoded audio in several ways and checks that playback still delivers exactly what plain
// decoding gives. Each test builds one stream, decodes it buffer by buffer through a command while
// nothing plays, then prepares again and plays the same bytes to the capturing virtual device.
// Both passes go through Prepare, which rewinds the script and applies the same settings, since
// the sample comparison needs them to start alike. The checked routines count calls and violations
// across both passes.
enum class Kind { Random, SyncRich, CutLayer2, CutLayer3, Spliced, Corrupted };

struct GarbageCase {
    const char* name;
    Kind kind;
    int32_t max_read;
    int32_t rate_mode;
    int mmx;
};

// The generator has a fixed seed, so the random bytes are the same on each run and a failure can
// be repeated.
std::vector<uint8_t> Build(Kind kind) {
    const qvrtest::PlaybackStreams& streams = qvrtest::PlaybackStreamFiles();
    std::mt19937 rng(1234);
    std::vector<uint8_t> out;
    // The garbage starts with one good frame, so that the device opens for it.
    const std::vector<uint8_t> good = qvrtest::SilentLayer2Stream(1);
    switch (kind) {
        case Kind::Random:
            out = good;
            for (int i = 0; i < 96 * 1024; ++i) out.push_back(uint8_t(rng()));
            break;
        case Kind::SyncRich:  // a synchronisation candidate every few bytes
            out = good;
            // About one byte in four is 0xFF: a quarter of the draws force it, and 1 in 256 of the
            // rest hit it by chance.
            for (int i = 0; i < 96 * 1024; ++i) out.push_back((rng() % 4 == 0) ? 0xFF : uint8_t(rng()));
            break;
        case Kind::CutLayer2:
            out = qvrtest::ReadFile(streams.l2);
            // Keeps three fifths and three bytes more: a file of 1000 bytes is cut to 603.
            out.resize(out.size() * 3 / 5 + 3);
            break;
        case Kind::CutLayer3:
            out = qvrtest::ReadFile(streams.l3);
            out.resize(out.size() / 2 + 1);
            break;
        case Kind::Spliced: {
            for (const std::string& f : {streams.l2, streams.l3, streams.l1, streams.l2_mono24, streams.l3_22}) {
                if (f.empty()) continue;
                auto part = qvrtest::ReadFile(f);
                // Only the first third of each file is taken, so one stream breaks off and the
                // next begins right behind it.
                out.insert(out.end(), part.begin(), part.begin() + std::ptrdiff_t(part.size() / 3));
            }
            break;
        }
        case Kind::Corrupted:
            out = qvrtest::ReadFile(streams.l3);
            // Replaces the bytes at 37, 248, 459 and so on; the length and the first 37 bytes stay
            // as they were.
            for (size_t i = 37; i < out.size(); i += 211) out[i] = uint8_t(rng());
            break;
    }
    return out;
}

class PlaybackGarbage : public qvrtest::PlaybackTest, public ::testing::WithParamInterface<GarbageCase> {
protected:
    bool Prepare(const GarbageCase& c) {
        // Without the rewind the second pass would start where the first stopped reading.
        script.read_pos = 0;
        Decoder.shared.routing.MmxPresent = uint8_t(c.mmx);
        qvr::AudioResetStream(0);
        qvr::AudioSetRateMode(c.rate_mode);
        if (qvr::AudioInitialise(0) != 1) return false;
        qvrtest::CheckedRoutineInstall();
        return true;
    }
};

TEST_P(PlaybackGarbage, StaysInsideItsBuffersAndPlaysWhatItDecodes) {
    const GarbageCase& c = GetParam();
    if (!qvrtest::PlaybackStreamFiles().ok) GTEST_SKIP() << "sox, twolame or lame is not installed";
    script.data = Build(c.kind);
    script.max_read = c.max_read;
    UseScript();
    qvrtest::CheckedRoutineCountersReset();

    ASSERT_TRUE(Prepare(c)) << c.name;
    std::vector<int16_t> decoded;
    // The guard bounds the loop should the end of the data never come; the check after it tells
    // that case from a normal end.
    for (int guard = 0; guard < 100000 && !qvr::AudioControl(QVR_CMD_END_OF_DATA, 0); ++guard) {
        int32_t bytes = 0;
        const auto* area = reinterpret_cast<const int16_t*>(
            qvr::AudioControl(QVR_CMD_DECODE_BUFFER, reinterpret_cast<intptr_t>(&bytes)));
        ASSERT_NE(area, nullptr) << c.name;
        ASSERT_LE(bytes, 2 * qvr::kWaveAreaSamples) << c.name;
        // The count is in bytes and a sample takes two, so 4608 bytes add 2304 samples.
        decoded.insert(decoded.end(), area, area + bytes / 2);
    }
    EXPECT_EQ(qvr::AudioControl(QVR_CMD_END_OF_DATA, 0), 1) << c.name << ": the end of the data was never reached";

    ASSERT_TRUE(Prepare(c)) << c.name;
    // Capture is switched on before AudioPlay, so that the first samples are recorded too.
    qvr::VirtualDeviceCapture(true);
    ASSERT_EQ(qvr::AudioPlay(), 1) << c.name;
    ASSERT_TRUE(qvrtest::PlaybackWaitDrained()) << c.name << ": playback did not drain";
    const auto played = qvrtest::DevicePcm();
    EXPECT_EQ(qvrtest::CheckedRoutineViolations(), 0) << c.name;
    // Zero violations would prove nothing if the checked routines had never run.
    EXPECT_GT(qvrtest::CheckedRoutineCalls(), 0) << c.name;
    EXPECT_EQ(qvrtest::PlaybackInvariantViolation(), "") << c.name;
    // The sizes are asserted first because the loop indexes decoded by the length of played.
    ASSERT_EQ(played.size(), decoded.size()) << c.name;
    for (size_t i = 0; i < played.size(); ++i) ASSERT_EQ(played[i], decoded[i]) << c.name << ": sample " << i;
}

// Each kind runs twice, once with the MMX flag clear and once with it set.
INSTANTIATE_TEST_SUITE_P(Streams, PlaybackGarbage,
                         ::testing::Values(GarbageCase{"random", Kind::Random, 0, -1, 0},
                                           GarbageCase{"random_short_reads", Kind::Random, 7, 0, 1},
                                           GarbageCase{"sync_rich", Kind::SyncRich, 0, 1, 0},
                                           GarbageCase{"sync_rich_mmx", Kind::SyncRich, 0, 0, 1},
                                           GarbageCase{"cut_layer2", Kind::CutLayer2, 0, 0, 0},
                                           GarbageCase{"cut_layer2_short_reads", Kind::CutLayer2, 5, 1, 1},
                                           GarbageCase{"cut_layer3", Kind::CutLayer3, 0, -1, 1},
                                           GarbageCase{"cut_layer3_short_reads", Kind::CutLayer3, 13, 0, 0},
                                           GarbageCase{"spliced_layers", Kind::Spliced, 0, 0, 0},
                                           GarbageCase{"spliced_layers_mmx_half", Kind::Spliced, 0, 1, 1},
                                           GarbageCase{"corrupted_layer3", Kind::Corrupted, 0, -1, 0},
                                           GarbageCase{"corrupted_layer3_mmx", Kind::Corrupted, 3, 0, 1}),
                         [](const ::testing::TestParamInfo<GarbageCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
