// SPDX-License-Identifier: MIT
// Streams made by lame at test time, decoded on the floating-point path with
// DecodeFrameFull and compared with mpg123's decode: bit rates, VBR levels,
// channel modes, every sampling rate of both standards and of MPEG-2.5, CRC
// words and no reservoir. Then the other routings against the stereo full-rate output.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>

#include "support/decode_harness.h"
#include "support/test_support.h"

namespace {

// Turns a row of settings into an MP3 and checks what the decoder makes of it. Encode runs a case
// through MakeInput, lame and mpg123 and hands back the MP3's path with the reference PCM; an
// empty path means a step failed, so the tests assert on it before they decode. The parameterized
// test lines the two outputs up with CompareWithReference, while the routing tests compare the
// decoder with itself under other DecodeOptions, and the robustness test damages the bytes first.
// Files are named after the case in one shared directory, so cases that reuse a name must carry
// the same settings.
struct EncoderCase {
    // Serves as file name and as test name, so it must be unique within the instantiated list and
    // hold only letters, digits and underscores.
    const char* name;
    int rate;
    int channels;
    // Goes into the shell command unquoted, so that "-m j -b 128" splits into separate arguments.
    const char* lame_args;
};

// Single quotes keep the shell from splitting or expanding a path. The string must not hold a
// single quote itself.
std::string Quote(const std::string& s) { return "'" + s + "'"; }

// A 2-second input: pink noise and a tremolo sweep (one or two channels).
std::string MakeInput(const std::string& dir, int rate, int channels) {
    // Many cases share a rate and channel count, so sox runs once for each pair and later calls
    // get the stored path. The key leaves out dir, which works because Encode passes the same
    // directory on each call.
    static std::map<std::pair<int, int>, std::string> made;
    const auto key = std::make_pair(rate, channels);
    auto it = made.find(key);
    if (it != made.end()) return it->second;
    const std::string path = dir + "/in_" + std::to_string(rate) + "_" + std::to_string(channels) + ".wav";
    // sox gives each synth type its own channel: noise on the left and the sweep on the right for
    // stereo, the sweep alone for mono. Two different channels let a swap or a leak between them
    // show.
    const std::string synth = channels == 2 ? "synth 2 pinknoise sine 200-6000" : "synth 2 sine 200-6000";
    // With -n there is no input file, so the rate, channel count and sample width before the path
    // describe the output. The gain of -3 dB leaves headroom below full scale.
    const std::string cmd = "sox -n -r " + std::to_string(rate) + " -c " + std::to_string(channels) + " -b 16 " +
                            Quote(path) + " " + synth + " tremolo 5 70 gain -3 2>/dev/null";
    // A failed run is not stored, so the next call for this pair tries again.
    if (qvrtest::Run(cmd) != 0) return "";
    made[key] = path;
    return path;
}

struct Encoded {
    // Path of the encoded file; empty when sox, lame or mpg123 failed.
    std::string mp3;
    std::vector<int16_t> reference;  // mpg123
};

Encoded Encode(const EncoderCase& c) {
    // Static, so the input paths kept by MakeInput stay in the directory that later calls use.
    static const std::string dir = qvrtest::TempDir();
    Encoded e;
    const std::string in = MakeInput(dir, c.rate, c.channels);
    if (in.empty()) return e;
    e.mp3 = dir + "/" + c.name + ".mp3";
    const std::string raw = dir + "/" + c.name + ".raw";
    // --resample keeps lame from choosing another rate at low bit rates.
    char khz[16];
    // lame takes the rate in kHz, and %g drops trailing zeros: 44100 gives 44.1, 11025 gives
    // 11.025 and 8000 gives 8.
    std::snprintf(khz, sizeof khz, "%g", c.rate / 1000.0);
    // mpg123 runs only if lame succeeded. Its -s writes raw samples to standard output, and
    // --no-gapless keeps the encoder's delay and padding, which would otherwise be trimmed and
    // shift the output by less than a whole granule.
    if (qvrtest::Run(std::string("lame --quiet --resample ") + khz + " " + c.lame_args + " " + Quote(in) + " " +
                     Quote(e.mp3)) != 0 ||
        qvrtest::Run("mpg123 -q -s --no-gapless " + Quote(e.mp3) + " > " + Quote(raw)) != 0) {
        // The path was set before lame ran, so it has to be cleared for callers to see the
        // failure.
        e.mp3.clear();
        return e;
    }
    e.reference = qvrtest::ReadPcm16(raw);
    return e;
}

// mpg123 leaves out the encoder's Info frame, which decodes to silence here;
// the lag is a whole number of granules.
qvrtest::PcmDiff CompareWithReference(const std::vector<int16_t>& ours, const std::vector<int16_t>& ref, int channels) {
    // Goes back unfilled if no lag qualifies; the caller looks at its sample count before it
    // trusts the error figures.
    qvrtest::PcmDiff best;
    bool have = false;
    // One MPEG-1 frame is two granules and one frame of the lower rates is a single one, so the
    // usual answers are 2 and 1. The order matters only for ties, where the earlier entry wins.
    for (long granules : {2, 0, 1, 3, 4, -1, -2}) {
        // A granule is 576 samples per channel and the PCM is interleaved: 2 granules of stereo
        // give a lag of -2304, handed to ComparePcm as +2304.
        const long lag = -granules * 576 * channels;
        qvrtest::PcmDiff d = qvrtest::ComparePcm(ref, ours, -lag);
        // A lag that leaves less than half of the reference to compare could win by a short quiet
        // stretch, so it is dropped.
        if (d.samples < ref.size() / 2) continue;
        if (!have || d.rms < best.rms) {
            best = d;
            have = true;
        }
    }
    return best;
}

class Layer3Encoders : public ::testing::TestWithParam<EncoderCase> {};

TEST_P(Layer3Encoders, MatchesMpg123Within2LsbRms) {
    QVR_REQUIRE_TOOL("lame");
    QVR_REQUIRE_TOOL("mpg123");
    QVR_REQUIRE_TOOL("sox");
    const EncoderCase& c = GetParam();
    const Encoded e = Encode(c);
    ASSERT_FALSE(e.mp3.empty()) << c.name << ": lame or mpg123 failed";
    const qvrtest::DecodeResult ours = qvrtest::DecodeFile(e.mp3);
    // Channel count and rate are settled first: the lag is computed from c.channels, and another
    // rate would make a sample comparison meaningless.
    ASSERT_EQ(ours.channels, c.channels) << c.name;
    ASSERT_EQ(ours.sample_rate, c.rate) << c.name;
    const qvrtest::PcmDiff d = CompareWithReference(ours.pcm, e.reference, c.channels);
    std::printf("| %-16s | lame %-22s | %5zu frames | lag %6ld | RMS %6.3f | max %3d |\n", c.name, c.lame_args,
                ours.frames, d.lag, d.rms, d.max);
    // Must come before the limits, since a comparison of nothing has no error to exceed them.
    ASSERT_GT(d.samples, 0u) << c.name << ": no alignment with mpg123's output";
    EXPECT_LE(d.rms, 2.0) << c.name << ": first difference at sample " << d.first_index;
    EXPECT_LE(d.max, 8) << c.name << ": first difference at sample " << d.first_index;
}

// Rates from 32000 up are MPEG-1, 16000 to 24000 MPEG-2 and 8000 to 12000 MPEG-2.5. In the
// switches -b is the bit rate in kbit/s, -V the VBR level with 0 the best, -m the channel mode, -p
// adds the CRC word and --nores turns the bit reservoir off.
INSTANTIATE_TEST_SUITE_P(
    Lame, Layer3Encoders,
    ::testing::Values(
        EncoderCase{"cbr32", 44100, 2, "-b 32"}, EncoderCase{"cbr48", 44100, 2, "-b 48"},
        EncoderCase{"cbr64", 44100, 2, "-b 64"}, EncoderCase{"cbr96", 44100, 2, "-b 96"},
        EncoderCase{"cbr128", 44100, 2, "-b 128"}, EncoderCase{"cbr160", 44100, 2, "-b 160"},
        EncoderCase{"cbr192", 44100, 2, "-b 192"}, EncoderCase{"cbr256", 44100, 2, "-b 256"},
        EncoderCase{"cbr320", 44100, 2, "-b 320"}, EncoderCase{"vbr0", 44100, 2, "-V 0"},
        EncoderCase{"vbr1", 44100, 2, "-V 1"}, EncoderCase{"vbr2", 44100, 2, "-V 2"},
        EncoderCase{"vbr3", 44100, 2, "-V 3"}, EncoderCase{"vbr4", 44100, 2, "-V 4"},
        EncoderCase{"vbr5", 44100, 2, "-V 5"}, EncoderCase{"vbr6", 44100, 2, "-V 6"},
        EncoderCase{"vbr7", 44100, 2, "-V 7"}, EncoderCase{"vbr8", 44100, 2, "-V 8"},
        EncoderCase{"vbr9", 44100, 2, "-V 9"}, EncoderCase{"stereo", 44100, 2, "-m s -b 128"},
        EncoderCase{"joint", 44100, 2, "-m j -b 128"}, EncoderCase{"forced_ms", 44100, 2, "-m f -b 128"},
        EncoderCase{"dual", 44100, 2, "-m d -b 128"}, EncoderCase{"mono", 44100, 1, "-m m -b 64"},
        EncoderCase{"rate32k", 32000, 2, "-b 96"}, EncoderCase{"rate48k", 48000, 2, "-b 192"},
        EncoderCase{"rate48k_mono", 48000, 1, "-m m -b 80"}, EncoderCase{"rate16k", 16000, 2, "-b 32"},
        EncoderCase{"rate22k", 22050, 2, "-b 64"}, EncoderCase{"rate24k", 24000, 2, "-b 80"},
        EncoderCase{"rate16k_mono", 16000, 1, "-m m -b 24"}, EncoderCase{"rate22k_vbr", 22050, 2, "-V 4"},
        EncoderCase{"rate24k_mono8k", 24000, 1, "-m m -b 8"}, EncoderCase{"crc", 44100, 2, "-p -b 128"},
        EncoderCase{"crc_lsf", 22050, 2, "-p -b 48"}, EncoderCase{"nores", 44100, 2, "--nores -b 128"},
        EncoderCase{"nores_lsf", 24000, 1, "--nores -m m -b 32"}, EncoderCase{"mpeg25_8k", 8000, 2, "-b 16"},
        EncoderCase{"mpeg25_8k_mono", 8000, 1, "-m m -b 8"}, EncoderCase{"mpeg25_11k", 11025, 2, "-b 32"},
        EncoderCase{"mpeg25_11k_mono", 11025, 1, "-m m -b 16"}, EncoderCase{"mpeg25_12k", 12000, 2, "-b 40"},
        EncoderCase{"mpeg25_12k_mono", 12000, 1, "-m m -b 24"}, EncoderCase{"mpeg25_8k_vbr", 8000, 1, "-m m -V 6"},
        EncoderCase{"mpeg25_crc", 11025, 2, "-p -b 24"}),
    [](const auto& info) { return std::string(info.param.name); });

// The other routings of the same stream: half rate is the full-rate output
// decimated by 2, left and right are the stereo channels, mix their average.
TEST(Layer3Routing, HalfRateLeftRightAndMixFollowTheStereoOutput) {
    QVR_REQUIRE_TOOL("lame");
    QVR_REQUIRE_TOOL("mpg123");
    QVR_REQUIRE_TOOL("sox");
    for (const EncoderCase& c :
         {EncoderCase{"route44", 44100, 2, "-m j -b 128"}, EncoderCase{"route22", 22050, 2, "-b 64"}}) {
        const Encoded e = Encode(c);
        ASSERT_FALSE(e.mp3.empty()) << c.name;
        // One options object is changed step by step below, so each decode inherits what the
        // previous steps set. The defaults give the stereo full-rate baseline.
        qvrtest::DecodeOptions o;
        const std::vector<int16_t> stereo = qvrtest::DecodeFile(e.mp3, o).pcm;
        o.routine = qvrtest::Routine::Half;
        const std::vector<int16_t> half = qvrtest::DecodeFile(e.mp3, o).pcm;
        // The sizes are asserted before the loop because it indexes stereo at twice the position
        // in half.
        ASSERT_EQ(half.size() * 2, stereo.size()) << c.name;
        // Steps over left/right pairs: at i = 2 the half-rate pair 2, 3 must equal stereo samples
        // 4, 5, so sample frame 1 is full-rate frame 2.
        for (size_t i = 0; i < half.size(); i += 2) {
            ASSERT_EQ(half[i], stereo[2 * i]) << c.name << " half rate, left sample frame " << i / 2;
            ASSERT_EQ(half[i + 1], stereo[2 * i + 1]) << c.name << " half rate, right sample frame " << i / 2;
        }
        o.routine = qvrtest::Routine::Interpolated;
        EXPECT_EQ(qvrtest::DecodeFile(e.mp3, o).pcm, stereo) << c.name << ": Layer III interpolated is full rate";
        // Back to full rate before the channel modes are tried, as the sizes below count on it.
        o.routine = qvrtest::Routine::Full;
        for (int side = 0; side < 2; ++side) {
            // Modes 0 and 1 pick the left and right channel, which matches their offset in an
            // interleaved pair.
            o.channel_mode = side;
            const std::vector<int16_t> one = qvrtest::DecodeFile(e.mp3, o).pcm;
            ASSERT_EQ(one.size() * 2, stereo.size()) << c.name;
            for (size_t i = 0; i < one.size(); ++i)
                ASSERT_EQ(one[i], stereo[2 * i + side]) << c.name << " channel " << side << " sample " << i;
        }
        o.channel_mode = 3;
        const std::vector<int16_t> mix = qvrtest::DecodeFile(e.mp3, o).pcm;
        ASSERT_EQ(mix.size() * 2, stereo.size()) << c.name;
        for (size_t i = 0; i < mix.size(); ++i) {
            // The sum is taken as int, so 30000 + 30000 does not overflow. The stereo samples are
            // already rounded and the division truncates toward zero, -3 / 2 giving -1, hence the
            // tolerance of 2.
            const int average = (stereo[2 * i] + stereo[2 * i + 1]) / 2;
            ASSERT_NEAR(mix[i], average, 2) << c.name << " mix sample " << i;
        }
    }
}

// The 16-bit synthesis form in every routing stays close to the float form;
// at half rate it keeps the odd samples where the float form keeps the even.
TEST(Layer3Routing, MmxFormFollowsTheFloatForm) {
    QVR_REQUIRE_TOOL("lame");
    QVR_REQUIRE_TOOL("mpg123");
    QVR_REQUIRE_TOOL("sox");
    const Encoded e = Encode(EncoderCase{"route44", 44100, 2, "-m j -b 128"});
    ASSERT_FALSE(e.mp3.empty());
    for (int mode : {2, 0, 1, 3}) {
        // Mode 2 yields interleaved stereo, the others a single channel; the stride of the loop
        // below follows from this.
        const size_t channels = mode == 2 ? 2 : 1;
        // Fresh options for each mode, so that the mmx and half-rate settings do not carry over
        // into the next float decode.
        qvrtest::DecodeOptions o;
        o.channel_mode = mode;
        const std::vector<int16_t> flt = qvrtest::DecodeFile(e.mp3, o).pcm;
        o.mmx = 1;
        const std::vector<int16_t> mmx = qvrtest::DecodeFile(e.mp3, o).pcm;
        o.routine = qvrtest::Routine::Half;
        const std::vector<int16_t> mmx_half = qvrtest::DecodeFile(e.mp3, o).pcm;
        ASSERT_EQ(mmx.size(), flt.size()) << "mode " << mode;
        ASSERT_EQ(mmx_half.size() * 2, flt.size()) << "mode " << mode;
        std::vector<int16_t> odd;
        // Collects the odd sample frames of the float output: with two channels indices 2, 3, 6, 7
        // and so on, with one channel 1, 3, 5.
        for (size_t i = channels; i < flt.size(); i += 2 * channels)
            for (size_t c = 0; c < channels; ++c) odd.push_back(flt[i + c]);
        const qvrtest::PcmDiff full = qvrtest::ComparePcm(flt, mmx);
        const qvrtest::PcmDiff half = qvrtest::ComparePcm(odd, mmx_half);
        // The limits are wider than those against mpg123, because 16-bit arithmetic rounds more
        // coarsely than float.
        EXPECT_LE(full.rms, 4.0) << "mode " << mode << ": first difference at " << full.first_index;
        EXPECT_LE(full.max, 64) << "mode " << mode;
        EXPECT_LE(half.rms, 4.0) << "mode " << mode << " half rate: first difference at " << half.first_index;
        EXPECT_LE(half.max, 64) << "mode " << mode << " half rate";
    }
}

// A stream decoded after another starts from silence: nothing of the first
// stream's overlap or synthesis history reaches it.
TEST(Layer3Routing, RestartLeavesNoTailOfThePreviousStream) {
    QVR_REQUIRE_TOOL("lame");
    QVR_REQUIRE_TOOL("mpg123");
    QVR_REQUIRE_TOOL("sox");
    const Encoded loud = Encode(EncoderCase{"cbr320", 44100, 2, "-b 320"});
    const Encoded quiet = Encode(EncoderCase{"rate22k", 22050, 2, "-b 64"});
    ASSERT_FALSE(loud.mp3.empty());
    ASSERT_FALSE(quiet.mp3.empty());
    // Taken before the loud stream is decoded, so that it can serve as the baseline.
    const std::vector<int16_t> fresh = qvrtest::DecodeFile(quiet.mp3).pcm;
    qvrtest::DecodeOptions o;
    o.max_frames = 20;  // stop in the middle of the loud stream
    // The result is dropped; the run only fills the decoder's history with loud signal.
    qvrtest::DecodeFile(loud.mp3, o);
    const std::vector<int16_t> after = qvrtest::DecodeFile(quiet.mp3).pcm;
    ASSERT_EQ(after.size(), fresh.size());
    const qvrtest::PcmDiff d = qvrtest::ComparePcm(fresh, after);
    // Both runs use the same code on the same bytes, so even a difference of one step means that
    // state was carried over.
    EXPECT_EQ(d.max, 0) << "first difference at sample " << d.first_index;
}

// A corrupted stream (header kept, everything else random) decodes without
// a read or write outside any array.
TEST(Layer3Robustness, CorruptedFramesDecodeWithoutFault) {
    QVR_REQUIRE_TOOL("lame");
    QVR_REQUIRE_TOOL("mpg123");
    QVR_REQUIRE_TOOL("sox");
    for (const EncoderCase& c :
         {EncoderCase{"route44", 44100, 2, "-m j -b 128"}, EncoderCase{"route22", 22050, 2, "-b 64"},
          EncoderCase{"mono", 44100, 1, "-m m -b 64"}}) {
        const Encoded e = Encode(c);
        ASSERT_FALSE(e.mp3.empty());
        for (int headers_too = 0; headers_too < 2; ++headers_too) {
            // Read again for each pass, since the loop below changes the bytes in place.
            std::vector<uint8_t> bytes = qvrtest::ReadFile(e.mp3);
            // A fixed seed gives the same damage on each run, so a failure can be repeated.
            uint32_t seed = 12345;
            // The bound keeps bytes[i + 3] inside the buffer when a header is found.
            for (size_t i = 0; i + 4 < bytes.size(); ++i) {
                // Unsigned arithmetic wraps modulo 2^32. The upper bits are used below, as the low
                // bits of such a generator repeat after short periods.
                seed = seed * 1103515245u + 12345u;
                // Keep the sync, ID, layer and protection bits so that frames are still
                // found; with headers_too the rate, padding and mode bits change as well.
                if (bytes[i] == 0xFF && (bytes[i + 1] & 0xE0) == 0xE0) {
                    if (headers_too) {
                        bytes[i + 2] = uint8_t(seed >> 24);
                        bytes[i + 3] = uint8_t(seed >> 16);
                    }
                    // Together with the loop's own step this passes the four header bytes: a
                    // header at 100 resumes at 104.
                    i += 3;
                    continue;
                }
                // Replaces about one byte in four. Bits 16 and 17 make the choice and bits 24 to
                // 31 give the value, so the two do not overlap. A new 0xFF may also form a false
                // sync.
                if ((seed >> 16) % 4 == 0) bytes[i] = uint8_t(seed >> 24);
            }
            for (int mode : {2, 3}) {
                qvrtest::DecodeOptions o;
                o.channel_mode = mode;
                const qvrtest::DecodeResult r = qvrtest::DecodeBytes(bytes, o);
                // Damaged frames have no right PCM to compare with, so only the frame count is
                // checked; a bad access has to show as a crash or a sanitizer report.
                EXPECT_GT(r.frames, 0u) << c.name << (headers_too ? " with headers" : "");
            }
        }
    }
}

}  // namespace
