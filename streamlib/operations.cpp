// SPDX-License-Identifier: MIT
// The operations as the decoder imports them, by number (see qvrsys.h).
#include "qvrsys.h"
#include "qvrsys_operations.h"

#include "buffer_queue.h"
#include "net_source.h"
#include "stream_source.h"

using namespace qvr::sys;

extern "C" {

int32_t QVRSYS_CALL StreamLibClassify(const char* name, int32_t) { return SourceClassify(name); }

intptr_t QVRSYS_CALL StreamLibQuery(int32_t what, int32_t) {
    switch (what) {
        case QVRSYS_QUERY_SYNC_WORD: return static_cast<intptr_t>(SourceSyncWord());
        case QVRSYS_QUERY_LAST_ERROR: return reinterpret_cast<intptr_t>(SourceLastError());
        case QVRSYS_QUERY_FACTS: return reinterpret_cast<intptr_t>(SourceFacts());
        case QVRSYS_QUERY_STREAM_TITLE: return reinterpret_cast<intptr_t>(NetStreamTitle());
        case QVRSYS_QUERY_END_REASON: return reinterpret_cast<intptr_t>(NetEndReason());
        default: return 0;
    }
}

int32_t QVRSYS_CALL StreamLibSetState(int32_t code) { return SourceSetState(code); }

// The selector only says what the caller expects; the file's contents decide
// how it is delivered.
int32_t QVRSYS_CALL StreamLibOpen(const char* name, uint32_t) { return SourceOpen(name); }

int32_t QVRSYS_CALL StreamLibRead(void* buffer, int32_t bytes) { return SourceRead(buffer, bytes); }

int32_t QVRSYS_CALL StreamLibClose() { return SourceClose(); }

int32_t QVRSYS_CALL StreamLibQueueBuffer(QvrSysBufferCallback callback, void* buffer) {
    return BufferQueuePush(callback, buffer) ? 1 : 0;
}

// Reading a file never makes the decoder wait.
int32_t QVRSYS_CALL StreamLibIsBusy() { return 0; }

uint32_t QVRSYS_CALL StreamLibBuffered() { return SourceBuffered(); }

intptr_t QVRSYS_CALL StreamLibCommand(intptr_t a, intptr_t b) { return SourceCommand(a, b); }

}  // extern "C"
