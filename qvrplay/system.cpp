// SPDX-License-Identifier: MIT
// Files, names and the standard streams on POSIX.
#include "system.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "terminal.h"

namespace qvrplay {
namespace {

FileInfo InfoOf(int result, const struct stat& st) {
    FileInfo info;
    if (result != 0) {
        info.error = errno;
        return info;
    }
    info.kind = S_ISREG(st.st_mode)    ? FileKind::Regular
                : S_ISDIR(st.st_mode)  ? FileKind::Directory
                : S_ISFIFO(st.st_mode) ? FileKind::Fifo
                                       : FileKind::Other;
    info.size = st.st_size;
    info.device = uint64_t(st.st_dev);
    info.inode = uint64_t(st.st_ino);
    info.identified = true;
    return info;
}

}  // namespace

std::vector<std::string> CommandLineArguments(int argc, char** argv) { return {argv, argv + argc}; }

bool IsAbsolutePath(const std::string& path) { return !path.empty() && path[0] == '/'; }

size_t FileNameStart(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? 0 : slash + 1;
}

// A closed standard stream would hand its number to the next file opened,
// and output meant for it would land there: hold each one with /dev/null,
// opened for reading so that writes to it still fail.
void PrepareStandardStreams() {
    for (int fd = 0; fd <= 2; ++fd)
        if (fcntl(fd, F_GETFD) < 0) {
            const int null = open("/dev/null", O_RDONLY);
            if (null >= 0 && null != fd) {
                dup2(null, fd);
                close(null);
            }
        }
}

FileInfo FileStatus(const std::string& path) {
    struct stat st {};
    const int result = stat(path.c_str(), &st);
    return InfoOf(result, st);
}

FileInfo StdoutStatus() {
    struct stat st {};
    const int result = fstat(STDOUT_FILENO, &st);
    return InfoOf(result, st);
}

int FileReadableError(const std::string& path) { return access(path.c_str(), R_OK) == 0 ? 0 : errno; }

int FileOpenRead(const std::string& path) { return open(path.c_str(), O_RDONLY | O_CLOEXEC); }
int FileOpenReadNow(const std::string& path) { return open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC); }
int FileCreate(const std::string& path) { return open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644); }
long FileRead(int fd, void* to, size_t n) { return long(read(fd, to, n)); }
long FileWrite(int fd, const void* from, size_t n) { return long(write(fd, from, n)); }
long FileReadAt(int fd, void* to, size_t n, long long at) { return long(pread(fd, to, n, off_t(at))); }
long FileWriteAt(int fd, const void* from, size_t n, long long at) { return long(pwrite(fd, from, n, off_t(at))); }
bool FileAtStartForRewrite(int fd) { return lseek(fd, 0, SEEK_CUR) == 0 && !(fcntl(fd, F_GETFL) & O_APPEND); }
bool FileSeekTo(int fd, long long at) { return lseek(fd, off_t(at), SEEK_SET) == off_t(at); }

long long FileSizeOf(int fd) {
    struct stat st {};
    return fstat(fd, &st) == 0 ? (long long)st.st_size : -1;
}

int FileClose(int fd) { return close(fd); }
int StdinFile() { return STDIN_FILENO; }
int StdoutFile() { return STDOUT_FILENO; }
intptr_t HostFileOf(int fd) { return fd; }

int StdinWait(int timeout_ms) {
    pollfd p{STDIN_FILENO, POLLIN, 0};
    return poll(&p, 1, timeout_ms);
}

// A FIFO's open waits for a writer, inside the library where Ctrl-C cannot
// reach it. Wait here instead, where it can, until data comes.
int AwaitFifoData(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    struct pollfd p = {fd, POLLIN, 0};
    while (!Interrupted) {
        const int n = poll(&p, 1, 100);
        if (n > 0 || (n < 0 && errno != EINTR)) return fd;
    }
    close(fd);
    return -2;
}

}  // namespace qvrplay
