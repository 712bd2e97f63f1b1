// SPDX-License-Identifier: MIT
// Buffer callbacks: each buffer comes back once, in order, on the stream
// library's own thread; the thread ends cleanly with the library.
#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "streamlib_fixtures.h"

namespace {

using slt::Lib;

struct Returns {
    std::mutex lock;
    std::condition_variable arrived;
    std::vector<void*> buffers;
    std::vector<std::thread::id> threads;
};
Returns returns;

void Record(void* buffer) {
    std::lock_guard<std::mutex> hold(returns.lock);
    returns.buffers.push_back(buffer);
    returns.threads.push_back(std::this_thread::get_id());
    returns.arrived.notify_all();
}

// Waits for n returns; a generous bound only keeps a broken queue from
// hanging the suite.
bool WaitFor(size_t n) {
    std::unique_lock<std::mutex> hold(returns.lock);
    return returns.arrived.wait_for(hold, std::chrono::seconds(30), [&] { return returns.buffers.size() >= n; });
}

void ResetReturns() {
    std::lock_guard<std::mutex> hold(returns.lock);
    returns.buffers.clear();
    returns.threads.clear();
}

TEST(BufferQueue, EachBufferOnceInOrderFromAnotherThread) {
    ResetReturns();
    static char headers[40][16];
    for (auto& h : headers) ASSERT_EQ(Lib().QueueBuffer(Record, h), 1);
    ASSERT_TRUE(WaitFor(40)) << "only " << returns.buffers.size() << " of 40 came back";
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // room for a wrong extra call
    std::lock_guard<std::mutex> hold(returns.lock);
    ASSERT_EQ(returns.buffers.size(), 40u);
    for (size_t i = 0; i < 40; ++i) {
        EXPECT_EQ(returns.buffers[i], headers[i]) << "buffer " << i << " out of order";
        EXPECT_NE(returns.threads[i], std::this_thread::get_id()) << "buffer " << i << " on the caller's thread";
    }
}

// A callback that queues its buffer again (as the decoder does when told
// to wait) must not deadlock the queue.
std::atomic<int> requeues{0};
void Requeue(void* buffer) {
    if (requeues.fetch_add(1) < 99)
        Lib().QueueBuffer(Requeue, buffer);
    else
        Record(buffer);
}

TEST(BufferQueue, CallbackMayQueueAgain) {
    ResetReturns();
    static char header[16];
    ASSERT_EQ(Lib().QueueBuffer(Requeue, header), 1);
    ASSERT_TRUE(WaitFor(1));
    EXPECT_EQ(requeues.load(), 100);
}

TEST(BufferQueue, NullCallbackRefused) {
    static char header[16];
    EXPECT_EQ(Lib().QueueBuffer(nullptr, header), 0);
}

void Slow(void*) { std::this_thread::sleep_for(std::chrono::milliseconds(2)); }

// The process ends with buffers still queued and a callback running: it
// must exit with its own status, neither crash nor hang.
TEST(BufferQueueDeathTest, ExitWithBuffersQueued) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    static char headers[200][4];
    EXPECT_EXIT(
        {
            for (auto& h : headers) Lib().QueueBuffer(Slow, h);
            std::exit(3);
        },
        ::testing::ExitedWithCode(3), "");
}

void ExitInside(void*) { std::exit(4); }

TEST(BufferQueueDeathTest, ExitFromInsideACallback) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    static char header[4];
    EXPECT_EXIT(
        {
            Lib().QueueBuffer(ExitInside, header);
            std::this_thread::sleep_for(std::chrono::seconds(30));
            std::exit(0);
        },
        ::testing::ExitedWithCode(4), "");
}

// The shared library itself: loading, calling back, and unloading while
// its thread holds queued buffers.
TEST(SharedLibrary, UnloadWithBuffersQueued) {
    const std::string so = std::string(QVR_BUILD_DIR) + "/libqvrsys.so";
    void* lib = dlopen(so.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!lib) GTEST_SKIP() << so << " not built: " << dlerror();
    auto resolve = reinterpret_cast<void* (*)(int)>(dlsym(lib, "qvrsys_ordinal"));
    ASSERT_NE(resolve, nullptr);
    EXPECT_EQ(dlsym(lib, "_ZN3qvr3sys14SourceClassifyEPKc"), nullptr) << "internal names exported";
    auto queue = reinterpret_cast<int32_t (*)(void (*)(void*), void*)>(resolve(43));
    ASSERT_NE(queue, nullptr);
    ResetReturns();
    static char headers[50][4];
    for (int i = 0; i < 10; ++i) ASSERT_EQ(queue(Record, headers[i]), 1);
    ASSERT_TRUE(WaitFor(10));
    for (int i = 10; i < 50; ++i) queue(Slow, headers[i]);
    EXPECT_EQ(dlclose(lib), 0);
    // Loaded again, it starts afresh.
    lib = dlopen(so.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr);
    resolve = reinterpret_cast<void* (*)(int)>(dlsym(lib, "qvrsys_ordinal"));
    queue = reinterpret_cast<int32_t (*)(void (*)(void*), void*)>(resolve(43));
    ResetReturns();
    ASSERT_EQ(queue(Record, headers[0]), 1);
    EXPECT_TRUE(WaitFor(1));
    EXPECT_EQ(dlclose(lib), 0);
}

}  // namespace
