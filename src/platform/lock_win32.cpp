// SPDX-License-Identifier: MIT
// The lock: a critical section.
#include "platform/system.h"

#include <windows.h>

#include <new>

namespace qvr {

// Each lock is a heap record around one CRITICAL_SECTION, initialized before LockCreate hands it
// out; the other calls ignore null.
struct PlatformLock {
    CRITICAL_SECTION section;
};

PlatformLock* LockCreate() {
    auto* lock = new (std::nothrow) PlatformLock;
    if (lock) InitializeCriticalSection(&lock->section);
    return lock;
}

void LockEnter(PlatformLock* lock) {
    if (lock) EnterCriticalSection(&lock->section);
}

void LockLeave(PlatformLock* lock) {
    if (lock) LeaveCriticalSection(&lock->section);
}

void LockClose(PlatformLock* lock) {
    if (!lock) return;
    // The section goes before its memory does; no thread may still hold it.
    DeleteCriticalSection(&lock->section);
    delete lock;
}

}  // namespace qvr
