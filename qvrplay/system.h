// SPDX-License-Identifier: MIT
// What the player asks of the operating system about files, names and the
// standard streams: system.cpp on POSIX, system_win32.cpp on Windows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qvrplay {

// The arguments as UTF-8 (Windows takes them wide from its own command line).
std::vector<std::string> CommandLineArguments(int argc, char** argv);
// Whether a playlist's entry names its file whatever folder holds the list.
bool IsAbsolutePath(const std::string& path);
// Where the name of the file in path begins, past its folder's.
size_t FileNameStart(const std::string& path);
// Before anything is printed: closed standard streams held (POSIX), binary
// standard streams and UTF-8 console output (Windows).
void PrepareStandardStreams();

enum class FileKind { Missing, Regular, Directory, Fifo, Other };
struct FileInfo {
    FileKind kind = FileKind::Missing;
    int error = 0;  // errno when Missing
    long long size = 0;
    uint64_t device = 0, inode = 0;  // together, the file's identity
    bool identified = false;         // whether they are known
};
// Whether both are known to be the one file.
inline bool SameFile(const FileInfo& a, const FileInfo& b) {
    return a.identified && b.identified && a.device == b.device && a.inode == b.inode;
}
FileInfo FileStatus(const std::string& path);
FileInfo StdoutStatus();
// 0 when the file may be read, else the errno.
int FileReadableError(const std::string& path);

// Files as descriptors; -1 with errno on failure.
int FileOpenRead(const std::string& path);
// Without waiting for a FIFO's writer.
int FileOpenReadNow(const std::string& path);
// Made or emptied for writing.
int FileCreate(const std::string& path);
long FileRead(int fd, void* to, size_t n);
long FileWrite(int fd, const void* from, size_t n);
long FileReadAt(int fd, void* to, size_t n, long long at);
long FileWriteAt(int fd, const void* from, size_t n, long long at);
// Whether writes go where the file is positioned, at its start (not appended).
bool FileAtStartForRewrite(int fd);
bool FileSeekTo(int fd, long long at);
long long FileSizeOf(int fd);  // -1 when unknown
int FileClose(int fd);
int StdinFile();
int StdoutFile();
// The handle the library's host-file commands take for fd.
intptr_t HostFileOf(int fd);
// Up to timeout_ms for data (or its end) on standard input: > 0 ready, 0 not yet, < 0 failed.
int StdinWait(int timeout_ms);
// Waits, as long as nothing interrupts, for a FIFO's first data: the open
// then finds its writer. Returns a descriptor to hold meanwhile, -1 when
// none is needed, -2 when interrupted.
int AwaitFifoData(const std::string& path);
}  // namespace qvrplay
