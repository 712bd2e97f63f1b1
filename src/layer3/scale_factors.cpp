// SPDX-License-Identifier: MIT
// Layer III scale factors: the MPEG-1 reader with scfsi reuse and the
// low-sampling-frequency reader with its band groups and intensity lengths.
#include "layer3/scale_factors.h"

#include <cstring>

#include "bitstream/frame_header.h"
#include "layer3/layer3_state.h"
#include "layer3/layer3_tables.h"

namespace qvr {
namespace {

// Turns the scale-factor bits of one granule and channel into the band values in l3.scalefac[ch].
// Both readers need the side information already read and the reservoir positioned at these bits,
// and both leave it just past the last scale factor. One looks up two bit lengths in a table and
// reads through a local buffer. The other works out four lengths by arithmetic, gathers the values
// in l3.lsf_scalefac_buffer and then deals them out to the bands.
constexpr int kScfsiBounds[5] = {0, 6, 11, 16, 21};

// A value of len bits (0..4); a length of 0 reads nothing and gives 0.
inline uint32_t L3ScaleFactorBits(ReservoirLocalBits& bits, int len) { return len > 0 ? bits.Read(len) : 0; }

}  // namespace

// Granule 0 must be read before granule 1 of the same channel: a group marked in scfsi is not read
// again and keeps what granule 0 left in sf.l.
void L3ReadScaleFactors(Layer3State& l3, int gr, int ch) {
    MainDataReservoir& r = l3.reservoir;
    const L3GranuleInfo& g = l3.side_info.granule[ch][gr];
    L3ScaleFactors& sf = l3.scalefac[ch];
    const int slen1 = L3Slen[0][g.scalefac_compress & 15];
    const int slen2 = L3Slen[1][g.scalefac_compress & 15];

    // Through a local bit buffer, refilled before each band or group (at
    // most 6 values of 4 bits): the same bits as reads one by one.
    ReservoirLocalBits bits(r);
    if (L3IsShortGranule(g)) {
        int first_short = 0;
        if (g.mixed_block_flag) {
            // Eight values of at most 4 bits need 32 bits, and the constructor has loaded at least
            // 56, so no refill is needed yet.
            for (int b = 0; b < 8; ++b) sf.l[b] = int32_t(L3ScaleFactorBits(bits, slen1));
            first_short = 3;
        }
        for (int b = first_short; b < 12; ++b) {
            bits.Refill();
            const int len = b < 6 ? slen1 : slen2;
            for (int w = 0; w < 3; ++w) sf.s[w][b] = int32_t(L3ScaleFactorBits(bits, len));
        }
        for (int w = 0; w < 3; ++w) sf.s[w][12] = 0;
    } else {
        for (int group = 0; group < 4; ++group) {
            if (gr != 0 && l3.side_info.scfsi[ch][group]) continue;  // granule 0's values stand
            bits.Refill();
            const int len = group < 2 ? slen1 : slen2;
            for (int b = kScfsiBounds[group]; b < kScfsiBounds[group + 1]; ++b)
                sf.l[b] = int32_t(L3ScaleFactorBits(bits, len));
        }
        sf.l[22] = 0;
    }
    // The local buffer loads ahead of what is used, so the reservoir moves on by the bits taken,
    // not by those loaded.
    ReservoirSkipBitsFrom(r, bits.taken);
}

void L3ReadLsfScaleFactors(Layer3State& l3, const FrameHeader& h, int gr, int ch) {
    MainDataReservoir& r = l3.reservoir;
    L3GranuleInfo& g = l3.side_info.granule[ch][gr];
    L3ScaleFactors& sf = l3.scalefac[ch];
    const uint32_t sfc = g.scalefac_compress & 511;
    const int kind = g.block_type == 2 ? (g.mixed_block_flag ? 2 : 1) : 0;
    const int32_t mode_extension = h.mode_extension;

    // The range of the compressed value picks the row of NrOfSfbBlock; its offset in that range
    // packs the lengths as digits of mixed base.
    int slen[4] = {0, 0, 0, 0};
    int row = 0;
    if ((mode_extension == 1 || mode_extension == 3) && ch == 1) {
        const uint32_t isc = sfc >> 1;  // int_scalefac_compress
        if (isc < 180) {
            // For isc 179, 179 / 36 = 4 leaves 35, which splits by 6 into 5 and 5.
            slen[0] = int(isc / 36);
            slen[1] = int((isc % 36) / 6);
            slen[2] = int((isc % 36) % 6);
            row = 3;
        } else if (isc < 244) {
            slen[0] = int(((isc - 180) % 64) / 16);
            slen[1] = int(((isc - 180) % 16) / 4);
            slen[2] = int((isc - 180) % 4);
            row = 4;
        } else {
            // isc 255 (scalefac_compress 510, 511) has no lengths of its own: all 0, row 5.
            if (isc < 255) {
                slen[0] = int((isc - 244) / 3);
                slen[1] = int((isc - 244) % 3);
            }
            row = 5;
        }
        g.preflag = 0;
    } else if (sfc < 400) {
        // For sfc 399, the upper part 24 splits by 5 into 4 and 4, the lower part 15 by 4 into 3
        // and 3.
        slen[0] = int((sfc / 16) / 5);
        slen[1] = int((sfc / 16) % 5);
        slen[2] = int((sfc % 16) / 4);
        slen[3] = int(sfc % 4);
        row = 0;
        g.preflag = 0;
    } else if (sfc < 500) {
        slen[0] = int(((sfc - 400) / 4) / 5);
        slen[1] = int(((sfc - 400) / 4) % 5);
        slen[2] = int((sfc - 400) % 4);
        row = 1;
        g.preflag = 0;
    } else {
        slen[0] = int((sfc - 500) / 3);
        slen[1] = int((sfc - 500) % 3);
        row = 2;
        g.preflag = 1;
    }

    int32_t* buffer = l3.lsf_scalefac_buffer;
    // Places that the groups do not fill must read as 0 below, not as values of an earlier call.
    std::memset(l3.lsf_scalefac_buffer, 0, sizeof l3.lsf_scalefac_buffer);
    int n = 0;
    for (int group = 0; group < 4; ++group)
        for (int k = 0; k < NrOfSfbBlock[row][kind][group] && n < 45; ++k)
            buffer[n++] = int32_t(ReservoirReadBitsFrom(r, slen[group]));

    // The buffer holds values in stream order, with the three windows of a short band side by
    // side. Mixed blocks use 6 + 27 = 33 of them, short blocks 36, long blocks 21.
    if (L3IsShortGranule(g)) {
        int next = 0;
        int first_short = 0;
        if (g.mixed_block_flag) {
            for (int b = 0; b < 6; ++b) sf.l[b] = buffer[next++];
            first_short = 3;
        }
        for (int b = first_short; b < 12; ++b)
            for (int w = 0; w < 3; ++w) sf.s[w][b] = buffer[next++];
        for (int w = 0; w < 3; ++w) sf.s[w][12] = 0;
    } else {
        for (int b = 0; b < 21; ++b) sf.l[b] = buffer[b];
        sf.l[22] = 0;
    }
}

}  // namespace qvr
