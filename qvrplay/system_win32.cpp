// SPDX-License-Identifier: MIT
// Files, names and the standard streams on Windows: names are UTF-8 inside
// the player and wide at the system; the streams are binary.
#include <windows.h>
// After windows.h, which these need.
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>

#include "system.h"

namespace qvrplay {
namespace {

// The name the library and the player give standard input, as on POSIX.
constexpr char kStdinName[] = "/dev/stdin";
// The most one call reads or writes.
constexpr size_t kMostPerCall = 1u << 30;

// UTF-8 to wide; a name that is not UTF-8 is taken in the ANSI code page,
// as the stream library takes it.
std::wstring Wide(const std::string& s) {
    for (const UINT page : {UINT(CP_UTF8), UINT(CP_ACP)}) {
        const DWORD flags = page == CP_UTF8 ? MB_ERR_INVALID_CHARS : 0;
        const int n = MultiByteToWideChar(page, flags, s.data(), int(s.size()), nullptr, 0);
        if (n <= 0 && !s.empty()) continue;
        std::wstring w(size_t(n), L'\0');
        MultiByteToWideChar(page, flags, s.data(), int(s.size()), w.data(), n);
        return w;
    }
    return {};
}

std::string Utf8(const wchar_t* w) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, w, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 1) return {};
    std::string s(size_t(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w, -1, s.data(), n, nullptr, nullptr);
    s.resize(size_t(n - 1));
    return s;
}

int ErrnoOf(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
        case ERROR_INVALID_DRIVE: return ENOENT;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION: return EACCES;
        case ERROR_FILENAME_EXCED_RANGE: return ENAMETOOLONG;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL: return ENOSPC;
        case ERROR_BROKEN_PIPE:
        case ERROR_NO_DATA: return EPIPE;
        default: return EIO;
    }
}

FileInfo InfoOf(HANDLE h) {
    FileInfo info;
    BY_HANDLE_FILE_INFORMATION by{};
    switch (GetFileType(h)) {
        case FILE_TYPE_DISK:
            if (!GetFileInformationByHandle(h, &by)) {
                // Wine gives a redirected standard input no file information: a file of unknown identity.
                LARGE_INTEGER size{};
                if (!GetFileSizeEx(h, &size)) {
                    info.error = ErrnoOf(GetLastError());
                    return info;
                }
                info.kind = FileKind::Regular;
                info.size = size.QuadPart;
                return info;
            }
            info.kind = by.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY ? FileKind::Directory : FileKind::Regular;
            info.size = (long long)(uint64_t(by.nFileSizeHigh) << 32 | by.nFileSizeLow);
            info.device = by.dwVolumeSerialNumber;
            info.inode = uint64_t(by.nFileIndexHigh) << 32 | by.nFileIndexLow;
            info.identified = true;
            return info;
        case FILE_TYPE_PIPE: info.kind = FileKind::Fifo; return info;
        case FILE_TYPE_CHAR: info.kind = FileKind::Other; return info;
        default: info.error = EBADF; return info;
    }
}

bool IsStdinName(const std::string& path) { return path == kStdinName; }

long Failed() {
    errno = ErrnoOf(GetLastError());
    return -1;
}

}  // namespace

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!wide) return {argv, argv + argc};
    std::vector<std::string> arguments;
    for (int i = 0; i < count; ++i) arguments.push_back(Utf8(wide[i]));
    LocalFree(wide);
    return arguments;
}

// C:\x, \x (the current drive's) and \\server\share\x; either slash.
bool IsAbsolutePath(const std::string& path) {
    const auto slash = [&](size_t i) { return i < path.size() && (path[i] == '/' || path[i] == '\\'); };
    return slash(0) || (path.size() >= 3 && path[1] == ':' && slash(2));
}

size_t FileNameStart(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    if (slash != std::string::npos) return slash + 1;
    return path.size() >= 2 && path[1] == ':' ? 2 : 0;  // C:name, in that drive's current folder
}

