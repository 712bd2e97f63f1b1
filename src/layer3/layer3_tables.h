// Constant Layer III tables: scale-factor bands, slen, pretab,
// nr_of_sfb_block, alias-reduction coefficients.
#pragma once

#include <cstdint>

namespace qvr {

struct ScaleFactorBandRow {
    int16_t l[23];  // long-block boundaries, l[22] = 576
    int16_t s[14];  // short-block boundaries within one window, s[13] = 192
};

// Rows by 3 * ID + sampling_frequency: 22050, 24000, 16000, 44100, 48000, 32000 Hz.
extern const ScaleFactorBandRow ScaleFactorBandTable[6];
extern const uint8_t L3Slen[2][16];            // slen1, slen2 by MPEG-1 scalefac_compress
extern const float L3Pretab[22];
extern const uint8_t NrOfSfbBlock[6][3][4];     // [row][long, short, mixed][group]
extern const float L3AliasC[8];

// The band-table row of a header; the reserved sampling_frequency 3 is taken as 0.
inline int L3BandRow(int32_t id, int32_t sampling_frequency) {
    const int sf = sampling_frequency >= 0 && sampling_frequency <= 2 ? sampling_frequency : 0;
    return 3 * (id ? 1 : 0) + sf;
}

}  // namespace qvr
