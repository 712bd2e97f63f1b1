// Files: the only part of the stream library that talks to the OS about files.
#include "file_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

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

// One pread that survives signals; 0 at the end, -1 on error.
ssize_t FilePread(int fd, void* dst, size_t n, uint64_t offset) {
    for (;;) {
        ssize_t r = pread(fd, dst, n, static_cast<off_t>(offset));
        if (r >= 0 || errno != EINTR) return r;
    }
}

// Reads as much of [offset, offset + n) as the file gives.
size_t FileReadDirect(FileSource& f, uint64_t offset, uint8_t* dst, size_t n) {
    size_t done = 0;
    while (done < n) {
        ssize_t r = FilePread(f.fd, dst + done, n - done, offset + done);
        if (r < 0) f.read_failed = true;
        if (r <= 0) break;  // a file that shrank ends here
        done += static_cast<size_t>(r);
    }
    return done;
}

void FileFill(FileSource& f, uint64_t offset) {
    f.buffer_offset = offset;
    f.buffer_bytes = 0;
    if (offset >= f.size) return;
    uint64_t left = f.size - offset;
    size_t want = left < kFileBufferBytes ? static_cast<size_t>(left) : kFileBufferBytes;
    f.buffer_bytes = FileReadDirect(f, offset, f.buffer.get(), want);
}

}  // namespace

bool FileOpen(FileSource& f, const char* name, const char** error) {
    FileClose(f);
    if (!name || !*name) {
        *error = "no file name";
        return false;
    }
    // Non-blocking, so that opening a FIFO with no writer cannot hang.
    int fd = open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        *error = FileOpenReason(errno);
        return false;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        close(fd);
        *error = "cannot open the file";
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        close(fd);
        *error = S_ISDIR(st.st_mode) ? "is a directory" : "not a regular file";
        return false;
    }
    if (!f.buffer) f.buffer.reset(new (std::nothrow) uint8_t[kFileBufferBytes]);
    if (!f.buffer) {
        close(fd);
        *error = "out of memory";
        return false;
    }
    f.fd = fd;
    f.size = st.st_size > 0 ? static_cast<uint64_t>(st.st_size) : 0;
    f.buffer_offset = 0;
    f.buffer_bytes = 0;
    f.read_failed = false;
    return true;
}

FileSource::~FileSource() { FileClose(*this); }

void FileClose(FileSource& f) {
    if (f.fd >= 0) close(f.fd);
    f.fd = -1;
    f.size = 0;
    f.buffer_offset = 0;
    f.buffer_bytes = 0;
    f.read_failed = false;
}

size_t FileReadAt(FileSource& f, uint64_t offset, void* dst, size_t n) {
    if (f.fd < 0 || offset >= f.size) return 0;
    if (n > f.size - offset) n = static_cast<size_t>(f.size - offset);
    uint8_t* out = static_cast<uint8_t*>(dst);
    size_t done = 0;
    while (done < n) {
        uint64_t at = offset + done;
        if (at >= f.buffer_offset && at < f.buffer_offset + f.buffer_bytes) {
            size_t in = static_cast<size_t>(at - f.buffer_offset);
            size_t take = f.buffer_bytes - in;
            if (take > n - done) take = n - done;
            std::memcpy(out + done, f.buffer.get() + in, take);
            done += take;
            continue;
        }
        // Large requests go straight to the caller's memory.
        if (n - done >= kFileBufferBytes) {
            size_t got = FileReadDirect(f, at, out + done, n - done);
            done += got;
            break;
        }
        FileFill(f, at);
        if (f.buffer_bytes == 0) break;
    }
    return done;
}

const uint8_t* FilePeek(FileSource& f, uint64_t offset, size_t n, size_t* got) {
    *got = 0;
    if (f.fd < 0 || offset >= f.size || !f.buffer) return f.buffer.get();
    if (n > kFileBufferBytes) n = kFileBufferBytes;
    if (n > f.size - offset) n = static_cast<size_t>(f.size - offset);
    bool held = offset >= f.buffer_offset && offset + n <= f.buffer_offset + f.buffer_bytes;
    if (!held) FileFill(f, offset);
    size_t in = static_cast<size_t>(offset - f.buffer_offset);
    size_t avail = f.buffer_bytes > in ? f.buffer_bytes - in : 0;
    *got = avail < n ? avail : n;
    return f.buffer.get() + in;
}

uint32_t FileHeldFrom(const FileSource& f, uint64_t offset) {
    if (f.fd < 0 || offset < f.buffer_offset || offset >= f.buffer_offset + f.buffer_bytes) return 0;
    return static_cast<uint32_t>(f.buffer_offset + f.buffer_bytes - offset);
}

}  // namespace qvr::sys
