// Threads on CreateThread. The thread is created suspended with the initial
// stack asked for; it grows on demand up to the process's default reserve.
//
// Inside DllMain the loader lock holds a new thread at its start, and a thread
// that ends needs that lock too: a join there would never return. So the join
// waits for the function to return, not for the thread to end, and a thread
// the loader still holds at its start (it never ran the function) is ended
// where it waits.
#include "platform/system.h"

#include <windows.h>

#include <atomic>
#include <new>

namespace qvr {

struct PlatformThread {
    HANDLE handle = nullptr;
    HANDLE entered = nullptr;   // manual-reset: the function has started
    HANDLE returned = nullptr;  // manual-reset: the function has returned
    ThreadFunction function = nullptr;
    void* parameter = nullptr;
    bool resumed = false;
    bool ended = false;  // ended before it ran the function
    // The creator's handle and the running thread each hold one reference.
    std::atomic<int> references{2};
};

namespace {

void ThreadRelease(PlatformThread* thread) {
    if (thread->references.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    CloseHandle(thread->returned);
    CloseHandle(thread->entered);
    delete thread;
}

DWORD WINAPI ThreadStart(LPVOID argument) {
    auto* thread = static_cast<PlatformThread*>(argument);
    SetEvent(thread->entered);
    thread->function(thread->parameter);
    SetEvent(thread->returned);
    ThreadRelease(thread);
    return 0;
}

// How long a join waits for a thread whose function has returned to end:
// under the loader lock it cannot, and it no longer runs our code by then.
constexpr DWORD kThreadEndWaitMs = 50;
// How long a join waits for a resumed thread to start before it counts as held
// at its start by the loader.
constexpr DWORD kThreadStartWaitMs = 200;

}  // namespace

PlatformThread* ThreadCreate(ThreadFunction function, void* parameter, size_t stack_size,
                             uint32_t* thread_id) {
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
        ThreadRelease(thread);  // the reference the thread would have dropped
        return;
    }
    WaitForSingleObject(thread->returned, INFINITE);
    WaitForSingleObject(thread->handle, kThreadEndWaitMs);
}

void ThreadClose(PlatformThread* thread) {
    if (!thread) return;
    if (!thread->resumed) {
        // Never resumed: it never runs, so its reference goes with it.
        TerminateThread(thread->handle, 0);
        thread->ended = true;
        ThreadRelease(thread);
    }
    CloseHandle(thread->handle);
    thread->handle = nullptr;
    ThreadRelease(thread);
}

bool ThreadIsCurrent(const PlatformThread* thread) {
    return thread && thread->handle && GetThreadId(thread->handle) == GetCurrentThreadId();
}

}  // namespace qvr
