// SPDX-License-Identifier: MIT
// The Layer III branch of the decode routines: side information, main data,
// the granule procedure and the routing of each granule to synthesis.
#include "layer3/layer3_decode.h"

#include <cstring>

#include "interface/decoder_state.h"
#include "layer3/hybrid.h"
#include "layer3/huffman.h"
#include "layer3/layer3_state.h"
#include "layer3/requantise.h"
#include "layer3/reservoir.h"
#include "layer3/scale_factors.h"
#include "layer3/side_info.h"
#include "layer3/stereo.h"

namespace qvr {
namespace {

void L3DecodeGranule(int gr) {
    Layer3State& l3 = Decoder.l3;
    const bool mpeg1 = Decoder.bits.header.ID == 1;
    const int nch = L3ChannelCount();
    for (int ch = 0; ch < nch; ++ch) {
        const int32_t part2_start = l3.reservoir.bit_count;
        if (mpeg1)
            L3ReadScaleFactors(gr, ch);
        else
            L3ReadLsfScaleFactors(gr, ch);
        L3HuffmanDecode(ch, gr, part2_start);
        L3Requantise(l3.DequantisedLines[ch], l3.scalefac[ch], l3.side_info.granule[ch][gr], ch);
    }
    L3StereoProcess(l3.DequantisedLines, l3.StereoLines, l3.scalefac[1], l3.side_info.granule[0][gr]);
}

}  // namespace

void L3StateReset() {
    Layer3State& l3 = Decoder.l3;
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

void L3PowerTablesRequest() { Decoder.l3.power_tables_pending = 1; }

int Layer3DecodeFrame(OutputRate rate) {
    L3ReadSideInfo();
    if (Decoder.bits.reader.EndOfStream) return 0;
    if (L3PrepareMainData() == L3MainDataStatus::NotEnoughMainData) return 1;
    const int granules = Decoder.bits.header.ID == 1 ? 2 : 1;
    for (int gr = 0; gr < granules; ++gr) {
        L3DecodeGranule(gr);
        L3GranuleToPcm(gr, rate);
    }
    return 1;
}

}  // namespace qvr
