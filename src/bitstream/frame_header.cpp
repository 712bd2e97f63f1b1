// SPDX-License-Identifier: MIT
// Reading the frame header and the stream parameters derived from it.
#include "bitstream/frame_header.h"

#include <algorithm>

#include "bitstream/bit_reader.h"

namespace qvr {

void FrameHeaderRead(BitReader& in, FrameHeader& h) {
    // The 20 bits after the sync word in one read, split into the fields.
    const uint32_t bits = BitReaderRead(in, 20);
    h.ID = int32_t(bits >> 19) & 1;
    h.layer = 4 - (int32_t(bits >> 17) & 3);
    h.crc_present = 1 - (int32_t(bits >> 16) & 1);
    h.bitrate_index = int32_t(bits >> 12) & 15;
    h.sampling_frequency = int32_t(bits >> 10) & 3;
    h.padding_bit = int32_t(bits >> 9) & 1;
    h.private_bit = int32_t(bits >> 8) & 1;
    h.mode = int32_t(bits >> 6) & 3;
    h.mode_extension = int32_t(bits >> 4) & 3;
    h.rights_bit = int32_t(bits >> 3) & 1;
    h.origin_bit = int32_t(bits >> 2) & 1;
    h.emphasis = int32_t(bits) & 3;
    h.mpeg25 = in.sync_mpeg25;
}

void FrameParamsFromHeader(const FrameHeader& h, FrameParams& p, const Layer2TableChoice* layer2) {
    p.nch = h.mode == 3 ? 1 : 2;
    p.sblimit = 32;
    if (layer2) {
        p.alloc_table = layer2->table;
        p.alloc_table_number = layer2->number;
        p.sblimit = layer2->sblimit;
    }
    // Tables 3-B.2c and 3-B.2d end below some table bounds: the bound never
    // passes the subbands that carry data.
    p.bound = h.mode == 1 ? std::min(HeaderJointStereoBound(h.layer, h.mode_extension), p.sblimit) : p.sblimit;
}

void FrameHeaderMakeCurrent(FrameParams& p) {
    p.header_current = 1;
    p.alloc_table = nullptr;
    p.alloc_table_number = -1;
}

int32_t HeaderSampleRate(const FrameHeader& h, const FrameParams& p) {
    return HeaderSampleRateHz(p.header_current ? HeaderTableRow(h) : 0, h.sampling_frequency);
}

int32_t HeaderBitRate(const FrameHeader& h, const FrameParams& p) {
    return HeaderBitRateKbps(p.header_current ? HeaderTableRow(h) : 0, h.layer, h.bitrate_index);
}

}  // namespace qvr
