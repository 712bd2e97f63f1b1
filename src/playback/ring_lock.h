// SPDX-License-Identifier: MIT
// RingLock as the playback stages take it: it guards the FreeBufferRing, the
// buffer places and the queued count. Absent before load and after unload.
#pragma once

#include "interface/decoder_state.h"
#include "platform/system.h"

namespace qvr {

inline void RingLockEnter() {
    if (PlatformLock* l = Decoder.shared.load.RingLock) LockEnter(l);
}

inline void RingLockLeave() {
    if (PlatformLock* l = Decoder.shared.load.RingLock) LockLeave(l);
}

}  // namespace qvr
