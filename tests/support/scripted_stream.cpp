// SPDX-License-Identifier: MIT
// The scripted stream library's operations, as the bound stream library table.
#include "support/scripted_stream.h"

#include <algorithm>
#include <cstring>

namespace qvrtest {
namespace {

// Answers the stream library's calls from a ScriptedStream that the test fills in. The table's
// functions get no context argument, so they find it through this pointer, which
// ScriptedStreamScope sets for as long as the table is installed. The lists of calls, states and
// buffers are written under the stream's lock; the read position and the read counter are not.
ScriptedStream* current = nullptr;

void Note(const char* name) {
    std::lock_guard<std::mutex> g(current->lock);
    current->calls.emplace_back(name);
}

int32_t QVRSYS_CALL Classify(const char*, int32_t) {
    Note("classify");
    return current->kind;
}
intptr_t QVRSYS_CALL Query(int32_t what, int32_t) {
    Note("query");
    return what == 7 ? current->sync_query : 0;
}
int32_t QVRSYS_CALL SetState(int32_t code) {
    Note("setstate");
    std::lock_guard<std::mutex> g(current->lock);
    current->states.push_back(code);
    return 1;
}
int32_t QVRSYS_CALL Open(const char*, uint32_t) {
    Note("open");
    current->read_pos = 0;
    return current->open_result;
}
int32_t QVRSYS_CALL Read(void* buffer, int32_t bytes) {
    ScriptedStream& s = *current;
    ++s.read_calls;
    // Runs before the amount is worked out and without the lock, so the test's code may change the
    // data or take the lock itself.
    if (s.on_read) s.on_read();
    // The min keeps the subtraction from wrapping when read_pos lies past the end. With 1000
    // bytes, read_pos 900, a request for 417 and max_read 50, 100 are left and 50 are delivered.
    size_t left = s.data.size() - std::min(s.read_pos, s.data.size());
    size_t n = std::min<size_t>(left, size_t(std::max(bytes, 0)));
    if (s.max_read > 0) n = std::min<size_t>(n, size_t(s.max_read));
    if (n) std::memcpy(buffer, s.data.data() + s.read_pos, n);
    s.read_pos += n;
    return int32_t(n);
}
int32_t QVRSYS_CALL Close() {
    Note("close");
    return 1;
}
int32_t QVRSYS_CALL QueueBuffer(qvr::StreamLibCallback callback, void* buffer) {
    {
        std::lock_guard<std::mutex> g(current->lock);
        current->queued.push_back(buffer);
    }
    // Called after the lock is released, because the callback may queue another buffer on this
    // thread and the mutex is not recursive.
    if (current->callback_on_queue && callback) callback(buffer);
    return 1;
}
int32_t QVRSYS_CALL IsBusy() { return current->busy; }
uint32_t QVRSYS_CALL Buffered() { return current->buffered; }
intptr_t QVRSYS_CALL Command(intptr_t, intptr_t) {
    Note("command");
    return current->command_result;
}

const qvr::StreamLibTable kTable = {Classify, Query,       SetState, Open,     Read,
                                    Close,    QueueBuffer, IsBusy,   Buffered, Command};

}  // namespace

ScriptedStreamScope::ScriptedStreamScope(ScriptedStream& s) {
    // Set before the table goes in, as its functions use the pointer unchecked; the destructor
    // goes the other way round.
    current = &s;
    qvr::StreamLibInstall(&kTable);
}

ScriptedStreamScope::~ScriptedStreamScope() {
    qvr::StreamLibInstall(nullptr);
    current = nullptr;
}

}  // namespace qvrtest
