// SPDX-License-Identifier: MIT
// The settings and queries beside the entry points, on the Linux libraries.
#include "library_link.h"

#include "qvraudio.h"
#include "qvrsys.h"

namespace qvrplay {
namespace {

using StreamCommand = intptr_t (*)(intptr_t, intptr_t);
// Looked up before any signal can come.
const StreamCommand stream_command = reinterpret_cast<StreamCommand>(qvrsys_ordinal(41));

}  // namespace

void InterruptStreamWaits() {
    if (stream_command) stream_command(QVRSYS_CMD_INTERRUPT, 1);
}

int SelectOutputDevice(const char* spec) { return qvraudio_set_output_device(spec); }
int ListOutputDevices(char* buffer, int bytes) { return qvraudio_list_output_devices(buffer, bytes); }
int SelectSynthesis(int mmx) { return qvraudio_set_synthesis(mmx); }
int SetWideOutput(float* buffer, int samples) { return qvraudio_set_wide_output(buffer, samples); }
int SetTrim(int64_t skip, int64_t keep) { return qvraudio_set_trim(skip, keep); }
int QueueNext(const char* name) { return qvraudio_queue_next(name, 1); }
int32_t StreamJoins(int64_t* join_ms) { return qvraudio_joins(join_ms); }

intptr_t StreamLibraryQuery(int32_t what) {
    using Query = intptr_t (*)(int32_t, int32_t);
    void* query = qvrsys_ordinal(51);
    return query ? reinterpret_cast<Query>(query)(what, 0) : 0;
}

}  // namespace qvrplay
