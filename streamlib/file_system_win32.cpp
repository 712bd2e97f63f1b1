// SPDX-License-Identifier: MIT
// Files on CreateFileW and ReadFile: binary, no text-mode translation. A
// name is UTF-8 where it is valid UTF-8, else in the ANSI code page (as the
// hosts that spoke ANSI gave it); "/dev/stdin" is the standard input.
#include <windows.h>

#include <string>

#include "file_source.h"

namespace qvr::sys {
namespace {

std::wstring WideName(const char* name) {
    for (const UINT page : {UINT(CP_UTF8), UINT(CP_ACP)}) {
        const DWORD flags = page == CP_UTF8 ? MB_ERR_INVALID_CHARS : 0;
        const int n = MultiByteToWideChar(page, flags, name, -1, nullptr, 0);
        if (n <= 0) continue;
        std::wstring wide(size_t(n), L'\0');
        MultiByteToWideChar(page, flags, name, -1, wide.data(), n);
        wide.resize(size_t(n - 1));
        return wide;
    }
    return {};
}

// A handle of this process's standard input of its own, closed as any file's.
HANDLE StandardInput() {
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE), own = INVALID_HANDLE_VALUE;
    if (in == nullptr || in == INVALID_HANDLE_VALUE ||
        !DuplicateHandle(GetCurrentProcess(), in, GetCurrentProcess(), &own, 0, FALSE, DUPLICATE_SAME_ACCESS))
        return INVALID_HANDLE_VALUE;
    return own;
}

const char* FileOpenReason(DWORD err) {
    switch (err) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME: return "no such file";
        case ERROR_ACCESS_DENIED: return "permission denied";
        case ERROR_FILENAME_EXCED_RANGE: return "name too long";
        default: return "cannot open the file";
    }
}

}  // namespace

intptr_t FileSystemOpen(const char* name, FileSystemFacts* facts, const char** error) {
    const bool standard_input = std::string(name) == "/dev/stdin";
    const std::wstring wide = standard_input ? L"" : WideName(name);
    const DWORD attributes = standard_input ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        *error = "is a directory";
        return -1;
    }
    HANDLE file = standard_input ? StandardInput()
                                 : CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        *error = FileOpenReason(GetLastError());
        return -1;
    }
    const DWORD type = GetFileType(file);
    BY_HANDLE_FILE_INFORMATION info{};
    LARGE_INTEGER bytes{};
    const bool regular = type == FILE_TYPE_DISK && GetFileSizeEx(file, &bytes);
    // Wine gives a redirected standard input no file information.
    const bool known = regular && GetFileInformationByHandle(file, &info);
    if (!regular && type != FILE_TYPE_PIPE) {
        CloseHandle(file);
        *error = "not a regular file";
        return -1;
    }
    facts->stream = !regular;
    facts->size = bytes.QuadPart > 0 ? static_cast<uint64_t>(bytes.QuadPart) : 0;
    facts->identity[0] = info.dwVolumeSerialNumber;
    facts->identity[1] = uint64_t(info.nFileIndexHigh) << 32 | info.nFileIndexLow;
    // A pipe: this open of it; the standard input is one object however often it is opened.
    if (!known)
        facts->identity[1] = standard_input ? reinterpret_cast<uintptr_t>(GetStdHandle(STD_INPUT_HANDLE))
                                            : reinterpret_cast<uintptr_t>(file);
    return reinterpret_cast<intptr_t>(file);
}

int64_t FileSystemReadAt(intptr_t handle, void* dst, size_t n, uint64_t offset) {
    OVERLAPPED at{};  // the offset of a synchronous read
    at.Offset = DWORD(offset);
    at.OffsetHigh = DWORD(offset >> 32);
    const DWORD ask = n > 0x40000000u ? 0x40000000u : DWORD(n);
    DWORD got = 0;
    if (!ReadFile(reinterpret_cast<HANDLE>(handle), dst, ask, &got, &at))
        return GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
    return got;
}

int64_t FileSystemReadNext(intptr_t handle, void* dst, size_t n) {
    // An anonymous pipe cannot be waited on in slices: the flag is looked at
    // before each read only.
    if (FileInterrupted()) return kFileReadInterrupted;
    const DWORD ask = n > 0x40000000u ? 0x40000000u : DWORD(n);
    DWORD got = 0;
    if (!ReadFile(reinterpret_cast<HANDLE>(handle), dst, ask, &got, nullptr))
        return GetLastError() == ERROR_BROKEN_PIPE ? 0 : -1;  // the writer has gone: the end
    return got;
}

void FileSystemClose(intptr_t handle) { CloseHandle(reinterpret_cast<HANDLE>(handle)); }

}  // namespace qvr::sys
