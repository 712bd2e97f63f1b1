// SPDX-License-Identifier: MIT
// Files on POSIX descriptors.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "file_source.h"

namespace qvr::sys {
namespace {

const char* FileOpenReason(int err) {
    switch (err) {
        case ENOENT:
        case ENOTDIR: return "no such file";
        case EACCES:
        case EPERM: return "permission denied";
        case EISDIR: return "is a directory";
        case ENAMETOOLONG: return "name too long";
        case ELOOP: return "too many symbolic links";
        default: return "cannot open the file";
    }
}

}  // namespace

intptr_t FileSystemOpen(const char* name, FileSystemFacts* facts, const char** error) {
    // Non-blocking, so that opening a FIFO with no writer cannot hang (reading it waits).
    int fd = open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    // A socket cannot be opened by name: standard input is then taken as it is.
    if (fd < 0 && errno == ENXIO && std::strcmp(name, "/dev/stdin") == 0) fd = fcntl(0, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) {
        *error = FileOpenReason(errno);
        return -1;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        close(fd);
        *error = "cannot open the file";
        return -1;
    }
    const bool stream = S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode);
    if (!S_ISREG(st.st_mode) && !stream) {
        close(fd);
        *error = S_ISDIR(st.st_mode) ? "is a directory" : "not a regular file";
        return -1;
    }
    // Opened without blocking so that it could be looked at; a pipe is then read with waiting.
    if (stream) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    facts->stream = stream;
    facts->size = st.st_size > 0 ? static_cast<uint64_t>(st.st_size) : 0;
    facts->identity[0] = uint64_t(st.st_dev);
    facts->identity[1] = uint64_t(st.st_ino);
    return fd;
}

int64_t FileSystemReadAt(intptr_t handle, void* dst, size_t n, uint64_t offset) {
    for (;;) {  // survives signals
        const ssize_t r = pread(int(handle), dst, n, static_cast<off_t>(offset));
        if (r >= 0 || errno != EINTR) return r;
    }
}

// A signal ends the wait on a pipe that gives nothing: a reader that was
// interrupted is taken as ended rather than left waiting for ever.
int64_t FileSystemReadNext(intptr_t handle, void* dst, size_t n) {
    // Waits in slices: a signal may land on another thread, and its handler
    // ends the wait through FileInterrupt, seen here within a slice.
    for (;;) {
        if (FileInterrupted()) return kFileReadInterrupted;
        pollfd p{int(handle), POLLIN, 0};
        const int ready = poll(&p, 1, kFileWaitSliceMs);
        if (ready == 0 || (ready < 0 && errno == EINTR)) continue;
        const ssize_t r = read(int(handle), dst, n);
        if (r >= 0 || errno != EINTR) return r;
    }
}

void FileSystemClose(intptr_t handle) { close(int(handle)); }

}  // namespace qvr::sys
