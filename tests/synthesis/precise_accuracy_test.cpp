// SPDX-License-Identifier: MIT
// The precise form against the conformance references: ISO/IEC 11172-4 full
// accuracy at 16 bits on every stream whose reference is not clipped, in a
// printed table beside the floating-point form, and the precise form's
// routing through the output router.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "support/conformance_streams.h"
#include "support/decode_harness.h"
#include "support/test_support.h"

namespace {

// Full accuracy: RMS below 2^-15 / sqrt(12) of full scale, no sample off by more than 2^-14.
const double kFullAccuracyRms = 1.0 / std::sqrt(12.0);
constexpr int kFullAccuracyMax = 2;

bool Clipped(const std::vector<int16_t>& ref) {
    for (int16_t v : ref)
        if (v == 32767 || v == -32768) return true;
    return false;
}

qvrtest::DecodeResult Decode(const char* name, int form, qvrtest::Routine routine = qvrtest::Routine::Full,
                             int channel_mode = 2, bool wide = false) {
    qvrtest::DecodeOptions o;
    o.wide = wide;
    o.mmx = form;
    o.routine = routine;
    o.channel_mode = channel_mode;
    return qvrtest::DecodeFile(qvrtest::VectorPath(std::string(name) + ".bit"), o);
}

TEST(PreciseAccuracy, MeetsFullAccuracyOnEveryUnclippedStream) {
    QVR_REQUIRE_SHARED();
    std::printf(
        "\nAgainst the reference, in LSB at 16 bits (full rate, stereo); full accuracy: RMS < %.3f, max <= %d\n",
        kFullAccuracyRms, kFullAccuracyMax);
    std::printf("%-20s %8s | %-14s | %-14s | %-14s | %s\n", "stream", "samples", "float form", "precise form",
                "precise, float", "precise");
    int judged = 0, meet = 0;
    for (const qvrtest::ConformanceStream& s : qvrtest::ConformanceStreams()) {
        const std::vector<int16_t> ref = qvrtest::ReadPcm16(qvrtest::VectorPath(std::string(s.name) + ".pcm"));
        const qvrtest::DecodeResult flt = Decode(s.name, 0);
        const qvrtest::DecodeResult precise = Decode(s.name, 2, qvrtest::Routine::Full, 2, true);
        const qvrtest::PcmDiff f = qvrtest::ComparePcm(ref, flt.pcm);
        const qvrtest::PcmDiff p = qvrtest::ComparePcm(ref, precise.pcm);
        // The wide output against the reference in its own LSB, and the
        // 16-bit samples as its one rounding.
        ASSERT_EQ(precise.wide.size(), precise.pcm.size()) << s.name;
        double wide_sum = 0, wide_max = 0;
        const size_t n = std::min(ref.size(), precise.wide.size());
        for (size_t i = 0; i < precise.wide.size(); ++i) {
            const float v = precise.wide[i] * 32768.0f;
            const float clipped = std::min(32767.0f, std::max(-32768.0f, v));
            ASSERT_EQ(int(std::nearbyint(clipped)), precise.pcm[i]) << s.name << " sample " << i;
            if (i < n) {
                const double d = double(v) - ref[i];
                wide_sum += d * d;
                wide_max = std::max(wide_max, std::fabs(d));
            }
        }
        const double wide_rms = n ? std::sqrt(wide_sum / double(n)) : 0.0;
        std::string verdict;
        if (precise.pcm.empty()) {
            verdict = "not judged: no PCM (free format)";
        } else if (Clipped(ref)) {
            verdict = "not judged: the reference is clipped";
        } else {
            ++judged;
            const bool ok = p.rms < kFullAccuracyRms && p.max <= kFullAccuracyMax;
            meet += ok;
            verdict = ok ? "full accuracy" : "misses";
            EXPECT_GT(p.samples, ref.size() / 2) << s.name << ": most of the reference compared";
            EXPECT_LT(p.rms, kFullAccuracyRms) << s.name;
            EXPECT_LE(p.max, kFullAccuracyMax) << s.name << ", first difference at sample " << p.first_index;
        }
        std::printf("%-20s %8zu | %8.3f %5d | %8.3f %5d | %8.3f %5.2f | %s\n", s.name, p.samples, f.rms, f.max, p.rms,
                    p.max, wide_rms, wide_max, verdict.c_str());
    }
    std::printf("precise form: %d of %d judged streams meet full accuracy\n", meet, judged);
    EXPECT_GT(judged, 10) << "too few streams judged to say anything";
}

// The layouts of the router in the precise form: one channel, the mix and
// the half rate are the stereo decode's channels, their average and every
// other sample, within the one rounding each output takes.
TEST(PreciseAccuracy, RoutesChannelsMixAndRatesLikeTheStereoDecode) {
    QVR_REQUIRE_SHARED();
    const char* name = "l2-fl10";
    const qvrtest::DecodeResult stereo = Decode(name, 2);
    ASSERT_EQ(stereo.channels, 2);
    const size_t frames = stereo.pcm.size() / 2;
    ASSERT_GT(frames, 10000u);
    const qvrtest::DecodeResult left = Decode(name, 2, qvrtest::Routine::Full, 0);
    const qvrtest::DecodeResult right = Decode(name, 2, qvrtest::Routine::Full, 1);
    const qvrtest::DecodeResult mix = Decode(name, 2, qvrtest::Routine::Full, 3);
    const qvrtest::DecodeResult half = Decode(name, 2, qvrtest::Routine::Half, 2);
    const qvrtest::DecodeResult interp = Decode(name, 2, qvrtest::Routine::Interpolated, 2);
    ASSERT_EQ(left.pcm.size(), frames);
    ASSERT_EQ(right.pcm.size(), frames);
    ASSERT_EQ(mix.pcm.size(), frames);
    ASSERT_EQ(half.pcm.size(), frames);  // half the frames, two channels
    ASSERT_EQ(interp.pcm.size(), 2 * frames);
    for (size_t i = 0; i < frames; ++i) {
        const int l = stereo.pcm[2 * i], r = stereo.pcm[2 * i + 1];
        ASSERT_EQ(left.pcm[i], l) << "left, frame " << i;
        ASSERT_EQ(right.pcm[i], r) << "right, frame " << i;
        ASSERT_LE(std::abs(2 * int(mix.pcm[i]) - (l + r)), 2) << "mix, frame " << i;
    }
    for (size_t i = 0; i < frames / 2; ++i) {
        ASSERT_EQ(half.pcm[2 * i], stereo.pcm[4 * i]) << "half rate keeps the even frames, frame " << i;
        ASSERT_EQ(half.pcm[2 * i + 1], stereo.pcm[4 * i + 1]) << "half rate keeps the even frames, frame " << i;
        // Interpolated: the half-rate frames at the odd positions.
        ASSERT_EQ(interp.pcm[4 * i + 2], half.pcm[2 * i]) << "interpolated, frame " << i;
    }
}

}  // namespace
