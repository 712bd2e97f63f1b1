// SPDX-License-Identifier: MIT
// The lock: recursive, as a critical section is.
#include "platform/system.h"

#include <mutex>
#include <new>

namespace qvr {

struct PlatformLock {
    std::recursive_mutex mutex;
};

PlatformLock* LockCreate() { return new (std::nothrow) PlatformLock; }

void LockEnter(PlatformLock* lock) {
    if (lock) lock->mutex.lock();
}

void LockLeave(PlatformLock* lock) {
    if (lock) lock->mutex.unlock();
}

void LockClose(PlatformLock* lock) { delete lock; }

}  // namespace qvr
