// Kernel services of the platform layer: events, threads, the lock, host file
// writes and seeks, the clock and the processor probe.
#include <fcntl.h>
#include <signal.h>
#include <sys/time.h>
#include <unistd.h>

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
    for (int i = 0; i < 2000 && counter.load() < value; ++i) SleepMs(5);
    return counter.load() >= value;
}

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
    PlatformEvent* event = EventCreate(false, false);
    ASSERT_NE(event, nullptr);
    EventWaiters waiters(event);
    waiters.Start(3);
    for (int set = 1; set <= 3; ++set) {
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
    EXPECT_EQ(EventWait(event, 20000), 1);
    setter.join();
    EventClose(event);
}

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
    ThreadClose(thread);
    SleepMs(20);
    EXPECT_EQ(probe.runs.load(), 0);
}

TEST(Threads, ClosedWhileRunningGoesOnAlone) {
    ThreadProbe probe;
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
    LockLeave(lock);
    SleepMs(30);
    EXPECT_EQ(entered.load(), 0) << "another thread entered while the owner still held it once";
    LockLeave(lock);
    other.join();
    EXPECT_EQ(entered.load(), 1);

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
    const uint32_t elapsed = ClockMs() - t0;
    EXPECT_GE(elapsed, 24u);
    EXPECT_LT(elapsed, 60000u);
    SleepMs(0);  // a yield, returns
}

std::vector<uint8_t> Pattern(size_t bytes) {
    std::vector<uint8_t> data(bytes);
    uint32_t x = 12345;
    for (auto& b : data) {
        x = x * 1103515245u + 12345u;
        b = uint8_t(x >> 16);
    }
    return data;
}

void OnAlarm(int) {}

// Interrupting signals turn a large blocking write into short writes and
// EINTR; every byte must still arrive, in order.
TEST(HostFile, WriteToASlowPipeUnderSignalsLosesNothing) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const std::vector<uint8_t> data = Pattern(3 << 20);
    std::vector<uint8_t> received;
    std::thread reader([&] {
        sigset_t block;
        sigemptyset(&block);
        sigaddset(&block, SIGALRM);
        pthread_sigmask(SIG_BLOCK, &block, nullptr);
        uint8_t chunk[1000];
        for (;;) {
            const ssize_t n = read(fds[0], chunk, sizeof chunk);
            if (n == 0) break;
            if (n < 0) continue;
            received.insert(received.end(), chunk, chunk + n);
        }
    });
    struct sigaction action{}, old_action{};
    action.sa_handler = OnAlarm;  // no SA_RESTART: the write is interrupted
    sigaction(SIGALRM, &action, &old_action);
    itimerval timer{{0, 200}, {0, 200}}, old_timer{};
    setitimer(ITIMER_REAL, &timer, &old_timer);

    const int32_t written = FileWrite(fds[1], data.data(), uint32_t(data.size()));

    itimerval off{};
    setitimer(ITIMER_REAL, &off, nullptr);
    sigaction(SIGALRM, &old_action, nullptr);
    close(fds[1]);
    reader.join();
    close(fds[0]);
    EXPECT_EQ(written, int32_t(data.size()));
    ASSERT_EQ(received.size(), data.size());
    EXPECT_TRUE(received == data) << "bytes arrived changed or out of order";
}

TEST(HostFile, WriteToANonBlockingPipeWaitsForRoom) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    fcntl(fds[1], F_SETFL, fcntl(fds[1], F_GETFL) | O_NONBLOCK);
    const std::vector<uint8_t> data = Pattern(1 << 20);
    std::vector<uint8_t> received;
    std::thread reader([&] {
        uint8_t chunk[4096];
        ssize_t n;
        while ((n = read(fds[0], chunk, sizeof chunk)) != 0)
            if (n > 0) received.insert(received.end(), chunk, chunk + n);
    });
    EXPECT_EQ(FileWrite(fds[1], data.data(), uint32_t(data.size())), int32_t(data.size()));
    close(fds[1]);
    reader.join();
    close(fds[0]);
    EXPECT_TRUE(received == data) << "received " << received.size() << " of " << data.size() << " bytes";
}

TEST(HostFile, WriteAndSeekOnAFile) {
    const std::string path = qvrtest::TempDir() + "/file.bin";
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    const std::vector<uint8_t> data = Pattern(100000);
    EXPECT_EQ(FileWrite(fd, data.data(), uint32_t(data.size())), 100000);
    EXPECT_EQ(FileSeek(fd, 0, FILE_CURRENT), 100000);
    EXPECT_EQ(FileSeek(fd, 4, FILE_BEGIN), 4);
    const uint8_t patch[4] = {1, 2, 3, 4};
    EXPECT_EQ(FileWrite(fd, patch, 4), 4);
    EXPECT_EQ(FileSeek(fd, -8, FILE_CURRENT), 0);
    EXPECT_EQ(FileSeek(fd, 0, FILE_END), 100000);
    EXPECT_EQ(FileWrite(fd, patch, 0), 0);
    EXPECT_EQ(FileSeek(fd, 0, 7), -1) << "unknown origin";
    EXPECT_EQ(FileSeek(fd, -1, FILE_BEGIN), -1);
    // Past what a 32-bit position can report: refused, and the file stays put.
    EXPECT_EQ(FileSeek(fd, 2000000000, FILE_BEGIN), 2000000000);
    EXPECT_EQ(FileSeek(fd, 2000000000, FILE_CURRENT), -1);
    EXPECT_EQ(FileSeek(fd, 0, FILE_CURRENT), 2000000000);
    close(fd);
    std::vector<uint8_t> expected = data;
    std::memcpy(expected.data() + 4, patch, 4);
    EXPECT_TRUE(qvrtest::ReadFile(path) == expected);
}

TEST(HostFile, FailuresReportMinusOne) {
    const uint8_t byte = 0;
    EXPECT_EQ(FileWrite(HFILE_ERROR, &byte, 1), -1);
    EXPECT_EQ(FileSeek(HFILE_ERROR, 0, FILE_BEGIN), -1);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    EXPECT_EQ(FileSeek(fds[1], 0, FILE_BEGIN), -1) << "a pipe cannot seek";
    close(fds[0]);
    // No reader: an error for the writer, not a signal that ends the process.
    EXPECT_EQ(FileWrite(fds[1], &byte, 1), -1);
    close(fds[1]);
    const int read_only = open("/dev/null", O_RDONLY);
    EXPECT_EQ(FileWrite(read_only, &byte, 1), -1);
    close(read_only);
}

TEST(Processor, ProbeMatchesTheArchitecture) {
#if defined(__x86_64__)
    EXPECT_EQ(ProbeMmx(), 1) << "every x86-64 processor has MMX";
#elif !defined(__i386__)
    EXPECT_EQ(ProbeMmx(), 0);
#else
    const int mmx = ProbeMmx();
    EXPECT_TRUE(mmx == 0 || mmx == 1);
#endif
}

}  // namespace
