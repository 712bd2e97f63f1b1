// SPDX-License-Identifier: MIT
// Host file writes and seeks on POSIX descriptors: pipes under signals,
// non-blocking pipes, files, failures.
#include <fcntl.h>
#include <signal.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/system.h"
#include "support/test_support.h"

namespace {

using namespace qvr;

// Drives FileWrite and FileSeek over real descriptors and checks counts, contents and positions.
// The pipe tests write one large block while a second thread drains the other end; the write end
// must be closed before that thread is joined, since it stops only when read returns 0. The data
// comes from a 32-bit linear congruential generator with a fixed seed, so each run sends the same
// bytes and a lost stretch shows up in the comparison. The remaining tests cover plain files and
// descriptors that must refuse.
std::vector<uint8_t> Pattern(size_t bytes) {
    std::vector<uint8_t> data(bytes);
    uint32_t x = 12345;
    for (auto& b : data) {
        x = x * 1103515245u + 12345u;
        b = uint8_t(x >> 16);
    }
    return data;
}

// Does nothing, but has to be installed: the default action of SIGALRM ends the process instead of
// interrupting a call.
void OnAlarm(int) {}

// Interrupting signals turn a large blocking write into short writes and
// EINTR; every byte must still arrive, in order.
TEST(HostFile, WriteToASlowPipeUnderSignalsLosesNothing) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // 3 MiB is far more than a pipe holds by default, so the writer has to block many times.
    const std::vector<uint8_t> data = Pattern(3 << 20);
    std::vector<uint8_t> received;
    std::thread reader([&] {
        sigset_t block;
        sigemptyset(&block);
        sigaddset(&block, SIGALRM);
        // With the signal blocked here, SIGALRM goes to the thread inside FileWrite rather than to
        // the reader.
        pthread_sigmask(SIG_BLOCK, &block, nullptr);
        uint8_t chunk[1000];
        for (;;) {
            const ssize_t n = read(fds[0], chunk, sizeof chunk);
            if (n == 0) break;
            if (n < 0) continue;
            received.insert(received.end(), chunk, chunk + n);
        }
    });
    struct sigaction action {
    }, old_action{};
    action.sa_handler = OnAlarm;  // no SA_RESTART: the write is interrupted
    sigaction(SIGALRM, &action, &old_action);
    // Fires after 200 microseconds and then again every 200.
    itimerval timer{{0, 200}, {0, 200}}, old_timer{};
    setitimer(ITIMER_REAL, &timer, &old_timer);

    const int32_t written = FileWrite(fds[1], data.data(), uint32_t(data.size()));

    itimerval off{};
    // The timer stops before the old handler returns, or a late alarm could meet the default
    // action.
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
    // Only the write end is non-blocking; the reader still sleeps in read. A full pipe now answers
    // EAGAIN, yet the single FileWrite call must still report all 1048576 bytes.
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
    // Four bytes written at offset 4 leave the position at 8, so going back 8 lands on 0.
    EXPECT_EQ(FileSeek(fd, -8, FILE_CURRENT), 0);
    EXPECT_EQ(FileSeek(fd, 0, FILE_END), 100000);
    EXPECT_EQ(FileWrite(fd, patch, 0), 0);
    EXPECT_EQ(FileSeek(fd, 0, 7), -1) << "unknown origin";
    EXPECT_EQ(FileSeek(fd, -1, FILE_BEGIN), -1);
    // Past what a 32-bit position can report: refused, and the file stays put.
    EXPECT_EQ(FileSeek(fd, 2000000000, FILE_BEGIN), 2000000000);
    // The sum, 4000000000, exceeds the 32-bit maximum of 2147483647.
    EXPECT_EQ(FileSeek(fd, 2000000000, FILE_CURRENT), -1);
    EXPECT_EQ(FileSeek(fd, 0, FILE_CURRENT), 2000000000);
    close(fd);
    // Seeking past the end without writing does not lengthen a file, so 100000 bytes with four
    // replaced are expected.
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

}  // namespace
