// SPDX-License-Identifier: MIT
// The start of every frame: the header after the sync word and the stream
// parameters derived from it, with the Layer II table choice.
#pragma once

#include "bitstream/bit_reader.h"
#include "bitstream/frame_header.h"

namespace qvr {

// Derives nch, sblimit and bound and, for Layer II, the allocation table
// from header h.
void FrameParamsDerive(const FrameHeader& h, FrameParams& p);
// SyncSearch, LearnSyncWord, FrameHeaderRead, FrameParamsDerive; 0 when no
// sync word was found.
int FrameStart(BitReader& in, FrameHeader& h, FrameParams& p);

}  // namespace qvr
