// Files on POSIX descriptors.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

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

intptr_t FileSystemOpen(const char* name, uint64_t* size, const char** error) {
    // Non-blocking, so that opening a FIFO with no writer cannot hang.
    const int fd = open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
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
    if (!S_ISREG(st.st_mode)) {
        close(fd);
        *error = S_ISDIR(st.st_mode) ? "is a directory" : "not a regular file";
        return -1;
    }
    *size = st.st_size > 0 ? static_cast<uint64_t>(st.st_size) : 0;
    return fd;
}

int64_t FileSystemReadAt(intptr_t handle, void* dst, size_t n, uint64_t offset) {
    for (;;) {  // survives signals
        const ssize_t r = pread(int(handle), dst, n, static_cast<off_t>(offset));
        if (r >= 0 || errno != EINTR) return r;
    }
}

void FileSystemClose(intptr_t handle) { close(int(handle)); }

}  // namespace qvr::sys
