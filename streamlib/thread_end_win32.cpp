// SPDX-License-Identifier: MIT
// The callback thread's end on Windows. FreeLibrary unmaps the DLL once its
// entry function returns, and a thread's own end waits for the loader lock
// that the unload holds: so the thread sets an event from SetEvent straight
// into ExitThread, and once the event is set it runs none of our code again.
// Its end comes after the unload, so this DLL hears nothing of it: the thread
// runtime's record of it is released first, as its end would.
#include "thread_end.h"

#include <windows.h>

extern "C" const BYTE __ImageBase[];  // this DLL's image, from the linker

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

// Runs this DLL's TLS callbacks as at the calling thread's end: the thread
// runtime closes the handle and the event it keeps for the thread. The
// module is found by its own image base: asking the loader would wait for
// the lock the unload holds.
void ThreadRecordsRelease() {
    const BYTE* base = __ImageBase;
    const auto self = reinterpret_cast<HMODULE>(const_cast<BYTE*>(base));
    const auto* nt =
        reinterpret_cast<const IMAGE_NT_HEADERS*>(base + reinterpret_cast<const IMAGE_DOS_HEADER*>(base)->e_lfanew);
    const IMAGE_DATA_DIRECTORY& entry = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_TLS];
    if (entry.VirtualAddress == 0) return;
    const auto* tls = reinterpret_cast<const IMAGE_TLS_DIRECTORY*>(base + entry.VirtualAddress);
    for (auto* callback = reinterpret_cast<PIMAGE_TLS_CALLBACK*>(tls->AddressOfCallBacks); callback && *callback;
         ++callback)
        (*callback)(self, DLL_THREAD_DETACH, nullptr);
}

void ThreadEndPrepare() {
    if (!ended) ended = CreateEventA(nullptr, TRUE, FALSE, nullptr);
}

void ThreadEndForUnload() {
    if (!ended) return;
    ThreadRecordsRelease();
    SignalAndExit(ended);
}

bool ThreadEndWait(uint32_t timeout_ms) {
    if (!ended || WaitForSingleObject(ended, timeout_ms) != WAIT_OBJECT_0) return false;
    CloseHandle(ended);  // set once, by a thread that is gone
    ended = nullptr;
    return true;
}

}  // namespace qvr::sys
