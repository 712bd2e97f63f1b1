// SPDX-License-Identifier: MIT
// Every conformance stream through the 16-bit synthesis, against its reference
// PCM, with the floating-point form beside it. The scalar reference must give
// the very samples of the form in use. Where the 16-bit arithmetic
// saturates (loud content across many subbands) the samples that the
// saturated vectors reach are reported, not held to the limits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "interface/decoder_state.h"
#include "support/decode_harness.h"
#include "support/test_support.h"
#include "synthesis/synth_mmx.h"
#include "synth_forms.h"
#include "support/conformance_streams.h"

namespace {

// ISO/IEC 11172-4 limited accuracy: RMS below 2^-11 / sqrt(12) of full scale.
const double kLimitedAccuracyRms = 32768.0 / 2048.0 / std::sqrt(12.0);

// A form that runs the scalar reference and notes, per call, whether its
// 16-bit arithmetic saturated or wrapped: the conversion (|input| >= 2), the
// butterflies or the matrixing (the stored vector differs from the exact one).
struct SaturationProbe {
    bool saturated = false;
    std::vector<std::vector<bool>> calls{2};  // per ring: one flag per block
} probe;

void ProbeConvert(const float* block, int16_t* x) {
    qvr::MmxFormScalar.convert(block, x);
    probe.saturated = false;
    for (int i = 0; i < 32; ++i)
        if (!(std::fabs(block[i]) * 16384.0f < 32767.0f)) probe.saturated = true;
}

void ProbeSynth(const int16_t* x, int16_t* ring, int32_t slot, int16_t* pcm) {
    qvr::MmxFormScalar.synth(x, ring, slot, pcm);
    // The exact V in the input's scale, with the same truncated coefficients
    // and the same rounding down, but no saturation.
    int64_t s[16], d[16], e[8], f[8], y[32];
    for (int i = 0; i < 16; ++i) {
        s[i] = x[i] + x[31 - i];
        d[i] = x[i] - x[31 - i];
    }
    for (int i = 0; i < 8; ++i) {
        e[i] = s[i] + s[15 - i];
        f[i] = s[i] - s[15 - i];
    }
    auto floor_div = [](int64_t v) { return v >= 0 ? v / 16384 : -((-v + 16383) / 16384); };
    for (int q = 0; q < 8; ++q) {
        int64_t a = 0, b = 0;
        for (int j = 0; j < 8; ++j) {
            a += int64_t(qvr::MmxCosA[q][j]) * e[j];
            b += int64_t(qvr::MmxCosB[q][j]) * f[j];
        }
        y[4 * q] = floor_div(-a);
        y[4 * q + 2] = floor_div(-b);
    }
    for (int r = 0; r < 16; ++r) {
        int64_t c = 0;
        for (int j = 0; j < 16; ++j) c -= int64_t(qvr::MmxCosOdd[r][j]) * d[j];
        y[2 * r + 1] = floor_div(c);
    }
    int64_t v[64];
    for (int i = 0; i < 16; ++i) v[i] = -y[16 + i];
    v[16] = 0;
    for (int i = 17; i < 48; ++i) v[i] = y[48 - i];
    v[48] = y[0];
    for (int i = 49; i < 64; ++i) v[i] = y[i - 48];
    bool differs = false;
    for (int i = 0; i < 64; ++i) differs = differs || v[i] != ring[slot + i];
    const int ch = ring == qvr::Decoder.synth.mmx.MmxRing[1] ? 1 : 0;
    probe.calls[size_t(ch)].push_back(probe.saturated || differs);
}

// Only the full-rate modes are probed; the rest is the scalar form's.
void ProbeMatrix(const int16_t* x, int16_t* ring, int32_t slot) { qvr::MmxFormScalar.matrix(x, ring, slot); }
void ProbeSynthHalf(const int16_t* x, qvr::MmxHalfRing& half, int32_t s, int16_t* odd) {
    qvr::MmxFormScalar.synth_half(x, half, s, odd);
}

const qvr::MmxForm kProbeForm = {ProbeConvert, ProbeSynth, ProbeMatrix, ProbeSynthHalf, "probe"};

// The streams whose files are there.
std::vector<std::string> StreamNames() {
    std::vector<std::string> names;
    for (const qvrtest::ConformanceStream& s : qvrtest::ConformanceStreams()) {
        const std::string bit = qvrtest::VectorPath(std::string(s.name) + ".bit");
        const std::string pcm = qvrtest::VectorPath(std::string(s.name) + ".pcm");
        if (std::filesystem::exists(bit) && std::filesystem::exists(pcm)) names.push_back(s.name);
    }
    return names;
}

// Free format (bitrate_index 0) is not decoded in Layers II and III.
bool FreeFormat(const std::vector<uint8_t>& bytes) {
    for (size_t i = 0; i + 2 < bytes.size(); ++i) {
        if (bytes[i] == 0xFF && (bytes[i + 1] & 0xE0) == 0xE0) {
            const int layer = 4 - ((bytes[i + 1] >> 1) & 3);
            return layer != 1 && (bytes[i + 2] >> 4) == 0;
        }
    }
    return false;
}

qvrtest::DecodeResult Decode(const std::string& name, int mmx, qvrtest::Routine routine,
                             const qvr::MmxForm* form = nullptr) {
    qvrtest::DecodeOptions options;
    options.routine = routine;
    options.mmx = mmx;
    // A table already filled is kept by the stream entry point.
    const qvr::SynthDispatch saved = qvr::Decoder.synth.forms;
    if (form) {
        qvr::Decoder.synth.forms = synthtest::BestBuilds();
        qvr::Decoder.synth.forms.mmx = form;
    }
    qvrtest::DecodeResult r = qvrtest::DecodeFile(qvrtest::VectorPath(name + ".bit"), options);
    qvr::Decoder.synth.forms = saved;
    return r;
}

// Samples within reach of a saturated vector: the 16 blocks from it on, of
// its channel. Assumes each channel's blocks follow one another in the PCM,
// 32 frames each, as in a stream that keeps its channel count.
std::vector<bool> SaturationReach(size_t samples, int channels) {
    std::vector<bool> reach(samples, false);
    for (int ch = 0; ch < channels; ++ch) {
        const std::vector<bool>& calls = probe.calls[size_t(ch)];
        for (size_t b = 0; b < calls.size(); ++b) {
            if (!calls[b]) continue;
            for (size_t frame = 32 * b; frame < 32 * (b + 16); ++frame) {
                const size_t i = frame * size_t(channels) + size_t(ch);
                if (i < samples) reach[i] = true;
            }
        }
    }
    return reach;
}

TEST(MmxConformance, EveryStreamStaysWithinAFewLsbOfItsReference) {
    QVR_REQUIRE_SHARED();
    const std::vector<std::string> names = StreamNames();
    ASSERT_FALSE(names.empty()) << "no streams in " << qvrtest::SharedDir() << "/vectors";
    using qvrtest::Routine;

    std::printf("\nRMS and largest difference against the reference, in LSB (default rate mode)\n");
    std::printf("%-20s %7s | %-13s | %-13s | %-13s | %s\n", "stream", "samples", "float", "float interp.", "MMX form",
                "MMX: limited accuracy (RMS < 4.62)");
    int meet = 0, judged = 0;
    for (const std::string& name : names) {
        const std::vector<uint8_t> bytes = qvrtest::ReadFile(qvrtest::VectorPath(name + ".bit"));
        const std::vector<int16_t> ref = qvrtest::ReadPcm16(qvrtest::VectorPath(name + ".pcm"));
        const qvrtest::DecodeResult full = Decode(name, 0, Routine::Full);
        const qvrtest::DecodeResult interp = Decode(name, 0, Routine::Interpolated);
        const qvrtest::DecodeResult mmx = Decode(name, 1, Routine::Interpolated);
        probe.calls.assign(2, {});
        const qvrtest::DecodeResult scalar = Decode(name, 1, Routine::Interpolated, &kProbeForm);

        const qvrtest::PcmDiff f = qvrtest::ComparePcm(ref, full.pcm);
        const qvrtest::PcmDiff fi = qvrtest::ComparePcm(ref, interp.pcm);
        const qvrtest::PcmDiff m = qvrtest::ComparePcm(ref, mmx.pcm);
        auto cell = [](const qvrtest::PcmDiff& d) {
            char text[32];
            std::snprintf(text, sizeof text, "%8.3f %4d", d.rms, d.max);
            return std::string(text);
        };
        std::string verdict;
        if (FreeFormat(bytes)) {
            verdict = "not judged: free format is not decoded";
        } else {
            ++judged;
            verdict = m.rms < kLimitedAccuracyRms ? "meets" : "misses";
            if (m.rms < kLimitedAccuracyRms) ++meet;

            // Outside the reach of saturated vectors the limits hold.
            const std::vector<bool> reach = SaturationReach(m.samples, mmx.channels);
            double sum = 0;
            int max = 0;
            size_t counted = 0, reached = 0, first_bad = m.samples;
            for (size_t i = 0; i < m.samples; ++i) {
                const int diff = std::abs(int(ref[i]) - int(mmx.pcm[i]));
                if (reach[i]) {
                    reached += diff > 64;
                    continue;
                }
                if (diff > 64 && first_bad == m.samples) first_bad = i;
                max = std::max(max, diff);
                sum += double(diff) * diff;
                ++counted;
            }
            const double rms = counted ? std::sqrt(sum / double(counted)) : 0.0;
            size_t blocks = 0, saturated = 0;
            for (const std::vector<bool>& calls : probe.calls) {
                blocks += calls.size();
                saturated += size_t(std::count(calls.begin(), calls.end(), true));
            }
            if (reached) {
                char text[200];
                std::snprintf(text, sizeof text,
                              "; %zu samples beyond 64 LSB, all after the %zu of %zu blocks that saturate "
                              "(elsewhere RMS %.3f, max %d)",
                              reached, saturated, blocks, rms, max);
                verdict += text;
            }
            // Saturation is the exception; were it everywhere, nothing would be judged.
            EXPECT_LT(saturated * 20, blocks + 1)
                << name << ": " << saturated << " of " << blocks << " blocks saturate";
            EXPECT_LT(rms, 6.0) << name << " outside saturation";
            EXPECT_LE(max, 64) << name << ": first difference beyond 64 LSB outside saturation at sample " << first_bad;
            EXPECT_GT(m.rms, 0.0) << name << ": identical to the reference, the fixed point is not in effect";
        }
        std::printf("%-20s %7zu | %s | %s | %s | %s\n", name.c_str(), m.samples, cell(f).c_str(), cell(fi).c_str(),
                    cell(m).c_str(), verdict.c_str());

        const qvrtest::PcmDiff same = qvrtest::ComparePcm(mmx.pcm, scalar.pcm);
        EXPECT_TRUE(mmx.pcm.size() == scalar.pcm.size() && same.max == 0)
            << name << ": the scalar reference differs from the " << synthtest::BestBuilds().mmx->name
            << " form at sample " << same.first_index;
    }
    std::printf("MMX form: %d of %d judged streams meet limited accuracy\n", meet, judged);
}

}  // namespace
