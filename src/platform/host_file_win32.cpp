// SPDX-License-Identifier: MIT
// Host file handles: HFILEs, written with _lwrite and moved with _llseek.
#include "platform/system.h"

#include <windows.h>

#include <climits>

namespace qvr {

// Writes repeat _lwrite until the whole request is out, while seeks pass their origin straight to
// _llseek; both report failure as -1.
int32_t FileWrite(int32_t file, const void* data, uint32_t bytes) {
    if (file == -1 || bytes > uint32_t(INT32_MAX) || (!data && bytes != 0)) return -1;
    const auto* p = static_cast<const char*>(data);
    uint32_t done = 0;
    while (done < bytes) {
        const UINT n = _lwrite(HFILE(file), p + done, bytes - done);
        // A zero-byte result ends the loop too, which would otherwise spin. If 100 of 300 bytes
        // went out first, the caller gets 100.
        if (n == UINT(HFILE_ERROR) || n == 0) return done > 0 ? int32_t(done) : -1;
        done += n;
    }
    return int32_t(done);
}

int32_t FileSeek(int32_t file, int32_t offset, int origin) {
    if (file == -1 || origin < 0 || origin > 2) return -1;
    const LONG position = _llseek(HFILE(file), offset, origin);
    return position == LONG(HFILE_ERROR) ? -1 : int32_t(position);
}

}  // namespace qvr
