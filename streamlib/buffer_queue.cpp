// SPDX-License-Identifier: MIT
// Buffer callbacks on a worker thread of the stream library.
#include "buffer_queue.h"
#include "thread_end.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace qvr::sys {
namespace {

struct BufferEntry {
    BufferCallback callback;
    void* buffer;
};

struct BufferQueue {
    ~BufferQueue() { BufferQueueShutdown(); }

    std::mutex lock;
    std::condition_variable wake;     // work arrived, or stop
    std::condition_variable stopped;  // the thread has left its loop
    BufferEntry slots[kBufferQueueSlots] = {};
    uint32_t head = 0, count = 0;
    bool started = false, stop = false, exited = false;
    bool unloading = false;  // stopped from the DLL's entry function
    std::thread thread;
};

// Set for good once the queue stops: a late caller (another library's
// destructor) is refused before it reaches the queue's lock.
std::atomic<bool> shut_down{false};

// Its destructor stops the thread when the library is unloaded or the process ends.
BufferQueue queue;

BufferQueue& Queue() { return queue; }

void BufferQueueRun() {
    BufferQueue& q = Queue();
    std::unique_lock<std::mutex> hold(q.lock);
    for (;;) {
        q.wake.wait(hold, [&] { return q.stop || q.count > 0; });
        if (q.stop) break;
        BufferEntry e = q.slots[q.head];
        q.head = (q.head + 1) % kBufferQueueSlots;
        --q.count;
        // The callback may queue again: call it without the lock.
        hold.unlock();
        e.callback(e.buffer);
        hold.lock();
    }
    q.exited = true;
    q.stopped.notify_all();
    const bool unloading = q.unloading;
    hold.unlock();
    if (unloading) ThreadEndForUnload();
}

}  // namespace

bool BufferQueuePush(BufferCallback callback, void* buffer) {
    if (!callback || shut_down.load()) return false;
    BufferQueue& q = Queue();
    std::lock_guard<std::mutex> hold(q.lock);
    if (q.stop || q.count == kBufferQueueSlots) return false;
    if (!q.started) {
        try {
            ThreadEndPrepare();
            q.thread = std::thread(BufferQueueRun);
        } catch (...) { return false; }
        q.started = true;
    }
    q.slots[(q.head + q.count) % kBufferQueueSlots] = {callback, buffer};
    ++q.count;
    q.wake.notify_one();
    return true;
}

uint32_t BufferQueuePending() {
    BufferQueue& q = Queue();
    std::lock_guard<std::mutex> hold(q.lock);
    return q.count;
}

namespace {

// Stops the thread; it is joined only when may_join and it has left its loop.
void BufferQueueStop(bool may_join) {
    BufferQueue& q = Queue();
    std::unique_lock<std::mutex> hold(q.lock);
    q.stop = true;
    q.unloading = !may_join;
    q.count = 0;
    q.wake.notify_all();
    if (!q.started) return;
    if (q.thread.get_id() == std::this_thread::get_id()) {  // the process ends inside a callback
        hold.unlock();
        q.thread.detach();
        return;
    }
    // A callback that never returns (it waits on something the exiting thread
    // holds) must not hang the exit: wait a while, then let the thread go.
    bool left = q.stopped.wait_for(hold, std::chrono::seconds(2), [&] { return q.exited; });
    hold.unlock();
    // At an unload the thread must also be out of our code.
    if (left && !may_join) left = ThreadEndWait(2000);
    if (left && may_join)
        q.thread.join();
    else
        q.thread.detach();
}

}  // namespace

void BufferQueueShutdown() {
    if (!shut_down.exchange(true)) BufferQueueStop(true);
}

void BufferQueueUnload(bool process_ending) {
    if (shut_down.exchange(true)) return;
    if (!process_ending) {
        BufferQueueStop(false);
    } else if (Queue().thread.joinable()) {
        Queue().thread.detach();  // already ended by the system, perhaps holding the lock
    }
}

}  // namespace qvr::sys
