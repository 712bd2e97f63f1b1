// SPDX-License-Identifier: MIT
// The settings and queries beside the entry points, on the Linux libraries.
#include "library_link.h"

#include "qvraudio.h"
#include "qvrsys.h"

namespace qvrplay {

int SelectOutputDevice(const char* spec) { return qvraudio_set_output_device(spec); }
int ListOutputDevices(char* buffer, int bytes) { return qvraudio_list_output_devices(buffer, bytes); }
int SelectSynthesis(int mmx) { return qvraudio_set_synthesis(mmx); }

intptr_t StreamLibraryQuery(int32_t what) {
    using Query = intptr_t (*)(int32_t, int32_t);
    void* query = qvrsys_ordinal(51);
    return query ? reinterpret_cast<Query>(query)(what, 0) : 0;
}

}  // namespace qvrplay
