// SPDX-License-Identifier: MIT
// The per-frame decode routines, the decoder start and the reader's source:
// the edge where the one DecoderState is handed to the stages.
#pragma once

#include "bitstream/bit_reader.h"

namespace qvr {

// 1 a frame was taken, 0 none found or the stream ended inside it. Each
// writes at most 2304 samples at PcmWritePosition.
int DecodeFrameFull();
int DecodeFrameHalf();
int DecodeFrameInterpolated();

// Reads the first header of the stream, then rewinds so that the first
// decode routine finds it again.
void DecoderStart();

// The stream library as the decoder's reader source: the read gate is down
// while a host waits at low queue depth, and the benchmark counts the time.
ByteSource DecoderStreamSource();

}  // namespace qvr
