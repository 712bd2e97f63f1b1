// SPDX-License-Identifier: MIT
// Threads on pthreads. A thread is created "suspended": its function does not
// start before ThreadResume, so the creator can set the priority first.
#include "platform/system.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <new>

namespace qvr {

struct PlatformThread {
    pthread_t handle{};
    ThreadFunction function = nullptr;
    void* parameter = nullptr;
    std::mutex mutex;
    std::condition_variable changed;
    bool started = false;    // the new thread has recorded its id
    bool resumed = false;    // the function may run
    bool abandoned = false;  // closed before it was resumed: never run the function
    bool joined = false;
    bool detached = false;
    pid_t tid = 0;
    // The creator's handle and the running thread each hold one reference.
    std::atomic<int> references{2};
};

namespace {

void ThreadRelease(PlatformThread* thread) {
    if (thread->references.fetch_sub(1, std::memory_order_acq_rel) == 1) delete thread;
}

void* ThreadTrampoline(void* argument) {
    auto* thread = static_cast<PlatformThread*>(argument);
    bool run;
    {
        std::unique_lock<std::mutex> lock(thread->mutex);
        thread->tid = pid_t(syscall(SYS_gettid));
        thread->started = true;
        thread->changed.notify_all();
        thread->changed.wait(lock, [thread] { return thread->resumed || thread->abandoned; });
        run = thread->resumed;
    }
    if (run) thread->function(thread->parameter);
    ThreadRelease(thread);
    return nullptr;
}

}  // namespace

PlatformThread* ThreadCreate(ThreadFunction function, void* parameter, size_t stack_size, uint32_t* thread_id) {
    if (!function) return nullptr;
    auto* thread = new (std::nothrow) PlatformThread;
    if (!thread) return nullptr;
    thread->function = function;
    thread->parameter = parameter;

    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) {
        delete thread;
        return nullptr;
    }
    // The requested size is where the stack starts; it may grow up to the
    // default reserve, so never go below the default.
    size_t default_size = 0;
    pthread_attr_getstacksize(&attr, &default_size);
    if (stack_size > default_size) pthread_attr_setstacksize(&attr, stack_size);
    const int created = pthread_create(&thread->handle, &attr, ThreadTrampoline, thread);
    pthread_attr_destroy(&attr);
    if (created != 0) {
        delete thread;
        return nullptr;
    }
    std::unique_lock<std::mutex> lock(thread->mutex);
    thread->changed.wait(lock, [thread] { return thread->started; });
    if (thread_id) *thread_id = uint32_t(thread->tid);
    return thread;
}

void ThreadSetHighestPriority(PlatformThread* thread) {
    if (!thread) return;
    // Real-time round robin at its lowest level already runs ahead of every
    // normal thread without starving other real-time work; without the
    // privilege, a lower nice value; without that, nothing.
    sched_param param{};
    param.sched_priority = sched_get_priority_min(SCHED_RR);
    if (pthread_setschedparam(thread->handle, SCHED_RR, &param) == 0) return;
    pid_t tid;
    {
        std::lock_guard<std::mutex> lock(thread->mutex);
        tid = thread->tid;
    }
    errno = 0;
    const int nice_now = getpriority(PRIO_PROCESS, id_t(tid));
    if (errno == 0) setpriority(PRIO_PROCESS, id_t(tid), nice_now - 2);
}

void ThreadResume(PlatformThread* thread) {
    if (!thread) return;
    std::lock_guard<std::mutex> lock(thread->mutex);
    if (thread->abandoned) return;
    thread->resumed = true;
    thread->changed.notify_all();
}

void ThreadJoin(PlatformThread* thread) {
    if (!thread || ThreadIsCurrent(thread)) return;
    {
        std::lock_guard<std::mutex> lock(thread->mutex);
        // A thread never resumed would wait for ever.
        if (thread->joined || thread->detached || !thread->resumed) return;
        thread->joined = true;
    }
    pthread_join(thread->handle, nullptr);
}

void ThreadClose(PlatformThread* thread) {
    if (!thread) return;
    {
        std::lock_guard<std::mutex> lock(thread->mutex);
        if (!thread->resumed) {
            thread->abandoned = true;
            thread->changed.notify_all();
        }
        if (!thread->joined && !thread->detached) {
            // Closing the handle does not end a running thread; it goes on alone.
            thread->detached = true;
            pthread_detach(thread->handle);
        }
    }
    ThreadRelease(thread);
}

bool ThreadIsCurrent(const PlatformThread* thread) { return thread && pthread_equal(thread->handle, pthread_self()); }

}  // namespace qvr
