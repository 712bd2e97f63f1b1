// SPDX-License-Identifier: MIT
// The stream library as the decoder sees it, imported by ordinal.
#include "platform/stream_lib.h"

namespace qvr {
namespace {

// Inert operations for ordinals the bound library does not answer.
int32_t QVRSYS_CALL NoClassify(const char*, int32_t) { return QVRSYS_KIND_UNREADABLE; }
intptr_t QVRSYS_CALL NoQuery(int32_t, int32_t) { return 0; }
int32_t QVRSYS_CALL NoSetState(int32_t) { return 0; }
int32_t QVRSYS_CALL NoOpen(const char*, uint32_t) { return -1; }
int32_t QVRSYS_CALL NoRead(void*, int32_t) { return 0; }
int32_t QVRSYS_CALL NoClose() { return 0; }
int32_t QVRSYS_CALL NoQueueBuffer(StreamLibCallback, void*) { return 0; }
int32_t QVRSYS_CALL NoIsBusy() { return 0; }
uint32_t QVRSYS_CALL NoBuffered() { return 0; }
intptr_t QVRSYS_CALL NoCommand(intptr_t, intptr_t) { return 0; }

// Filled by position, so the order must follow the fields of StreamLibTable. NoClose and NoIsBusy
// share a signature: swapping them would still compile.
constexpr StreamLibTable kInert = {NoClassify, NoQuery,       NoSetState, NoOpen,     NoRead,
                                   NoClose,    NoQueueBuffer, NoIsBusy,   NoBuffered, NoCommand};

StreamLibTable bound = kInert;
// Points at the table itself, so a later bind shows through without a new install.
const StreamLibTable* active = &bound;

template <typename Fn>
void Take(void* (*resolve)(int), int ordinal, Fn& slot) {
    // A null answer leaves the slot as it was, which after the reset in StreamLibBind is the inert
    // operation.
    if (void* p = resolve(ordinal)) slot = reinterpret_cast<Fn>(p);
}

}  // namespace

void StreamLibBind(void* (*resolve)(int ordinal)) {
    // Resetting first keeps operations of an earlier resolver from surviving a rebind.
    bound = kInert;
    if (!resolve) return;
    // The cast hides the signature, so each ordinal must be paired with the right slot by hand.
    Take(resolve, 46, bound.Classify);
    Take(resolve, 51, bound.Query);
    Take(resolve, 32, bound.SetState);
    Take(resolve, 38, bound.Open);
    Take(resolve, 39, bound.Read);
    Take(resolve, 31, bound.Close);
    Take(resolve, 43, bound.QueueBuffer);
    Take(resolve, 42, bound.IsBusy);
    Take(resolve, 34, bound.Buffered);
    Take(resolve, 41, bound.Command);
}

// Only the pointer is kept, so an installed table must outlive its use.
void StreamLibInstall(const StreamLibTable* table) { active = table ? table : &bound; }

const StreamLibTable& StreamLib() { return *active; }

}  // namespace qvr
