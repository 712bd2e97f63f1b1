// SPDX-License-Identifier: MIT
// Host file handles: POSIX descriptors. A write never stops at a short write
// or an interrupted call, and a closed pipe is an error, not a signal that
// ends the host.
#include "platform/system.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

namespace qvr {

namespace {

// SIGPIPE is held back for this thread during the write; one raised by it is
// taken away again before the mask is restored.
struct FileSigpipeGuard {
    sigset_t pipe_set{};
    sigset_t old_set{};
    bool was_pending = false;
    bool active = false;

    FileSigpipeGuard() {
        sigemptyset(&pipe_set);
        sigaddset(&pipe_set, SIGPIPE);
        sigset_t pending;
        sigemptyset(&pending);
        sigpending(&pending);
        was_pending = sigismember(&pending, SIGPIPE) == 1;
        active = pthread_sigmask(SIG_BLOCK, &pipe_set, &old_set) == 0;
    }
    void Raised() {
        if (!active || was_pending) return;
        const timespec no_wait{0, 0};
        while (sigtimedwait(&pipe_set, nullptr, &no_wait) < 0 && errno == EINTR) {}
    }
    ~FileSigpipeGuard() {
        if (active) pthread_sigmask(SIG_SETMASK, &old_set, nullptr);
    }
};

}  // namespace

int32_t FileWrite(int32_t file, const void* data, uint32_t bytes) {
    if (file < 0 || bytes > uint32_t(INT32_MAX) || (!data && bytes != 0)) return -1;
    const auto* p = static_cast<const unsigned char*>(data);
    uint32_t done = 0;
    FileSigpipeGuard guard;
    while (done < bytes) {
        const ssize_t n = write(file, p + done, bytes - done);
        if (n > 0) {
            done += uint32_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // A non-blocking descriptor: wait until it takes more.
            pollfd ready{file, POLLOUT, 0};
            if (poll(&ready, 1, -1) >= 0 || errno == EINTR) continue;
        }
        if (n < 0 && errno == EPIPE) guard.Raised();
        // Bytes already written stay counted, so the caller knows where the
        // file now ends.
        return done > 0 ? int32_t(done) : -1;
    }
    return int32_t(done);
}

int32_t FileSeek(int32_t file, int32_t offset, int origin) {
    if (file < 0) return -1;
    int whence;
    switch (origin) {
        case FILE_BEGIN: whence = SEEK_SET; break;
        case FILE_CURRENT: whence = SEEK_CUR; break;
        case FILE_END: whence = SEEK_END; break;
        default: return -1;
    }
    const off_t old = lseek(file, 0, SEEK_CUR);
    const off_t position = lseek(file, off_t(offset), whence);
    if (position < 0) return -1;
    if (position > off_t(INT32_MAX)) {
        lseek(file, old, SEEK_SET);  // not reportable: leave the file where it was
        return -1;
    }
    return int32_t(position);
}

}  // namespace qvr
