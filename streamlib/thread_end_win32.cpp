// SPDX-License-Identifier: MIT
// The callback thread's end on Windows. FreeLibrary unmaps the DLL once its
// entry function returns, and a thread's own end waits for the loader lock
// that the unload holds: so the thread sets an event from SetEvent straight
// into ExitThread, and once the event is set it runs none of our code again.
#include "thread_end.h"

#include <windows.h>

namespace qvr::sys {
namespace {

HANDLE ended = nullptr;  // manual-reset, set by the thread's last act

[[noreturn]] void SignalAndExit(HANDLE event) {
#if defined(__i386__)
    __asm__ volatile(
        "pushl $0\n\t"  // ExitThread's exit code
        "pushl $0\n\t"  // ExitThread's return address, never used
        "pushl %0\n\t"  // SetEvent's argument
        "pushl %1\n\t"  // SetEvent's return address
        "jmp *%2"
        :
        : "r"(event), "r"(&ExitThread), "r"(&SetEvent)
        : "memory");
    __builtin_unreachable();
#else
    SetEvent(event);
    ExitThread(0);
#endif
}

}  // namespace

void ThreadEndPrepare() {
    if (!ended) ended = CreateEventA(nullptr, TRUE, FALSE, nullptr);
}

void ThreadEndForUnload() {
    if (ended) SignalAndExit(ended);
}

bool ThreadEndWait(uint32_t timeout_ms) { return ended && WaitForSingleObject(ended, timeout_ms) == WAIT_OBJECT_0; }

}  // namespace qvr::sys
