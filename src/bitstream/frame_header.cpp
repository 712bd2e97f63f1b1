// Reading the frame header, the stream parameters derived from it, the
// Layer II table choice, and the decoder start on the first header.
#include "bitstream/frame_header.h"

#include <algorithm>

#include "bitstream/bit_reader.h"
#include "interface/decoder_state.h"
#include "layer12/layer2_tables.h"

namespace qvr {

namespace {
constexpr int32_t kLsfTable = 4;
}

void FrameHeaderRead() {
    // The 20 bits after the sync word in one read, split into the fields.
    const uint32_t bits = BitReaderRead(20);
    FrameHeader& h = Decoder.bits.header;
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
}

void FrameParamsDerive() {
    const FrameHeader& h = Decoder.bits.header;
    FrameParams& p = Decoder.bits.params;
    p.nch = h.mode == 3 ? 1 : 2;
    p.sblimit = h.layer == 2 ? Layer2TableChoose() : 32;
    // Tables 3-B.2c and 3-B.2d end below some table bounds: the bound never
    // passes the subbands that carry data.
    p.bound = h.mode == 1 ? std::min(HeaderJointStereoBound(h.layer, h.mode_extension), p.sblimit)
                          : p.sblimit;
}

int32_t Layer2TableChoose() {
    const FrameHeader& h = Decoder.bits.header;
    FrameParams& p = Decoder.bits.params;
    int32_t n = kLsfTable;
    if (h.ID != 0) {
        int32_t rate = HeaderBitRateKbps(h.ID, h.layer, h.bitrate_index);
        if (h.mode != 3) rate /= 2;  // per channel
        const int32_t khz = HeaderSampleRateKhz(h.ID, h.sampling_frequency);
        if ((khz == 48 && rate >= 56) || (rate >= 56 && rate <= 80))
            n = 0;  // Table 3-B.2a
        else if (khz != 48 && rate >= 96)
            n = 1;  // Table 3-B.2b
        else if (khz != 32 && rate <= 48)
            n = 2;  // Table 3-B.2c
        else
            n = 3;  // Table 3-B.2d
    }
    p.alloc_table = &kLayer2AllocTables[n];
    p.alloc_table_number = n;
    return kLayer2AllocTables[n].sblimit;
}

void DecoderStart() {
    BitReader& r = Decoder.bits.reader;
    if (!SyncSearch(r.SyncWord, r.SyncWidth)) return;
    LearnSyncWord();
    FrameHeaderRead();
    FrameParamsDerive();
    // The first decode routine finds this header again and decodes the frame whole.
    BitReaderRewind();
}

void FrameHeaderMakeCurrent() {
    FrameParams& p = Decoder.bits.params;
    p.header_current = 1;
    p.alloc_table = nullptr;
    p.alloc_table_number = -1;
}

}  // namespace qvr
