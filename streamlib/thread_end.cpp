// SPDX-License-Identifier: MIT
// The callback thread's end on POSIX: a shared object is unmapped at dlclose
// only after its destructors have returned, and the thread returns normally.
#include "thread_end.h"

namespace qvr::sys {

void ThreadEndPrepare() {}
void ThreadEndForUnload() {}
bool ThreadEndWait(uint32_t) { return true; }
void ThreadRecordsRelease() {}

}  // namespace qvr::sys
