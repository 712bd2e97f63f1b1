// Layer III hybrid filter bank: reordering, alias reduction, IMDCT with
// overlap, frequency inversion, and the hand-over to synthesis.
#pragma once

#include <cstdint>

#include "layer3/side_info.h"
#include "synthesis/output_router.h"

namespace qvr {

struct L3HybridTables {
    float ImdctWindows[4][36];
    float ImdctCosShort[12][6];
    // cos(pi/72 (2p + 19)(2m + 1)) for outputs p = 0..8 and 18..26, by input
    // m: the other outputs mirror these (p and 17 - p opposite, p and 53 - p
    // equal).
    float ImdctCosLongHalf[18][18];
    float AliasCs[8];
    float AliasCa[8];
    uint8_t alias_ready;
    uint8_t imdct_ready;
};

void L3BuildAliasCoefficients();
void L3BuildImdctTables();
void L3Reorder(const float* in, float* out, const L3GranuleInfo& g);
void L3Antialias(const float* in, float* out, const L3GranuleInfo& g);
void L3Imdct(const float* in, float* out, int block_type);
// The 36 outputs of a long IMDCT with window w from inputs 0..count - 1
// (the rest are zeros) and the cosine rows of ImdctCosLongHalf padded to 24,
// aligned: the portable loop and the AVX2 one give the same floats. L3Imdct
// picks once.
void L3ImdctLongPortable(const float* in, const float (*cos_long)[24], int count, const float* w, float* out);
void L3ImdctLongAvx2(const float* in, const float (*cos_long)[24], int count, const float* w, float* out);
bool L3ImdctHaveAvx2();
void L3HybridSubband(const float* in, float* out, int sb, int ch, const L3GranuleInfo& g);
// Reorder, antialias, IMDCT and overlap of all subbands, frequency inversion.
void L3HybridStage(int ch, int gr);
// The hand-over of granule gr: the hybrid stage of each channel the output
// needs, then its 18 blocks through the output router.
void L3GranuleToPcm(int gr, OutputRate rate);

}  // namespace qvr
