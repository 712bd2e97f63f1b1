// SPDX-License-Identifier: MIT
// Layer III side information, read from the input bit reader.
#include "layer3/side_info.h"

#include "bitstream/bit_reader.h"
#include "interface/decoder_state.h"

namespace qvr {
namespace {

void L3ReadGranuleInfo(L3GranuleInfo& g, bool mpeg1) {
    g.part2_3_length = BitReaderRead(12);
    g.big_values = BitReaderRead(9);
    g.global_gain = BitReaderRead(8);
    g.scalefac_compress = BitReaderRead(mpeg1 ? 4 : 9);
    g.window_switching_flag = BitReaderReadBit();
    if (g.window_switching_flag) {
        g.block_type = BitReaderRead(2);
        g.mixed_block_flag = BitReaderReadBit();
        g.table_select[0] = BitReaderRead(5);
        g.table_select[1] = BitReaderRead(5);
        for (uint32_t& gain : g.subblock_gain) gain = BitReaderRead(3);
        // block_type 0 is forbidden here; region0_count then keeps what it held.
        if (g.block_type != 0) g.region0_count = g.block_type == 2 && !g.mixed_block_flag ? 8 : 7;
        g.region1_count = 20 - g.region0_count;
    } else {
        for (uint32_t& t : g.table_select) t = BitReaderRead(5);
        g.region0_count = BitReaderRead(4);
        g.region1_count = BitReaderRead(3);
        g.block_type = 0;
    }
    if (mpeg1) g.preflag = BitReaderReadBit();
    g.scalefac_scale = BitReaderReadBit();
    g.count1table_select = BitReaderReadBit();
}

}  // namespace

int L3ChannelCount() { return Decoder.bits.params.nch == 1 ? 1 : 2; }

void L3ReadSideInfo() {
    L3SideInfo& si = Decoder.l3.side_info;
    const bool mpeg1 = Decoder.bits.header.ID == 1;
    const int nch = L3ChannelCount();
    if (mpeg1) {
        si.main_data_begin = BitReaderRead(9);
        si.private_bits = BitReaderRead(nch == 1 ? 5 : 3);
        for (int ch = 0; ch < nch; ++ch)
            for (uint32_t& bit : si.scfsi[ch]) bit = BitReaderReadBit();
        for (int gr = 0; gr < 2; ++gr)
            for (int ch = 0; ch < nch; ++ch) L3ReadGranuleInfo(si.granule[ch][gr], true);
    } else {
        si.main_data_begin = BitReaderRead(8);
        si.private_bits = BitReaderRead(nch == 1 ? 1 : 2);
        for (int ch = 0; ch < nch; ++ch) L3ReadGranuleInfo(si.granule[ch][0], false);
    }
}

}  // namespace qvr
