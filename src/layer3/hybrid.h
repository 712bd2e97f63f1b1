// SPDX-License-Identifier: MIT
// Layer III hybrid filter bank: reordering, alias reduction, IMDCT with
// overlap, frequency inversion, and the hand-over to synthesis.
#pragma once

#include <cstdint>

#include "layer3/layer3_forms.h"
#include "layer3/side_info.h"
#include "synthesis/output_router.h"

namespace qvr {

struct L3HybridTables {
    float ImdctWindows[4][36];
    float ImdctCosShort[12][6];
    // cos(pi/72 (2p + 19)(2m + 1)) for outputs p = 0..8 and 18..26, by input
    // m: the other outputs mirror these (p and 17 - p opposite, p and 53 - p
    // equal).
    float imdct_cos_long_half[18][18];
    float alias_cs[8];
    float alias_ca[8];
    uint8_t alias_ready;
    uint8_t imdct_ready;
};

struct Layer3State;  // layer3/layer3_state.h
struct FrameHeader;  // bitstream/frame_header.h

void L3BuildAliasCoefficients(L3HybridTables& t);
void L3BuildImdctTables(L3HybridTables& t);
// Short bands into line order, by the band table of header h.
void L3Reorder(const FrameHeader& h, const float* in, float* out, const L3GranuleInfo& g);
void L3Antialias(L3HybridTables& t, const float* in, float* out, const L3GranuleInfo& g);
// The 36 outputs of one subband's IMDCT of the block type, through the
// record's tables and its imdct_long form.
void L3Imdct(Layer3State& l3, const float* in, float* out, int block_type);
// One subband through IMDCT and overlap with the record's OverlapStore.
void L3HybridSubband(Layer3State& l3, const float* in, float* out, int sb, int ch, const L3GranuleInfo& g);
// Reorder, antialias, IMDCT and overlap of all subbands, frequency inversion:
// StereoLines[ch] to HybridOutput[ch].
void L3HybridStage(Layer3State& l3, const FrameHeader& h, int ch, int gr);
// The hand-over of granule gr of a frame of nch channels: the hybrid stage
// of each channel the output needs, then its 18 blocks through the output
// router.
void L3GranuleToPcm(Layer3State& l3, const FrameHeader& h, int nch, int gr, OutputTarget& out, OutputRate rate);

}  // namespace qvr
