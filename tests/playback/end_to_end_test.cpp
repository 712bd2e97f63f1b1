// SPDX-License-Identifier: MIT
// End to end through the real stream library: what the device received is,
// byte for byte, what decoding without playback gives for the same stream
// and settings, and a capture during playback holds the same PCM.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "interface/decoder_state.h"
#include "interface/entry_points.h"
#include "platform/wave_out.h"
#include "playback/playback.h"
#include "support/playback_fixtures.h"
#include "support/playback_streams.h"
#include "support/test_support.h"
#include "qvraudio.h"

namespace {

using qvr::Decoder;
using qvrtest::PlaybackStreams;

// One stream with its settings. The defaults are interpolated rate, float decoding, one pass per
// buffer, no echo and stereo, so a case names only what differs.
struct EndToEndCase {
    std::string name;
    // A pointer to member picks the path without reading it. The table can thus be built before
    // the test body asks PlaybackStreamFiles() for the files.
    std::string PlaybackStreams::*file = nullptr;
    int32_t rate_mode = 0;
    int mmx = 0;
    int32_t frames_per_buffer = 1;
    int32_t echo = 0;
    int32_t channel_mode = 2;
    bool read_by_tools = false;  // sox and ffmpeg read the capture too
};

// Both ways of decoding go through Open, so they run with identical settings and any difference in
// PCM comes from playback itself.
class PlaybackEndToEnd : public qvrtest::PlaybackTest, public ::testing::WithParamInterface<EndToEndCase> {
protected:
    // Opens the stream and initialises with the case's settings.
    void Open(const EndToEndCase& c, const std::string& path) {
        Decoder.shared.routing.MmxPresent = uint8_t(c.mmx);
        ASSERT_GT(qvr::AudioOpenStream(path.c_str()), 0) << path;
        // Rate, channels and passes per buffer are set between opening and AudioInitialise, the
        // echo after it. Both runs keep this same order.
        qvr::AudioSetRateMode(c.rate_mode);
        qvr::AudioSetChannelMode(c.channel_mode);
        qvr::AudioControl(QVR_CMD_FRAMES_PER_BUFFER, c.frames_per_buffer);
        ASSERT_EQ(qvr::AudioInitialise(0), 1);
        qvr::AudioControl(QVR_CMD_ECHO, c.echo);
    }

    // Pulls one buffer after another with the decode command until the end of data is reported,
    // and joins them into the reference PCM.
    std::vector<int16_t> DecodeOnly(const EndToEndCase& c, const std::string& path) {
        Open(c, path);
        std::vector<int16_t> pcm;
        // The guard bounds the loop, so a stream whose end is never reported fails in the
        // comparison instead of hanging the test.
        for (int guard = 0; guard < 100000 && !qvr::AudioControl(QVR_CMD_END_OF_DATA, 0); ++guard) {
            // Filled in through the pointer passed as the command's argument. It counts bytes,
            // hence the division by 2 for samples.
            int32_t bytes = 0;
            const auto* area = reinterpret_cast<const int16_t*>(
                qvr::AudioControl(QVR_CMD_DECODE_BUFFER, reinterpret_cast<intptr_t>(&bytes)));
            if (!area) break;
            pcm.insert(pcm.end(), area, area + bytes / 2);
        }
        // Closes the stream so that Played can open the same file again from its start.
        qvr::AudioClose();
        return pcm;
    }