void PrepareStandardStreams() {
    // Exact bytes through pipes and files: no CRLF, no end at a Ctrl-Z.
    for (int fd = 0; fd <= 2; ++fd) _setmode(fd, _O_BINARY);
    // Names and tags are UTF-8; the console shows them so, and takes the
    // status line's cursor controls. The console is left as it was found.
    static UINT page = GetConsoleOutputCP();
    static DWORD mode = 0;
    static const HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    static const bool console = GetConsoleMode(err, &mode) != 0;
    if (page != 0 && SetConsoleOutputCP(CP_UTF8)) std::atexit([] { SetConsoleOutputCP(page); });
    if (console && SetConsoleMode(err, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING))
        std::atexit([] { SetConsoleMode(err, mode); });
}

FileInfo FileStatus(const std::string& path) {
    if (IsStdinName(path)) return InfoOf(GetStdHandle(STD_INPUT_HANDLE));
    // Attributes only: a directory opens too, and nobody is kept out.
    const HANDLE h =
        CreateFileW(Wide(path).c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        FileInfo info;
        info.error = ErrnoOf(GetLastError());
        return info;
    }
    const FileInfo info = InfoOf(h);
    CloseHandle(h);
    return info;
}

FileInfo StdoutStatus() { return InfoOf(GetStdHandle(STD_OUTPUT_HANDLE)); }

