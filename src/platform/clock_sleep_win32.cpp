// SPDX-License-Identifier: MIT
// Sleep and the millisecond clock of the multimedia timer.
#include "platform/system.h"

#include <windows.h>
#include <mmsystem.h>

namespace qvr {

void SleepMs(uint32_t ms) { Sleep(ms); }

uint32_t ClockMs() { return timeGetTime(); }

}  // namespace qvr
