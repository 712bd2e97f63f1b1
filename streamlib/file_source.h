// SPDX-License-Identifier: MIT
// Files: a source file opened for reading, and buffered reads at any offset.
// A pipe (or FIFO or socket) is read once, in order: reads at an offset
// ahead of what it gave so far pass over the bytes between, and bytes behind
// the buffer are gone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace qvr::sys {

constexpr size_t kFileBufferBytes = 64 * 1024;
// A pipe holds more: what classifying read must still be there to deliver.
constexpr size_t kStreamBufferBytes = 256 * 1024;
constexpr uint64_t kStreamSizeUnknown = ~uint64_t(0);

struct FileSource {
    intptr_t handle = -1;           // the system's open file, -1 for none
    uint64_t size = 0;              // taken at open; nothing past it is read. A pipe: kStreamSizeUnknown until its end
    bool stream = false;            // a pipe: no seeking, no size
    bool at_end = false;            // a pipe whose end has been read: size is then exact
    uint64_t identity[2] = {0, 0};  // device and inode: the same pipe opened under two names
    size_t capacity = 0;            // of the buffer
    std::unique_ptr<uint8_t[]> buffer;
    uint64_t buffer_offset = 0;  // file offset of buffer[0]
    size_t buffer_bytes = 0;     // valid bytes in the buffer
    bool read_failed = false;
    bool interrupted = false;  // a pipe whose wait was ended by FileInterrupt

    FileSource() = default;
    // The library's file goes with it: unloading closes what is still open.
    ~FileSource();
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;
};

// Opens a regular file or a pipe (a FIFO waits for its writer at the first
// read; a device or directory is refused). Returns true, or false with
// *error set to a short reason.
bool FileOpen(FileSource& f, const char* name, const char** error);
void FileClose(FileSource& f);

// Copies up to n bytes from offset; fewer only at the end of the file or on
// a read error.
size_t FileReadAt(FileSource& f, uint64_t offset, void* dst, size_t n);

// Moves the open file from `from` into `to` (closing what `to` held);
// `from` is left closed.
void FileHandOver(FileSource& from, FileSource& to);

// True when a and b are the same open pipe or file.
bool FileSameObject(const FileSource& a, const FileSource& b);

// Points at up to n (at most kFileBufferBytes; kStreamBufferBytes on a pipe) bytes from offset held in the
// buffer; *got receives how many are there (fewer only at the end).
const uint8_t* FilePeek(FileSource& f, uint64_t offset, size_t n, size_t* got);

// Bytes from offset on already held in memory.
uint32_t FileHeldFrom(const FileSource& f, uint64_t offset);

// Ends every wait for a pipe's bytes, now and until cleared: a read that
// waits, or would, ends the pipe there with what it holds. Lock-free, so a
// signal handler may call it.
void FileInterrupt(bool on);
bool FileInterrupted();

// The system's side, one file per platform (file_system*.cpp).
struct FileSystemFacts {
    uint64_t size = 0;              // of a regular file
    bool stream = false;            // a pipe, FIFO or socket
    uint64_t identity[2] = {0, 0};  // the same object opened under two names has the same
};
// Opens a regular file or a pipe for reading, in binary, never waiting at
// the open; -1 with *error set to a short reason.
intptr_t FileSystemOpen(const char* name, FileSystemFacts* facts, const char** error);
// A regular file: bytes read at offset, 0 at the end, -1 on an error.
int64_t FileSystemReadAt(intptr_t handle, void* dst, size_t n, uint64_t offset);
// A pipe: the next bytes, waiting for them (or for a FIFO's first writer)
// and looking at FileInterrupted() at least every kFileWaitSliceMs while it
// waits; 0 at the end, -1 on an error, kFileReadInterrupted when told to stop.
constexpr int kFileWaitSliceMs = 50;
constexpr int64_t kFileReadInterrupted = -2;
int64_t FileSystemReadNext(intptr_t handle, void* dst, size_t n);
void FileSystemClose(intptr_t handle);

}  // namespace qvr::sys
