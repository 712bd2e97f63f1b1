// SPDX-License-Identifier: MIT
// The stream library's operations from QVRSYS.dll's imports: its import
// library names them and imports them by ordinal.
#include "platform/stream_lib.h"

namespace qvr {

void* StreamLibImport(int ordinal) {
    switch (ordinal) {
        case 31: return reinterpret_cast<void*>(&StreamLibClose);
        case 32: return reinterpret_cast<void*>(&StreamLibSetState);
        case 34: return reinterpret_cast<void*>(&StreamLibBuffered);
        case 38: return reinterpret_cast<void*>(&StreamLibOpen);
        case 39: return reinterpret_cast<void*>(&StreamLibRead);
        case 41: return reinterpret_cast<void*>(&StreamLibCommand);
        case 42: return reinterpret_cast<void*>(&StreamLibIsBusy);
        case 43: return reinterpret_cast<void*>(&StreamLibQueueBuffer);
        case 46: return reinterpret_cast<void*>(&StreamLibClassify);
        case 51: return reinterpret_cast<void*>(&StreamLibQuery);
        default: return nullptr;
    }
}

}  // namespace qvr
