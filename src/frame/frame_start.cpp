// SPDX-License-Identifier: MIT
// The frame start: sync search, header and the parameters derived from it.
#include "frame/frame_start.h"

#include "layer12/layer2_tables.h"

namespace qvr {

void FrameParamsDerive(const FrameHeader& h, FrameParams& p) {
    if (h.layer != 2) return FrameParamsFromHeader(h, p, nullptr);
    const Layer2TableChoice choice = Layer2TableChoose(h);
    FrameParamsFromHeader(h, p, &choice);
}

int FrameStart(BitReader& in, FrameHeader& h, FrameParams& p) {
    if (!SyncSearch(in, in.SyncWord, in.SyncWidth)) return 0;
    LearnSyncWord(in);
    FrameHeaderRead(in, h);
    FrameParamsDerive(h, p);
    return 1;
}

}  // namespace qvr
