// SPDX-License-Identifier: MIT
// The Layer III branch of the decode routines: side information, main data,
// the granule procedure and the routing of each granule to synthesis.
#include "layer3/layer3_decode.h"

#include <cstring>

#include "layer3/hybrid.h"
#include "layer3/huffman.h"
#include "layer3/layer3_state.h"
#include "layer3/requantise.h"
#include "layer3/reservoir.h"
#include "layer3/scale_factors.h"
#include "layer3/side_info.h"
#include "layer3/stereo.h"

namespace qvr {

void L3DecodeGranule(Layer3State& l3, const FrameHeader& h, int nch, int gr) {
    const bool mpeg1 = h.ID == 1;
    for (int ch = 0; ch < nch; ++ch) {
        // Taken before the scale factors because part2_3_length counts their bits together with
        // the Huffman bits.
        const int32_t part2_start = l3.reservoir.bit_count;
        if (mpeg1)
            L3ReadScaleFactors(l3, gr, ch);
        else
            L3ReadLsfScaleFactors(l3, h, gr, ch);
        L3HuffmanDecode(l3, h, ch, gr, part2_start);
        // HuffmanLines is one buffer for both channels, so it must be requantised before the next
        // channel's decode overwrites it.
        L3Requantise(l3, h, l3.DequantisedLines[ch], l3.scalefac[ch], l3.side_info.granule[ch][gr]);
    }
    L3StereoProcess(h, nch, l3.stereo_work, l3.DequantisedLines, l3.StereoLines, l3.scalefac[1],
                    l3.side_info.granule[0][gr]);
}

// Ring contents, read position and overlap memory stay as they are; ReservoirReset clears the
// first two and requests silence for the third.
void L3StateReset(Layer3State& l3) {
    l3.reservoir.frame_start = 0;
    std::memset(l3.scalefac, 0, sizeof l3.scalefac);
    std::memset(&l3.side_info, 0, sizeof l3.side_info);
    std::memset(l3.DequantisedLines, 0, sizeof l3.DequantisedLines);
    std::memset(l3.StereoLines, 0, sizeof l3.StereoLines);
    std::memset(l3.ReorderedLines, 0, sizeof l3.ReorderedLines);
    std::memset(l3.AliasedLines, 0, sizeof l3.AliasedLines);
    std::memset(l3.HybridOutput, 0, sizeof l3.HybridOutput);
    std::memset(l3.SynthesisInput, 0, sizeof l3.SynthesisInput);
}

// Only raises the flag; L3BuildPowerTables lowers it once the tables are filled.
void L3PowerTablesRequest(Layer3State& l3) { l3.power_tables_pending = 1; }

int L3DecodeFrame(BitReader& in, const FrameHeader& h, const FrameParams& p, Layer3State& l3, OutputTarget& out,
                  OutputRate rate) {
    const int nch = L3ChannelCount(p);
    L3ReadSideInfo(in, h, nch, l3.side_info);
    if (in.EndOfStream) return 0;
    // This frame's bytes are in the ring even when it yields no PCM, so later frames can reach
    // back to them. With frame_start 400 and reading ended at byte 300, main_data_begin 60 skips
    // 40 bytes, while 120 gives -20 and ends here.
    if (L3PrepareMainData(in, h, nch, l3.side_info.main_data_begin, l3.reservoir) ==
        L3MainDataStatus::NotEnoughMainData)
        return 1;
    const int granules = h.ID == 1 ? 2 : 1;
    for (int gr = 0; gr < granules; ++gr) {
        L3DecodeGranule(l3, h, nch, gr);
        // Must run before the next granule, which reuses the same line buffers.
        L3GranuleToPcm(l3, h, nch, gr, out, rate);
    }
    return 1;
}

}  // namespace qvr
