// SPDX-License-Identifier: MIT
// Events: the kernel's own, auto-reset or manual-reset.
#include "platform/system.h"

#include <windows.h>

namespace qvr {

// Passes each call on to a kernel event whose HANDLE is itself the PlatformEvent pointer, so that
// pointer must never be dereferenced. A failed creation gives null, which the other functions
// accept and ignore.
PlatformEvent* EventCreate(bool manual_reset, bool initially_set) {
    return reinterpret_cast<PlatformEvent*>(CreateEventA(nullptr, manual_reset, initially_set, nullptr));
}

void EventSet(PlatformEvent* event) {
    if (event) SetEvent(reinterpret_cast<HANDLE>(event));
}

void EventReset(PlatformEvent* event) {
    if (event) ResetEvent(reinterpret_cast<HANDLE>(event));
}

int EventWait(PlatformEvent* event, uint32_t timeout_ms) {
    if (!event) return 0;
    const DWORD wait = timeout_ms == WAIT_INFINITE ? INFINITE : DWORD(timeout_ms);
    // A timeout and a failed wait both give 0. The kernel resets an auto-reset event as the wait
    // succeeds.
    return WaitForSingleObject(reinterpret_cast<HANDLE>(event), wait) == WAIT_OBJECT_0 ? 1 : 0;
}

void EventClose(PlatformEvent* event) {
    if (event) CloseHandle(reinterpret_cast<HANDLE>(event));
}

}  // namespace qvr
