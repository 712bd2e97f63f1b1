// SPDX-License-Identifier: MIT
// Events on a mutex and a condition variable. An auto-reset event lets one
// waiter through per set; a manual-reset event stays set until reset.
#include "platform/system.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>

namespace qvr {

struct PlatformEvent {
    std::mutex mutex;
    std::condition_variable changed;
    bool manual_reset = false;
    bool set = false;
};

PlatformEvent* EventCreate(bool manual_reset, bool initially_set) {
    auto* event = new (std::nothrow) PlatformEvent;
    if (!event) return nullptr;
    event->manual_reset = manual_reset;
    event->set = initially_set;
    return event;
}

void EventSet(PlatformEvent* event) {
    if (!event) return;
    std::unique_lock<std::mutex> lock(event->mutex);
    event->set = true;
    lock.unlock();
    // Woken after the unlock, a waiter does not block again on the mutex.
    if (event->manual_reset)
        event->changed.notify_all();
    else
        event->changed.notify_one();
}

void EventReset(PlatformEvent* event) {
    if (!event) return;
    std::lock_guard<std::mutex> lock(event->mutex);
    event->set = false;
}

int EventWait(PlatformEvent* event, uint32_t timeout_ms) {
    if (!event) return 0;
    std::unique_lock<std::mutex> lock(event->mutex);
    const auto is_set = [event] { return event->set; };
    if (timeout_ms == WAIT_INFINITE) {
        event->changed.wait(lock, is_set);
    } else if (!event->changed.wait_for(lock, std::chrono::milliseconds(timeout_ms), is_set)) {
        return 0;
    }
    if (!event->manual_reset) event->set = false;  // this waiter takes the signal
    return 1;
}

void EventClose(PlatformEvent* event) { delete event; }

}  // namespace qvr
