// SPDX-License-Identifier: MIT
// Layer III stereo processing: intensity positions from the right channel's
// scale factors above its highest non-zero line, then middle/side or
// intensity combination line by line.
#include "layer3/stereo.h"

#include <cmath>
#include <cstring>

#include "bitstream/frame_header.h"
#include "layer3/layer3_tables.h"

namespace qvr {
namespace {

// Turns the two dequantised channels of a granule into left and right lines. Without intensity
// stereo the lines are copied or combined as middle/side straight away. Otherwise L3StereoProcess
// marks each line as not intensity-coded, IntensityPositions overwrites the marks above the right
// channel's last non-zero content, and a final loop picks the formula for each line. The
// L3StereoWork arrays carry positions and factors between these steps.
constexpr double kPiOver12 = 0.2617993877991492;
constexpr float kInvSqrt2 = 0.70710677f;
constexpr int32_t kNotIntensity = 7;

// What stays the same for one call: lsf selects the k0/k1 factors instead of the ratio, and io is
// the base of their powers.
struct IntensityContext {
    L3StereoWork* work;
    bool lsf;
    float io;
};

// Sets count lines from first to position p; the factors depend on p only,
// so they are worked out for the first line and copied.
void IntensitySetLines(const IntensityContext& c, int32_t first, int32_t count, int32_t p) {
    L3StereoWork& w = *c.work;
    if (first < 0 || count <= 0 || first >= 576) return;
    if (first + count > 576) count = 576 - first;
    w.position[first] = p;
    if (p != kNotIntensity) {
        if (c.lsf)
            IntensityKFactors(w, p, c.io, first);
        else
            w.ratio[first] = float(std::tan(double(p) * kPiOver12));
    }
    // Only the factors of the form in use are fresh; the others are copied as they were, which
    // does no harm because the final loop picks by position and lsf before it reads them.
    for (int32_t i = first + 1; i < first + count; ++i) {
        w.position[i] = p;
        w.ratio[i] = w.ratio[first];
        w.k0[i] = w.k0[first];
        w.k1[i] = w.k1[first];
    }
}

void IntensityCopyLine(L3StereoWork& w, int32_t to, int32_t from) {
    w.position[to] = w.position[from];
    w.ratio[to] = w.ratio[from];
    w.k0[to] = w.k0[from];
    w.k1[to] = w.k1[from];
}

// Highest short band of window w, from top down to lowest, with a non-zero
// right-channel line; lowest - 1 when there is none.
int IntensityLastShortBand(const float* right, const ScaleFactorBandRow& row, int w, int lowest) {
    for (int b = 12; b >= lowest; --b) {
        const int32_t width = row.s[b + 1] - row.s[b];
        // The three windows of a short band lie one after another, each width lines long. With
        // row.s[b] = 4, width 4 and w = 1, the lines are 16 to 19.
        const int32_t start = 3 * row.s[b] + w * width;
        for (int32_t i = start + width - 1; i >= start; --i)
            if (right[i] != 0.0f) return b;
    }
    return lowest - 1;
}

// Short bands last + 1 .. 11 of window w from their positions, band 12 as band 11.
void IntensityShortWindow(const IntensityContext& c, const ScaleFactorBandRow& row, const L3ScaleFactors& right, int w,
                          int last) {
    for (int b = last + 1; b <= 11; ++b) {
        const int32_t width = row.s[b + 1] - row.s[b];
        IntensitySetLines(c, 3 * row.s[b] + w * width, width, right.s[w][b]);
    }
    // Band 12 has no transmitted scale factor, so it takes band 11's position. If last is 11 or
    // 12, the loop above set nothing and band 11 still holds kNotIntensity, which band 12 then
    // keeps too.
    const int32_t width11 = row.s[12] - row.s[11];
    const int32_t first11 = 3 * row.s[11] + w * width11;
    const int32_t width12 = row.s[13] - row.s[12];
    const int32_t first12 = 3 * row.s[12] + w * width12;
    for (int32_t i = first12; i < first12 + width12; ++i) IntensityCopyLine(*c.work, i, first11);
}

int32_t IntensityHighestLine(const float* right, int32_t top, int32_t none) {
    for (int32_t i = top; i >= 0; --i)
        if (right[i] != 0.0f) return i;
    return none;
}

int IntensityFirstBandAbove(const ScaleFactorBandRow& row, int32_t line) {
    int b = 0;
    while (b < 22 && row.l[b] <= line) ++b;
    return b;
}

void IntensityPositions(const IntensityContext& c, const float* right, const L3ScaleFactors& sf,
                        const L3GranuleInfo& g0, const ScaleFactorBandRow& row) {
    if (L3IsShortGranule(g0) && !g0.mixed_block_flag) {
        // Each window has its own limit, so the same band can be intensity-coded in one window and
        // not in another.
        for (int w = 0; w < 3; ++w) IntensityShortWindow(c, row, sf, w, IntensityLastShortBand(right, row, w, 0));
        return;
    }
    if (L3IsShortGranule(g0)) {
        int max = 0;
        for (int w = 0; w < 3; ++w) {
            // The short part starts at band 3; a window with only zeros there returns 2, which
            // adds 3 to max.
            const int last = IntensityLastShortBand(right, row, w, 3);
            if (last + 1 > max) max = last + 1;
            IntensityShortWindow(c, row, sf, w, last);
        }
        // The long bands qualify only if all three windows are zero from short band 3 up, since
        // intensity coding applies above the last non-zero line.
        if (max <= 3) {
            const int last_long = c.lsf ? 5 : 7;  // the band that ends at line 36
            for (int b = IntensityFirstBandAbove(row, IntensityHighestLine(right, 53, -1)); b <= last_long; ++b)
                IntensitySetLines(c, row.l[b], row.l[b + 1] - row.l[b], sf.l[b]);
        }
        return;
    }
    const int b = IntensityFirstBandAbove(row, IntensityHighestLine(right, 575, 0));
    for (int band = b; band <= 20; ++band) IntensitySetLines(c, row.l[band], row.l[band + 1] - row.l[band], sf.l[band]);
    // Band 21 has no scale factor of its own and follows band 20, including when that is still
    // kNotIntensity.
    if (b != 22)
        for (int32_t i = row.l[21]; i < 576; ++i) IntensityCopyLine(*c.work, i, row.l[20]);
}

}  // namespace

// An odd position weakens the left side and an even one the right, while the other keeps factor 1.
// With io = 0.7071, p = 3 gives k0 = io^2 = 0.5, and p = 4 gives k1 = 0.5.
void IntensityKFactors(L3StereoWork& w, int32_t p, float io, int i) {
    if (i < 0 || i >= 576) return;
    if (p == 0) {
        w.k0[i] = w.k1[i] = 1.0f;
    } else if (p & 1) {
        w.k0[i] = float(std::pow(double(io), double((p + 1) / 2)));
        w.k1[i] = 1.0f;
    } else {
        w.k0[i] = 1.0f;
        w.k1[i] = float(std::pow(double(io), double(p / 2)));
    }
}

// The output must not overlap the input: left_out[i] is stored before right_out[i] is worked out
// from x0[i], and memcpy does not allow overlap.
void L3StereoProcess(const FrameHeader& h, int nch, L3StereoWork& w, const float (*dequantised)[576],
                     float (*stereo)[576], const L3ScaleFactors& right, const L3GranuleInfo& g0) {
    const float* x0 = dequantised[0];
    const float* x1 = dequantised[1];
    float* left_out = stereo[0];
    float* right_out = stereo[1];

    if (nch == 1) {
        std::memcpy(left_out, x0, sizeof(float) * 576);
        std::memset(right_out, 0, sizeof(float) * 576);
        return;
    }
    const bool ms = h.mode == 1 && (h.mode_extension & 2);
    const bool intensity = h.mode == 1 && (h.mode_extension & 1);
    if (!intensity) {
        if (ms) {
            for (int i = 0; i < 576; ++i) {
                left_out[i] = (x0[i] + x1[i]) * kInvSqrt2;
                right_out[i] = (x0[i] - x1[i]) * kInvSqrt2;
            }
        } else {
            std::memcpy(left_out, x0, sizeof(float) * 576);
            std::memcpy(right_out, x1, sizeof(float) * 576);
        }
        return;
    }

    // This must come before IntensityPositions, which writes only the intensity-coded lines and
    // copies band 11 or 20 on the assumption that unset lines hold this mark.
    for (int32_t& p : w.position) p = kNotIntensity;
    const IntensityContext c = {&w, h.ID == 0, (g0.scalefac_compress & 1) ? 0.70710677f : 0.8408964f};
    IntensityPositions(c, x1, right, g0, ScaleFactorBandTable[L3BandRow(h)]);

    for (int i = 0; i < 576; ++i) {
        if (w.position[i] == kNotIntensity) {
            if (ms) {
                left_out[i] = (x0[i] + x1[i]) * kInvSqrt2;
                right_out[i] = (x0[i] - x1[i]) * kInvSqrt2;
            } else {
                left_out[i] = x0[i];
                right_out[i] = x1[i];
            }
        } else if (c.lsf) {
            left_out[i] = x0[i] * w.k0[i];
            right_out[i] = x0[i] * w.k1[i];
        } else {
            // The two factors add up to 1: p = 3 gives a ratio of 1 and half to each side, p = 0
            // gives everything to the right.
            const float r = w.ratio[i];
            left_out[i] = x0[i] * (r / (1.0f + r));
            right_out[i] = x0[i] * (1.0f / (1.0f + r));
        }
    }
}

}  // namespace qvr
