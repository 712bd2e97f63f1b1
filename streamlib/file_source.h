// Files: a source file opened for reading, and buffered reads at any offset.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace qvr::sys {

constexpr size_t kFileBufferBytes = 64 * 1024;

struct FileSource {
    int fd = -1;
    uint64_t size = 0;  // taken at open; nothing past it is read
    std::unique_ptr<uint8_t[]> buffer;
    uint64_t buffer_offset = 0;  // file offset of buffer[0]
    size_t buffer_bytes = 0;     // valid bytes in the buffer
    bool read_failed = false;

    FileSource() = default;
    // The library's file goes with it: unloading closes what is still open.
    ~FileSource();
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;
};

// Opens a regular file without blocking (a FIFO or device is refused, never
// waited on). Returns true, or false with *error set to a short reason.
bool FileOpen(FileSource& f, const char* name, const char** error);
void FileClose(FileSource& f);

// Copies up to n bytes from offset; fewer only at the end of the file or on
// a read error.
size_t FileReadAt(FileSource& f, uint64_t offset, void* dst, size_t n);

// Points at up to n (at most kFileBufferBytes) bytes from offset held in the
// buffer; *got receives how many are there (fewer only at the end).
const uint8_t* FilePeek(FileSource& f, uint64_t offset, size_t n, size_t* got);

// Bytes from offset on already held in memory.
uint32_t FileHeldFrom(const FileSource& f, uint64_t offset);

}  // namespace qvr::sys
