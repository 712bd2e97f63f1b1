// SPDX-License-Identifier: MIT
// The settings and queries beside the entry points, on QVRAUDIO.dll and
// QVRSYS.dll: one wave device, the system's (winmm's wave mapper).
#include <algorithm>
#include <cstring>

#include "library_link.h"
#include "qvraudio.h"
#include "qvrsys.h"

namespace qvrplay {
namespace {

constexpr char kDevices[] = "default\tthe system's wave device (winmm)\n";

}  // namespace

// Playing goes to the system's device; a conversion uses none.
int SelectOutputDevice(const char* spec) {
    return std::strcmp(spec, "alsa:default") == 0 || std::strcmp(spec, "virtual-fast") == 0 ? 1 : 0;
}

int ListOutputDevices(char* buffer, int bytes) {
    if (buffer && bytes > 0) {
        const size_t n = std::min(sizeof kDevices - 1, size_t(bytes - 1));
        std::memcpy(buffer, kDevices, n);
        buffer[n] = '\0';
    }
    return int(sizeof kDevices);
}

int SelectSynthesis(int mmx) { return qvraudio_set_synthesis(mmx); }
int SetWideOutput(float* buffer, int samples) { return qvraudio_set_wide_output(buffer, samples); }

// The DLL has no gapless chain: each file opens the device anew.
int SetTrim(int64_t, int64_t) { return 0; }
int QueueNext(const char*) { return 0; }
int32_t StreamJoins(int64_t* join_ms) {
    if (join_ms) *join_ms = -1;
    return 0;
}

intptr_t StreamLibraryQuery(int32_t what) { return StreamLibQuery(what, 0); }

void InterruptStreamWaits() { StreamLibCommand(QVRSYS_CMD_INTERRUPT, 1); }

}  // namespace qvrplay
