// SPDX-License-Identifier: MIT
// Ordinal table: the operations as the decoder imports them, by number. On
// Windows the DLL's export table does this.
#include "qvrsys.h"
#include "qvrsys_operations.h"

namespace {

struct OrdinalEntry {
    int ordinal;
    void* operation;
};

const OrdinalEntry kOrdinals[] = {
    {31, reinterpret_cast<void*>(&StreamLibClose)},    {32, reinterpret_cast<void*>(&StreamLibSetState)},
    {34, reinterpret_cast<void*>(&StreamLibBuffered)}, {38, reinterpret_cast<void*>(&StreamLibOpen)},
    {39, reinterpret_cast<void*>(&StreamLibRead)},     {41, reinterpret_cast<void*>(&StreamLibCommand)},
    {42, reinterpret_cast<void*>(&StreamLibIsBusy)},   {43, reinterpret_cast<void*>(&StreamLibQueueBuffer)},
    {46, reinterpret_cast<void*>(&StreamLibClassify)}, {51, reinterpret_cast<void*>(&StreamLibQuery)},
};

}  // namespace

extern "C" QVRSYS_API void* qvrsys_ordinal(int ordinal) {
    for (const auto& e : kOrdinals)
        if (e.ordinal == ordinal) return e.operation;
    return nullptr;
}
