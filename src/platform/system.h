// SPDX-License-Identifier: MIT
// Kernel services the engine uses: threads, events, a lock, sleep, a clock,
// host file handles and the processor probe. The only OS-aware code is behind
// these declarations.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qvr {

// Threads. Created suspended, as the engine sets the priority before it runs.
struct PlatformThread;
using ThreadFunction = uint32_t (*)(void* parameter);
PlatformThread* ThreadCreate(ThreadFunction function, void* parameter, size_t stack_size, uint32_t* thread_id);
void ThreadSetHighestPriority(PlatformThread* thread);  // best effort
void ThreadResume(PlatformThread* thread);
void ThreadJoin(PlatformThread* thread);  // waits for the function to return
void ThreadClose(PlatformThread* thread);
bool ThreadIsCurrent(const PlatformThread* thread);

// Events: auto-reset (one waiter released per set) or manual-reset.
struct PlatformEvent;
PlatformEvent* EventCreate(bool manual_reset, bool initially_set);
void EventSet(PlatformEvent* event);
void EventReset(PlatformEvent* event);
constexpr uint32_t WAIT_INFINITE = 0xFFFFFFFFu;
// 1 when the event was set, 0 on time-out.
int EventWait(PlatformEvent* event, uint32_t timeout_ms);
void EventClose(PlatformEvent* event);

// A lock (critical section): recursive, as a critical section is.
struct PlatformLock;
PlatformLock* LockCreate();
void LockEnter(PlatformLock* lock);
void LockLeave(PlatformLock* lock);
void LockClose(PlatformLock* lock);

void SleepMs(uint32_t ms);
uint32_t ClockMs();  // milliseconds since an arbitrary start, wraps at 2^32

// Host file handles (HFILE): POSIX descriptors, or on Windows the HFILEs of
// the system's file-open functions; -1 for none.
constexpr int32_t HFILE_ERROR = -1;
// Writes all bytes unless the descriptor fails; returns bytes written or -1.
int32_t FileWrite(int32_t file, const void* data, uint32_t bytes);
constexpr int FILE_BEGIN = 0, FILE_CURRENT = 1, FILE_END = 2;
int32_t FileSeek(int32_t file, int32_t offset, int origin);  // new position or -1

// 1 when the processor runs MMX instructions.
int ProbeMmx();

// A zeroed block of the global heap, locked for its whole life (null when
// none is left), and its release.
void* GlobalBlockAlloc(size_t bytes);
void GlobalBlockFree(void* block);

// Runs fn when the process ends normally, before the static objects of the
// libraries it loaded are destroyed.
void AtProcessExit(void (*fn)());

}  // namespace qvr
