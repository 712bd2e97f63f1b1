// SPDX-License-Identifier: MIT
// Threads on CreateThread. The thread is created suspended with the initial
// stack asked for; it grows on demand up to the process's default reserve.
//
// Inside DllMain the loader lock holds a new thread at its start, and a thread
// that ends needs that lock too: a join there would never return. So the join
// waits for the function to return, not for the thread to end, and a thread
// the loader still holds at its start (it never ran the function) is ended
// where it waits. Once the function has returned, the thread signals that
// and ends without coming back into this module's code, which the unload
// that follows may unmap.
#include "platform/system.h"
#include "platform/thread_records_win32.h"

#include <windows.h>

#include <atomic>
#include <new>

extern "C" const BYTE __ImageBase[];  // this module's image, from the linker

namespace qvr {

void ThreadRecordsRelease() {
    const BYTE* base = __ImageBase;
    const auto self = reinterpret_cast<HMODULE>(const_cast<BYTE*>(base));
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& entry = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_TLS];
    if (entry.VirtualAddress == 0) return;
    const auto* tls = reinterpret_cast<const IMAGE_TLS_DIRECTORY*>(base + entry.VirtualAddress);
    for (auto* callback = reinterpret_cast<PIMAGE_TLS_CALLBACK*>(tls->AddressOfCallBacks); callback && *callback;
         ++callback)
        (*callback)(self, DLL_THREAD_DETACH, nullptr);
}

namespace {

// Who frees the record: the thread when its creator closed it first, the
// creator otherwise.
constexpr int kRunning = 0;
constexpr int kReturned = 1;  // the function has returned; returned is being set
constexpr int kOrphaned = 2;  // closed by the creator while running

}  // namespace

struct PlatformThread {
    HANDLE handle = nullptr;
    HANDLE entered = nullptr;   // manual-reset: the function has started
    HANDLE returned = nullptr;  // manual-reset: the function has returned
    DWORD id = 0;
    ThreadFunction function = nullptr;
    void* parameter = nullptr;
    bool resumed = false;
    bool ended = false;  // ended before it ran the function
    std::atomic<int> state{kRunning};
};

namespace {

void ThreadFree(PlatformThread* thread) {
    CloseHandle(thread->returned);
    CloseHandle(thread->entered);
    delete thread;
}

// Sets the event and ends the thread: SetEvent returns straight into
// ExitThread(0), so once the event is seen set this thread runs none of our
// code again.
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

DWORD WINAPI ThreadStart(LPVOID argument) {
    auto* thread = static_cast<PlatformThread*>(argument);
    SetEvent(thread->entered);
    thread->function(thread->parameter);
    ThreadRecordsRelease();  // its end may come after the unload
    HANDLE returned = thread->returned;
    if (thread->state.exchange(kReturned, std::memory_order_acq_rel) == kOrphaned) {
        ThreadFree(thread);
        return 0;
    }
    SignalAndExit(returned);  // the creator frees the record once it is set
}

// How long a join waits for a resumed thread to start before it counts as held
// at its start by the loader.
constexpr DWORD kThreadStartWaitMs = 200;

}  // namespace

PlatformThread* ThreadCreate(ThreadFunction function, void* parameter, size_t stack_size, uint32_t* thread_id) {
    if (!function) return nullptr;
    auto* thread = new (std::nothrow) PlatformThread;
    if (!thread) return nullptr;
    thread->function = function;
    thread->parameter = parameter;
    thread->entered = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    thread->returned = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    DWORD id = 0;
    if (thread->entered && thread->returned)
        thread->handle = CreateThread(nullptr, stack_size, ThreadStart, thread, CREATE_SUSPENDED, &id);
    if (!thread->handle) {
        if (thread->returned) CloseHandle(thread->returned);
        if (thread->entered) CloseHandle(thread->entered);
        delete thread;
        return nullptr;
    }
    thread->id = id;
    if (thread_id) *thread_id = uint32_t(id);
    return thread;
}

void ThreadSetHighestPriority(PlatformThread* thread) {
    if (thread) SetThreadPriority(thread->handle, THREAD_PRIORITY_HIGHEST);
}

void ThreadResume(PlatformThread* thread) {
    if (!thread || thread->resumed) return;
    thread->resumed = true;
    ResumeThread(thread->handle);
}

void ThreadJoin(PlatformThread* thread) {
    if (!thread || !thread->resumed || thread->ended || ThreadIsCurrent(thread)) return;
    if (WaitForSingleObject(thread->entered, kThreadStartWaitMs) != WAIT_OBJECT_0) {
        // Still held by the loader: it has run none of our code and holds nothing.
        TerminateThread(thread->handle, 0);
        WaitForSingleObject(thread->handle, INFINITE);
        thread->ended = true;
        return;
    }
    WaitForSingleObject(thread->returned, INFINITE);
}

void ThreadClose(PlatformThread* thread) {
    if (!thread) return;
    if (!thread->resumed) {
        TerminateThread(thread->handle, 0);  // never resumed: it never runs
        thread->ended = true;
    }
    CloseHandle(thread->handle);
    thread->handle = nullptr;
    if (!thread->ended && thread->state.exchange(kOrphaned, std::memory_order_acq_rel) == kRunning)
        return;                                                           // still running: the thread frees the record
    if (!thread->ended) WaitForSingleObject(thread->returned, INFINITE);  // past its function: set at once
    ThreadFree(thread);
}

bool ThreadIsCurrent(const PlatformThread* thread) { return thread && thread->id == GetCurrentThreadId(); }

}  // namespace qvr
