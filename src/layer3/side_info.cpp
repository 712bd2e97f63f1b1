// SPDX-License-Identifier: MIT
// Layer III side information, read from the input bit reader.
#include "layer3/side_info.h"

#include "bitstream/bit_reader.h"
#include "bitstream/frame_header.h"

namespace qvr {
namespace {

// Unpacks the side information into L3SideInfo by reading fixed-width fields strictly in stream
// order, so a changed width or order shifts every later field. L3ReadSideInfo takes the frame-wide
// fields first and then calls this function for each granule and channel. Both branches on
// window_switching_flag use 22 bits, which makes a granule 59 bits long for MPEG-1 and 63
// otherwise.
void L3ReadGranuleInfo(BitReader& in, L3GranuleInfo& g, bool mpeg1) {
    g.part2_3_length = BitReaderRead(in, 12);
    g.big_values = BitReaderRead(in, 9);
    g.global_gain = BitReaderRead(in, 8);
    g.scalefac_compress = BitReaderRead(in, mpeg1 ? 4 : 9);
    g.window_switching_flag = BitReaderReadBit(in);
    if (g.window_switching_flag) {
        g.block_type = BitReaderRead(in, 2);
        g.mixed_block_flag = BitReaderReadBit(in);
        g.table_select[0] = BitReaderRead(in, 5);
        g.table_select[1] = BitReaderRead(in, 5);
        for (uint32_t& gain : g.subblock_gain) gain = BitReaderRead(in, 3);
        // block_type 0 is forbidden here; region0_count then keeps what it held.
        if (g.block_type != 0) g.region0_count = g.block_type == 2 && !g.mixed_block_flag ? 8 : 7;
        g.region1_count = 20 - g.region0_count;
    } else {
        for (uint32_t& t : g.table_select) t = BitReaderRead(in, 5);
        g.region0_count = BitReaderRead(in, 4);
        g.region1_count = BitReaderRead(in, 3);
        g.block_type = 0;
    }
    // Without MPEG-1 there is no such bit in the stream; L3ReadLsfScaleFactors sets preflag later
    // from scalefac_compress.
    if (mpeg1) g.preflag = BitReaderReadBit(in);
    g.scalefac_scale = BitReaderReadBit(in);
    g.count1table_select = BitReaderReadBit(in);
}

}  // namespace

int L3ChannelCount(const FrameParams& p) { return p.nch == 1 ? 1 : 2; }

void L3ReadSideInfo(BitReader& in, const FrameHeader& h, int nch, L3SideInfo& si) {
    const bool mpeg1 = h.ID == 1;
    if (mpeg1) {
        si.main_data_begin = BitReaderRead(in, 9);
        si.private_bits = BitReaderRead(in, nch == 1 ? 5 : 3);
        for (int ch = 0; ch < nch; ++ch)
            for (uint32_t& bit : si.scfsi[ch]) bit = BitReaderReadBit(in);
        // The stream has both channels of granule 0 before granule 1, although the array is
        // indexed by channel first. With two channels the total is 9 + 3 + 8 + 4 * 59 = 256 bits,
        // or 32 bytes.
        for (int gr = 0; gr < 2; ++gr)
            for (int ch = 0; ch < nch; ++ch) L3ReadGranuleInfo(in, si.granule[ch][gr], true);
    } else {
        si.main_data_begin = BitReaderRead(in, 8);
        si.private_bits = BitReaderRead(in, nch == 1 ? 1 : 2);
        // Granule 1 and scfsi are left untouched here. One channel takes 8 + 1 + 63 = 72 bits, or
        // 9 bytes.
        for (int ch = 0; ch < nch; ++ch) L3ReadGranuleInfo(in, si.granule[ch][0], false);
    }
}

}  // namespace qvr
