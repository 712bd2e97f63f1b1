// SPDX-License-Identifier: MIT
// The per-frame decode routines: 1 a frame was taken, 0 none found or the
// stream ended inside it. Each writes at most 2304 samples at PcmWritePosition.
#pragma once

namespace qvr {

int DecodeFrameFull();
int DecodeFrameHalf();
int DecodeFrameInterpolated();

}  // namespace qvr