    // Plays the stream to its end while recording it twice: at the virtual device, which gives the
    // return value, and through the capture command into a WAV file, returned in wav.
    std::vector<int16_t> Played(const EndToEndCase& c, const std::string& path, std::vector<uint8_t>& wav) {
        Open(c, path);
        capture_dir_ = qvrtest::TempDir();
        const std::string capture = capture_dir_ + "/played.wav";
        const int fd = ::open(capture.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
        EXPECT_GE(fd, 0);
        // Both recordings start before AudioPlay, otherwise the first samples could be missing
        // from them. The descriptor stays the test's own and is closed here, not by the capture.
        qvr::AudioControl(QVR_CMD_CAPTURE_START, fd);
        qvr::VirtualDeviceCapture(true);
        EXPECT_EQ(qvr::AudioPlay(), 1);
        EXPECT_TRUE(qvrtest::PlaybackWaitDrained()) << "playback did not come to its end";
        // Ends the capture only after playback has drained, and before the file is closed and read
        // back, so that the header and the data are complete.
        qvr::AudioControl(QVR_CMD_CAPTURE_END, 0);
        ::close(fd);
        qvr::VirtualDeviceCapture(false);
        qvr::AudioClose();
        wav = qvrtest::ReadFile(capture);
        return qvrtest::DevicePcm();
    }

    // Outlives Played because the sox and ffmpeg checks read the captured file again afterwards.
    std::string capture_dir_;
};

// Returns an empty string for equal sequences. Lengths are compared only when the common part
// agrees: 1 2 3 against 1 2 gives "lengths 3 and 2".
std::string FirstDifference(const std::vector<int16_t>& a, const std::vector<int16_t>& b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i)
        if (a[i] != b[i])
            return "first difference at sample " + std::to_string(i) + ": " + std::to_string(a[i]) + " vs " +
                   std::to_string(b[i]);
    if (a.size() != b.size()) return "lengths " + std::to_string(a.size()) + " and " + std::to_string(b.size());
    return "";
}

TEST_P(PlaybackEndToEnd, TheDeviceGetsExactlyTheDecodedPcm) {
    const EndToEndCase& c = GetParam();
    const PlaybackStreams& streams = qvrtest::PlaybackStreamFiles();
    if (!streams.ok) GTEST_SKIP() << "sox, twolame or lame is not installed";
    const std::string path = streams.*c.file;
    if (path.empty())
        GTEST_SKIP() << "../shared (the Layer I conformance stream) or ffmpeg (the system stream) is missing";

    const std::vector<int16_t> reference = DecodeOnly(c, path);
    // Two empty results would compare as equal, so the reference must have real length, and below
    // it a real level, before a match means anything.
    ASSERT_GT(reference.size(), 10000u) << c.name << ": decoding without playback gave almost nothing";
    int peak = 0;
    for (int16_t v : reference) peak = std::max(peak, std::abs(int(v)));
    EXPECT_GT(peak, 1000) << c.name << ": the decoded PCM is nearly silent";

    std::vector<uint8_t> wav;
    const std::vector<int16_t> played = Played(c, path, wav);
    EXPECT_EQ(FirstDifference(played, reference), "") << c.name << ": device against decode-only";

    // The size field and the samples are read at fixed offsets up to and beyond byte 44, so a
    // shorter file has to stop the test here.
    ASSERT_GE(wav.size(), 44u) << c.name;
    // The data size is stored low byte first: bytes 0, 36, 0, 0 give 36 * 256 = 9216. The top byte
    // is widened to unsigned before its shift, since 128 or more shifted by 24 does not fit an
    // int.
    const uint32_t data = uint32_t(wav[40] | wav[41] << 8 | wav[42] << 16 | uint32_t(wav[43]) << 24);
    EXPECT_EQ(data, wav.size() - 44) << c.name << ": the data size of the capture";
    std::vector<int16_t> captured((wav.size() - 44) / 2);
    // Joins low and high byte, then narrows to get the sign: 0xFE, 0xFF becomes -2.
    for (size_t i = 0; i < captured.size(); ++i) captured[i] = int16_t(wav[44 + 2 * i] | wav[45 + 2 * i] << 8);
    EXPECT_EQ(FirstDifference(captured, reference), "") << c.name << ": capture against decode-only";

    if (!c.read_by_tools) return;
    const std::string wav_path = capture_dir_ + "/played.wav";
    if (qvrtest::HaveTool("sox")) {
        // Raw output drops the header, so the tool's own reading of the WAV can be compared sample
        // by sample.
        ASSERT_EQ(qvrtest::Run("sox '" + wav_path + "' -t raw '" + capture_dir_ + "/sox.raw' 2>/dev/null"), 0);
        EXPECT_EQ(FirstDifference(qvrtest::ReadPcm16(capture_dir_ + "/sox.raw"), reference), "") << c.name << ": sox";
    }
    if (qvrtest::HaveTool("ffmpeg")) {
        ASSERT_EQ(
            qvrtest::Run("ffmpeg -loglevel error -y -i '" + wav_path + "' -f s16le '" + capture_dir_ + "/ff.raw'"), 0);
        EXPECT_EQ(FirstDifference(qvrtest::ReadPcm16(capture_dir_ + "/ff.raw"), reference), "") << c.name << ": ffmpeg";
    }
}

// Builds the table: five streams by three rates by two decoding forms give 30 cases, and the
// extras add six more.
std::vector<EndToEndCase> Cases() {
    struct Stream {
        const char* name;
        std::string PlaybackStreams::*file;
    };
    const Stream streams[] = {{"layer1", &PlaybackStreams::l1},
                              {"layer2", &PlaybackStreams::l2},
                              {"layer2_mono24k", &PlaybackStreams::l2_mono24},
                              {"layer3", &PlaybackStreams::l3},
                              {"layer3_22k", &PlaybackStreams::l3_22}};
    const struct {
        const char* name;
        int32_t mode;
    } rates[] = {{"full", -1}, {"interpolated", 0}, {"half", 1}};
    std::vector<EndToEndCase> cases;
    for (const Stream& s : streams)
        for (const auto& r : rates)
            for (int mmx = 0; mmx < 2; ++mmx) {
                EndToEndCase c;
                c.name = std::string(s.name) + "_" + r.name + (mmx ? "_mmx" : "_float");
                c.file = s.file;
                c.rate_mode = r.mode;
                c.mmx = mmx;
                // Limits the external tools to one case per stream, the float form at the
                // interpolated rate.
                c.read_by_tools = mmx == 0 && r.mode == 0;
                cases.push_back(c);
            }
    // The extras of the fill: two passes per buffer, the echo, one channel.
    EndToEndCase extra;
    extra.file = &PlaybackStreams::l2;
    extra.name = "layer2_two_passes_echo";
    extra.frames_per_buffer = 2;
    extra.echo = 3;
    cases.push_back(extra);
    // The same object is changed and pushed again, so each field the previous case altered has to
    // be set anew or it carries over.
    extra.file = &PlaybackStreams::l3;
    extra.name = "layer3_left_echo_mmx";
    extra.frames_per_buffer = 1;
    extra.echo = 1;
    extra.mmx = 1;
    extra.channel_mode = 0;
    cases.push_back(extra);
    for (const auto& r : rates) {
        EndToEndCase c;
        c.name = std::string("system_stream_") + r.name;
        c.file = &PlaybackStreams::system;
        c.rate_mode = r.mode;
        cases.push_back(c);
    }
    extra.file = &PlaybackStreams::l1;
    extra.name = "layer1_mix_two_passes";
    extra.frames_per_buffer = 2;
    // Echo, decoding form and channel mode still hold the values of the Layer III case above,
    // which is why they are set back here.
    extra.echo = 0;
    extra.mmx = 0;
    extra.channel_mode = 3;
    cases.push_back(extra);
    return cases;
}

// The case names become the test names, so they must be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Streams, PlaybackEndToEnd, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<EndToEndCase>& info) { return info.param.name; });

}  // namespace
