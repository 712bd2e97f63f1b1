// SPDX-License-Identifier: MIT
// The bitstream subsystem's record in DecoderState.
#pragma once

#include "bitstream/bit_reader.h"
#include "bitstream/frame_header.h"

namespace qvr {

struct BitstreamState {
    BitReader reader;
    FrameHeader header;
    FrameParams params;
};

}  // namespace qvr
