// SPDX-License-Identifier: MIT
// The stream library as the decoder sees it: its operations imported by
// ordinal.
#pragma once

#include <cstdint>

#include "qvrsys.h"

namespace qvr {

using StreamLibCallback = QvrSysBufferCallback;

// The imported operations (ordinals 46, 51, 32, 38, 39, 31, 43, 42, 34, 41).
struct StreamLibTable {
    int32_t(QVRSYS_CALL* Classify)(const char* name, int32_t zero);
    intptr_t(QVRSYS_CALL* Query)(int32_t what, int32_t zero);
    int32_t(QVRSYS_CALL* SetState)(int32_t code);
    int32_t(QVRSYS_CALL* Open)(const char* name, uint32_t selector);
    int32_t(QVRSYS_CALL* Read)(void* buffer, int32_t bytes);
    int32_t(QVRSYS_CALL* Close)();
    int32_t(QVRSYS_CALL* QueueBuffer)(StreamLibCallback callback, void* buffer);
    int32_t(QVRSYS_CALL* IsBusy)();
    uint32_t(QVRSYS_CALL* Buffered)();
    intptr_t(QVRSYS_CALL* Command)(intptr_t a, intptr_t b);
};

// Binds the table from an ordinal resolver (StreamLibImport). Missing
// ordinals fall back to inert operations.
void StreamLibBind(void* (*resolve)(int ordinal));
// The stream library's operation of an ordinal: through qvrsys_ordinal, or on
// Windows from the DLL's imports (by ordinal); null for any other number.
void* StreamLibImport(int ordinal);
// Puts another stream library in place (tests); null restores the bound one.
void StreamLibInstall(const StreamLibTable* table);
const StreamLibTable& StreamLib();

constexpr uint32_t kSystemStreamSelector = 0x88888889u;

}  // namespace qvr