int FileReadableError(const std::string& path) {
    if (IsStdinName(path)) return 0;
    const DWORD attributes = GetFileAttributesW(Wide(path).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return 0;
    const HANDLE h = CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return ErrnoOf(GetLastError());
    CloseHandle(h);
    return 0;
}

int FileOpenRead(const std::string& path) {
    if (IsStdinName(path)) return _dup(0);
    return _wopen(Wide(path).c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
}

int FileOpenReadNow(const std::string& path) { return FileOpenRead(path); }

int FileCreate(const std::string& path) {
    return _wopen(Wide(path).c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
}

namespace {

// Standard input read by a thread of its own, for a pipe that cannot be
// looked at without reading (Wine's pipes of the host system).
struct StdinReader {
    CRITICAL_SECTION lock;
    HANDLE ready = nullptr;  // set while data or the end waits
    std::string data;
    bool ended = false;
    int error = 0;
};
StdinReader* reader = nullptr;

DWORD WINAPI ReadStdin(void*) {
    char block[4096];
    for (;;) {
        const int n = _read(0, block, sizeof block);
        EnterCriticalSection(&reader->lock);
        if (n > 0) {
            reader->data.append(block, size_t(n));
        } else {
            reader->ended = true;
            reader->error = n < 0 ? errno : 0;
        }
        SetEvent(reader->ready);
        LeaveCriticalSection(&reader->lock);
        if (n <= 0) return 0;
    }
}

bool StartStdinReader() {
    if (reader) return true;
    auto* r = new StdinReader;
    InitializeCriticalSection(&r->lock);
    r->ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    reader = r;
    const HANDLE thread = r->ready ? CreateThread(nullptr, 0, ReadStdin, nullptr, 0, nullptr) : nullptr;
    if (!thread) {
        reader = nullptr;
        return false;
    }
    CloseHandle(thread);
    return true;
}

long ReadFromReader(void* to, size_t n) {
    EnterCriticalSection(&reader->lock);
    const size_t got = std::min(n, reader->data.size());
    std::copy_n(reader->data.data(), got, static_cast<char*>(to));
    reader->data.erase(0, got);
    long result = long(got);
    if (got == 0 && reader->ended && reader->error) {
        errno = reader->error;
        result = -1;
    }
    if (reader->data.empty() && !reader->ended) ResetEvent(reader->ready);
    LeaveCriticalSection(&reader->lock);
    return result;
}

}  // namespace

long FileRead(int fd, void* to, size_t n) {
    // Once a reader thread has the standard input, what it read comes from it.
    if (fd == 0 && reader) return ReadFromReader(to, n);
    return _read(fd, to, unsigned(std::min(n, kMostPerCall)));
}
long FileWrite(int fd, const void* from, size_t n) { return _write(fd, from, unsigned(std::min(n, kMostPerCall))); }

namespace {

// As pread and pwrite: the file's own position stays where it was. The
// handle of fd with where set to at, and the position now in was; null when
// fd or at is not one.
HANDLE FileAt(int fd, long long at, long long& was, OVERLAPPED& where) {
    const HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    was = _lseeki64(fd, 0, SEEK_CUR);
    if (h == INVALID_HANDLE_VALUE || was < 0 || at < 0) {
        errno = EBADF;
        return nullptr;
    }
    where = OVERLAPPED{};
    where.Offset = DWORD(uint64_t(at));
    where.OffsetHigh = DWORD(uint64_t(at) >> 32);
    return h;
}

}  // namespace

long FileReadAt(int fd, void* to, size_t n, long long at) {
    long long was = 0;
    OVERLAPPED where;
    const HANDLE h = FileAt(fd, at, was, where);
    if (!h) return -1;
    DWORD got = 0;
    const BOOL ok = ReadFile(h, to, DWORD(std::min(n, kMostPerCall)), &got, &where);
    const DWORD error = GetLastError();
    _lseeki64(fd, was, SEEK_SET);
    if (!ok && error != ERROR_HANDLE_EOF) {
        SetLastError(error);
        return Failed();
    }
    return long(got);
}

long FileWriteAt(int fd, const void* from, size_t n, long long at) {
    long long was = 0;
    OVERLAPPED where;
    const HANDLE h = FileAt(fd, at, was, where);
    if (!h) return -1;
    DWORD put = 0;
    const BOOL ok = WriteFile(h, from, DWORD(std::min(n, kMostPerCall)), &put, &where);
    const DWORD error = GetLastError();
    _lseeki64(fd, was, SEEK_SET);
    if (!ok) {
        SetLastError(error);
        return Failed();
    }
    return long(put);
}

bool FileAtStartForRewrite(int fd) {
    return GetFileType(reinterpret_cast<HANDLE>(_get_osfhandle(fd))) == FILE_TYPE_DISK &&
           _lseeki64(fd, 0, SEEK_CUR) == 0;
}

bool FileSeekTo(int fd, long long at) { return _lseeki64(fd, at, SEEK_SET) == at; }
long long FileSizeOf(int fd) { return _filelengthi64(fd); }
int FileClose(int fd) { return _close(fd); }
int StdinFile() { return 0; }
int StdoutFile() { return 1; }
intptr_t HostFileOf(int fd) { return _get_osfhandle(fd); }

int StdinWait(int timeout_ms) {
    const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    if (reader) return WaitForSingleObject(reader->ready, DWORD(timeout_ms)) == WAIT_OBJECT_0 ? 1 : 0;
    switch (GetFileType(in)) {
        case FILE_TYPE_PIPE:
            // A pipe signals nothing: looked at every few milliseconds.
            for (int waited = 0;; waited += 10) {
                DWORD available = 0;
                if (!PeekNamedPipe(in, nullptr, 0, nullptr, &available, nullptr)) {
                    if (GetLastError() == ERROR_BROKEN_PIPE || !StartStdinReader()) return 1;  // its end, read now
                    return StdinWait(timeout_ms - waited);
                }
                if (available > 0) return 1;
                if (waited >= timeout_ms) return 0;
                Sleep(10);
            }
        case FILE_TYPE_CHAR: return WaitForSingleObject(in, DWORD(timeout_ms)) == WAIT_OBJECT_0 ? 1 : 0;
        default: return 1;
    }
}

// Windows has no FIFOs in the file system: nothing to wait for.
int AwaitFifoData(const std::string&) { return -1; }

}  // namespace qvrplay
