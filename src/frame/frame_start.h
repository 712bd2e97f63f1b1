// SPDX-License-Identifier: MIT
// The start of every frame: the header after the sync word and the stream
// parameters derived from it, with the Layer II table choice; and the
// decoder start on the first header of a stream.
#pragma once

namespace qvr {

// Derives nch, sblimit, bound and, for Layer II, the allocation table from
// the header just read.
void FrameParamsDerive();
// SyncSearch, LearnSyncWord, FrameHeaderRead, FrameParamsDerive; 0 when no
// sync word was found.
int FrameStart();
// Reads the first header of the stream, then rewinds so that the first
// decode routine finds it again.
void DecoderStart();

}  // namespace qvr
