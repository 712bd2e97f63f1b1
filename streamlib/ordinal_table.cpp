// Ordinal table: the operations as the decoder imports them, by number.
#include "qvrsys.h"

#include <cstddef>

#include "buffer_queue.h"
#include "stream_source.h"

namespace qvr::sys {
namespace {

int32_t OrdClassify(const char* name, int32_t) { return SourceClassify(name); }

intptr_t OrdQuery(int32_t what, int32_t) {
    switch (what) {
        case QVRSYS_QUERY_SYNC_WORD: return static_cast<intptr_t>(SourceSyncWord());
        case QVRSYS_QUERY_LAST_ERROR: return reinterpret_cast<intptr_t>(SourceLastError());
        case QVRSYS_QUERY_FACTS: return reinterpret_cast<intptr_t>(SourceFacts());
        default: return 0;
    }
}

int32_t OrdSetState(int32_t code) { return SourceSetState(code); }

// The selector only says what the caller expects; the file's contents decide
// how it is delivered.
int32_t OrdOpen(const char* name, uint32_t) { return SourceOpen(name); }

int32_t OrdRead(void* buffer, int32_t bytes) { return SourceRead(buffer, bytes); }

int32_t OrdClose() { return SourceClose(); }

int32_t OrdQueueBuffer(void (*callback)(void* buffer), void* buffer) {
    return BufferQueuePush(callback, buffer) ? 1 : 0;
}

// Reading a file never makes the decoder wait.
int32_t OrdIsBusy() { return 0; }

uint32_t OrdBuffered() { return SourceBuffered(); }

intptr_t OrdCommand(intptr_t a, intptr_t b) { return SourceCommand(a, b); }

struct OrdinalEntry {
    int ordinal;
    void* operation;
};

const OrdinalEntry kOrdinals[] = {
    {31, reinterpret_cast<void*>(&OrdClose)},   {32, reinterpret_cast<void*>(&OrdSetState)},
    {34, reinterpret_cast<void*>(&OrdBuffered)}, {38, reinterpret_cast<void*>(&OrdOpen)},
    {39, reinterpret_cast<void*>(&OrdRead)},     {41, reinterpret_cast<void*>(&OrdCommand)},
    {42, reinterpret_cast<void*>(&OrdIsBusy)},   {43, reinterpret_cast<void*>(&OrdQueueBuffer)},
    {46, reinterpret_cast<void*>(&OrdClassify)}, {51, reinterpret_cast<void*>(&OrdQuery)},
};

}  // namespace
}  // namespace qvr::sys

extern "C" QVRSYS_API void* qvrsys_ordinal(int ordinal) {
    for (const auto& e : qvr::sys::kOrdinals)
        if (e.ordinal == ordinal) return e.operation;
    return nullptr;
}
