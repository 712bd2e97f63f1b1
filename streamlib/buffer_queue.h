// Buffer callbacks: the decoder's buffers, each handed back once, in the
// order given, from the stream library's own thread.
#pragma once

#include <cstdint>

namespace qvr::sys {

using BufferCallback = void (*)(void* buffer);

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

}  // namespace qvr::sys
