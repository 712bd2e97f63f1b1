// SPDX-License-Identifier: MIT
// Which Layer II allocation table a header uses.
#include "layer12/layer2_tables.h"

namespace qvr {
namespace {
constexpr int32_t kLsfTable = 4;
}

Layer2TableChoice Layer2TableChoose(const FrameHeader& h) {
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
    return {&kLayer2AllocTables[n], n, kLayer2AllocTables[n].sblimit};
}

}  // namespace qvr
