// SPDX-License-Identifier: MIT
// Constant Layer III tables: scale-factor bands, slen, pretab,
// nr_of_sfb_block, alias-reduction coefficients; powers, IMDCT windows and
// cosines (layer3_math_tables.cpp).
#pragma once

#include <cstdint>

#include "bitstream/frame_header.h"

namespace qvr {

struct ScaleFactorBandRow {
    int16_t l[23];  // long-block boundaries, l[22] = 576
    int16_t s[14];  // short-block boundaries within one window, s[13] = 192
};

// Rows by 3 * (the header's table row) + sampling_frequency: 22050, 24000,
// 16000, 44100, 48000, 32000 Hz, then MPEG-2.5's 11025, 12000, 8000 Hz.
constexpr int kL3BandRows = 9;
extern const ScaleFactorBandRow ScaleFactorBandTable[kL3BandRows];
extern const uint8_t L3Slen[2][16];  // slen1, slen2 by MPEG-1 scalefac_compress
extern const float L3Pretab[22];
extern const uint8_t NrOfSfbBlock[6][3][4];  // [row][long, short, mixed][group]
extern const float L3AliasC[8];

// float(pow(m, 4/3)) for every magnitude m a Huffman code can give (15 + 8191).
constexpr int32_t kL3Pow43Magnitudes = 8207;
extern const float L3Pow43Magnitudes[kL3Pow43Magnitudes];
// float(pow(2, 25 k / 100)) at index k + 100, k = -100..100.
extern const float L3Pow2Quarters[201];
// The four block types' windows: float(sin(...)) of the double values.
extern const float L3ImdctWindowTable[4][36];
// float(cos(pi/24 (2p + 7)(2m + 1))) by output p and input m.
extern const float L3ImdctCosShortTable[12][6];
// float(cos(k pi/72)), the long cosines' values.
extern const float L3ImdctCosBase[144];

// The band-table row of a header; the reserved sampling_frequency 3 is taken
// as 0, the reserved version as ID 1.
inline int L3BandRow(const FrameHeader& h) {
    const int sf = h.sampling_frequency >= 0 && h.sampling_frequency <= 2 ? h.sampling_frequency : 0;
    const int32_t row = HeaderTableRow(h);
    return 3 * (row == kHeaderRowMpeg25 ? 2 : row == 0 ? 0 : 1) + sf;
}

}  // namespace qvr
