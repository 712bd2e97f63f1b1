// SPDX-License-Identifier: MIT
// Sleep and the millisecond clock.
#include "platform/system.h"

#include <sched.h>
#include <time.h>

#include <cerrno>

namespace qvr {

void SleepMs(uint32_t ms) {
    if (ms == 0) {
        sched_yield();  // Sleep(0) gives up the rest of the time slice
        return;
    }
    timespec rest{time_t(ms / 1000), long(ms % 1000) * 1000000L};
    while (nanosleep(&rest, &rest) != 0 && errno == EINTR) {}
}

uint32_t ClockMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const uint64_t ms = uint64_t(now.tv_sec) * 1000u + uint64_t(now.tv_nsec) / 1000000u;
    return uint32_t(ms);  // wraps at 2^32 as timeGetTime does
}

}  // namespace qvr
