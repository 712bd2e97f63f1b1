// SPDX-License-Identifier: MIT
// Kernel services of the platform layer: events, threads, the lock, the clock
// and the processor probe (the host files of POSIX: host_file_posix_test.cpp).
#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/system.h"
#include "support/test_support.h"

namespace {

using namespace qvr;

// Waits (bounded) until the counter reaches the value.
bool WaitForCount(const std::atomic<int>& counter, int value) {
    // 2000 polls of 5 ms bound the wait to about ten seconds. The final load decides, so a value
    // reached during the last sleep still counts.
    for (int i = 0; i < 2000 && counter.load() < value; ++i) SleepMs(5);
    return counter.load() >= value;
}

// Threads blocked on one event, with a count of the waits that succeeded. The waits have no
// timeout, so a test must signal enough for each thread before Join. Join must run before
// destruction, because destroying a joinable std::thread terminates the process.
struct EventWaiters {
    explicit EventWaiters(PlatformEvent* e) : event(e) {}
    PlatformEvent* event;
    std::atomic<int> released{0};
    std::vector<std::thread> threads;
    void Start(int count) {
        for (int i = 0; i < count; ++i)
            threads.emplace_back([this] {
                if (EventWait(event, WAIT_INFINITE)) ++released;
            });
    }
    void Join() {
        for (auto& t : threads) t.join();
    }
};

TEST(Events, AutoResetReleasesOneWaiterPerSet) {
    // The first argument selects manual reset, the second the initial state.
    PlatformEvent* event = EventCreate(false, false);
    ASSERT_NE(event, nullptr);
    EventWaiters waiters(event);
    waiters.Start(3);
    for (int set = 1; set <= 3; ++set) {
        // Each set is consumed before the next one. Two sets with no wait between them would merge
        // into one and leave a thread blocked for good.
        EventSet(event);
        ASSERT_TRUE(WaitForCount(waiters.released, set)) << "set " << set << " released nobody";
        SleepMs(30);  // give a wrongly released second waiter time to show
        EXPECT_EQ(waiters.released.load(), set) << "set " << set << " released more than one";
    }
    waiters.Join();
    EXPECT_EQ(EventWait(event, 0), 0) << "the signal was not consumed by the waiter";
    EventClose(event);
}

TEST(Events, AutoResetSetWithoutWaiterIsKeptForOneWait) {
    PlatformEvent* event = EventCreate(false, true);
    EXPECT_EQ(EventWait(event, 0), 1) << "initially set";
    EXPECT_EQ(EventWait(event, 0), 0);
    EventSet(event);
    EventSet(event);  // sets do not add up
    EXPECT_EQ(EventWait(event, 0), 1);
    EXPECT_EQ(EventWait(event, 0), 0);
    EventSet(event);
    EventReset(event);
    EXPECT_EQ(EventWait(event, 0), 0) << "reset did not clear";
    EventClose(event);
}

TEST(Events, ManualResetReleasesEveryWaiterAndStaysSet) {
    PlatformEvent* event = EventCreate(true, false);
    EventWaiters waiters(event);
    waiters.Start(4);
    // Some threads may not have reached their wait yet; that is harmless, because the event stays
    // set and lets late ones through.
    EventSet(event);
    ASSERT_TRUE(WaitForCount(waiters.released, 4));
    waiters.Join();
    EXPECT_EQ(EventWait(event, 0), 1);
    EXPECT_EQ(EventWait(event, 10), 1);
    EventReset(event);
    EXPECT_EQ(EventWait(event, 0), 0);
    EventClose(event);

    PlatformEvent* gate = EventCreate(true, true);
    EXPECT_EQ(EventWait(gate, 0), 1) << "initially set";
    EXPECT_EQ(EventWait(gate, 0), 1);
    EventClose(gate);
}

TEST(Events, WaitTimesOutAfterItsTime) {
    for (bool manual : {false, true}) {
        PlatformEvent* event = EventCreate(manual, false);
        const uint32_t t0 = ClockMs();
        EXPECT_EQ(EventWait(event, 40), 0) << "manual " << manual;
        // Leaves one millisecond for clock rounding. The unsigned difference stays right when the
        // counter wraps.
        EXPECT_GE(uint32_t(ClockMs() - t0), 39u) << "manual " << manual << ": returned early";
        EXPECT_EQ(EventWait(event, 0), 0);
        EventClose(event);
    }
}

TEST(Events, SetFromAnotherThreadEndsATimedWait) {
    PlatformEvent* event = EventCreate(false, false);
    std::thread setter([event] {
        SleepMs(20);
        EventSet(event);
    });
    // The 20 seconds are only a ceiling. A result of 1 tells the signal from a timeout, which
    // returns 0.
    EXPECT_EQ(EventWait(event, 20000), 1);
    setter.join();
    EventClose(event);
}

// Shared between a test and the thread it starts, so it must outlive that thread. self is a plain
// pointer: a test that checks was_current stores it before ThreadResume.
struct ThreadProbe {
    std::atomic<int> runs{0};
    std::atomic<bool> was_current{false};
    PlatformThread* self = nullptr;
    PlatformEvent* go = nullptr;  // the function waits on it, when given
};

uint32_t ThreadProbeFunction(void* parameter) {
    auto* probe = static_cast<ThreadProbe*>(parameter);
    if (probe->go) EventWait(probe->go, WAIT_INFINITE);
    probe->was_current = ThreadIsCurrent(probe->self);
    // Raised after was_current is stored, so whoever sees the new count can also read that result.
    ++probe->runs;
    return 7;
}

TEST(Threads, CreatedSuspendedRunsOnlyAfterResume) {
    ThreadProbe probe;
    uint32_t id = 0;
    PlatformThread* thread = ThreadCreate(ThreadProbeFunction, &probe, 10240, &id);
    ASSERT_NE(thread, nullptr);
    probe.self = thread;
    EXPECT_NE(id, 0u);
    ThreadSetHighestPriority(thread);
    SleepMs(30);
    EXPECT_EQ(probe.runs.load(), 0) << "the function started before ThreadResume";
    EXPECT_FALSE(ThreadIsCurrent(thread));
    ThreadResume(thread);
    ThreadJoin(thread);
    EXPECT_EQ(probe.runs.load(), 1);
    EXPECT_TRUE(probe.was_current.load()) << "ThreadIsCurrent is false inside the thread";
    ThreadClose(thread);
}

TEST(Threads, ClosedBeforeResumeNeverRuns) {
    ThreadProbe probe;
    PlatformThread* thread = ThreadCreate(ThreadProbeFunction, &probe, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    // Closing must drop the suspended function altogether, because probe lives only as long as
    // this test.
    ThreadClose(thread);
    SleepMs(20);
    EXPECT_EQ(probe.runs.load(), 0);
}

TEST(Threads, ClosedWhileRunningGoesOnAlone) {
    ThreadProbe probe;
    // Holds the function back until its handle is closed, so the run it counts surely happens
    // without one.
    probe.go = EventCreate(false, false);
    PlatformThread* thread = ThreadCreate(ThreadProbeFunction, &probe, 0, nullptr);
    probe.self = thread;
    ThreadResume(thread);
    ThreadClose(thread);  // the handle goes; the thread does not
    EventSet(probe.go);
    EXPECT_TRUE(WaitForCount(probe.runs, 1));
    SleepMs(10);  // let it leave before the probe goes out of scope
    EventClose(probe.go);
}

TEST(Threads, JoinWaitsForTheFunction) {
    ThreadProbe probe;
    // Manual reset, so that a single set releases all eight threads.
    probe.go = EventCreate(true, false);
    std::vector<PlatformThread*> threads;
    for (int i = 0; i < 8; ++i) {
        threads.push_back(ThreadCreate(ThreadProbeFunction, &probe, 0, nullptr));
        ASSERT_NE(threads.back(), nullptr);
        ThreadResume(threads.back());
    }
    SleepMs(20);
    EXPECT_EQ(probe.runs.load(), 0);
    EventSet(probe.go);
    // Joining leaves the handles valid; they are closed in a separate pass after the count is
    // checked.
    for (auto* t : threads) ThreadJoin(t);
    EXPECT_EQ(probe.runs.load(), 8) << "a join returned before its function ended";
    for (auto* t : threads) ThreadClose(t);
    EventClose(probe.go);
}

TEST(Lock, IsRecursiveAndExcludesOtherThreads) {
    PlatformLock* lock = LockCreate();
    ASSERT_NE(lock, nullptr);
    LockEnter(lock);
    LockEnter(lock);  // a critical section may be entered again by its owner
    std::atomic<int> entered{0};
    std::thread other([&] {
        LockEnter(lock);
        ++entered;
        LockLeave(lock);
    });
    // Undoes one of two entries, so the lock must still be held during the sleep below.
    LockLeave(lock);
    SleepMs(30);
    EXPECT_EQ(entered.load(), 0) << "another thread entered while the owner still held it once";
    LockLeave(lock);
    other.join();
    EXPECT_EQ(entered.load(), 1);

    // A plain long, protected by nothing but the lock. Four threads adding 10000 each must give
    // 40000, and a lost update would leave less. The nested entries also check that the inner
    // leave does not let another thread in.
    long counter = 0;
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t)
        workers.emplace_back([&] {
            for (int i = 0; i < 10000; ++i) {
                LockEnter(lock);
                LockEnter(lock);
                ++counter;
                LockLeave(lock);
                LockLeave(lock);
            }
        });
    for (auto& w : workers) w.join();
    EXPECT_EQ(counter, 40000);
    LockClose(lock);
}

TEST(Clock, AdvancesAcrossASleep) {
    const uint32_t t0 = ClockMs();
    SleepMs(25);
    // Unsigned subtraction gives the right interval even if the clock wraps between the readings.
    const uint32_t elapsed = ClockMs() - t0;
    EXPECT_GE(elapsed, 24u);
    EXPECT_LT(elapsed, 60000u);
    SleepMs(0);  // a yield, returns
}

TEST(Processor, ProbeMatchesTheArchitecture) {
#if defined(__x86_64__)
    EXPECT_EQ(ProbeMmx(), 1) << "every x86-64 processor has MMX";
#elif !defined(__i386__)
    // MMX exists only on x86, so other processors must answer 0.
    EXPECT_EQ(ProbeMmx(), 0);
#else
    // A 32-bit x86 processor may or may not have MMX, so only the range of the answer is checked.
    const int mmx = ProbeMmx();
    EXPECT_TRUE(mmx == 0 || mmx == 1);
#endif
}

}  // namespace
