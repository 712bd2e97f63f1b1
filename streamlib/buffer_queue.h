// SPDX-License-Identifier: MIT
// Buffer callbacks: the decoder's buffers, each handed back once, in the
// order given, from the stream library's own thread.
#pragma once

#include <cstdint>

#include "qvrsys.h"

namespace qvr::sys {

using BufferCallback = QvrSysBufferCallback;

// Slots for buffers waiting to be called back; the decoder has 40 in flight.
constexpr uint32_t kBufferQueueSlots = 1024;

// Keeps the pair for the callback thread (started on first use). False when
// the callback is null, every slot is taken or the library is shutting down.
bool BufferQueuePush(BufferCallback callback, void* buffer);

// Pairs not yet called back.
uint32_t BufferQueuePending();

// Stops the callback thread; pairs not yet called back are dropped. Runs by
// itself when the library is unloaded or the process ends.
void BufferQueueShutdown();

// The same from a DLL's entry function, where a thread cannot be joined (its
// end waits for the loader lock): the thread is let go once it has left its
// loop. When the process is ending its threads are gone already, perhaps
// holding the queue's lock: nothing is waited for or locked then.
void BufferQueueUnload(bool process_ending);

}  // namespace qvr::sys
