// SPDX-License-Identifier: MIT
// Operations the playback stages share among themselves.
#pragma once

#include <cstdint>

#include "platform/wave_out.h"

namespace qvr {

// Opens a device for WaveFormat with the done-callback, into *device.
int DeviceOpenHandle(WaveOutHandle* device);

// Moves buffer i to place under RingLock; returns the place it left.
uint8_t BufferPlaceSet(int i, uint8_t place);
// The worker's next buffer: -1 when the ring is empty or the device queue
// is at QueueLimit. The buffer is in the worker's hands afterwards.
int RingTake();
// Counts buffer i as queued on the device (before it is written).
void BufferQueued(int i);
// Undoes BufferQueued for a buffer the device refused.
void BufferRefused(int i);
// Gives buffer i to the stream library; it goes back to idle when refused.
int32_t BufferToStreamLib(int i);

// Keeps the stream library and the device out during unload.
bool CallbackEnter();
void CallbackLeave();

}  // namespace qvr
