// SPDX-License-Identifier: MIT
// Reading a small text file the person names, bounded in size, and given up
// at once on an interrupt.
#include "small_file.h"

#include <cerrno>
#include <cstring>

#include "system.h"
#include "terminal.h"

namespace qvrplay {

bool ReadSmallFile(const std::string& path, size_t limit, std::string& text, std::string& error) {
    // The signal handlers do not restart calls, so a FIFO that never opens
    // or a device that never ends gives way to Ctrl-C.
    int fd = -1;
    while ((fd = FileOpenRead(path)) < 0 && errno == EINTR && !Interrupted) {}
    if (fd < 0) {
        error = Interrupted ? "interrupted" : std::strerror(errno);
        return false;
    }
    text.clear();
    char block[4096];
    for (;;) {
        const long n = FileRead(fd, block, sizeof block);
        if (n < 0 && errno == EINTR && !Interrupted) continue;
        if (n < 0 || Interrupted) {
            error = Interrupted ? "interrupted" : std::strerror(errno);
            FileClose(fd);
            return false;
        }
        if (n == 0) break;
        if (text.size() + size_t(n) > limit) {
            error = "larger than " + std::to_string(limit / 1024) + " kB";
            FileClose(fd);
            return false;
        }
        text.append(block, size_t(n));
    }
    FileClose(fd);
    return true;
}

}  // namespace qvrplay
