// SPDX-License-Identifier: MIT
// A stream library stand-in driven by the test: it serves a byte vector,
// answers with a chosen kind and sync word, can deliver short blocks, claim
// to be busy, run the test's code inside a read, and records what it is given.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "interface/stream_lib.h"

namespace qvrtest {

struct ScriptedStream {
    std::vector<uint8_t> data;
    size_t read_pos = 0;
    int32_t kind = 0;         // classify result
    intptr_t sync_query = 0;  // query 7 result
    int32_t max_read = 0;     // >0: at most this many bytes per read
    int32_t open_result = 1;
    int32_t busy = 0;
    uint32_t buffered = 0;
    bool callback_on_queue = true;  // call the buffer back at once, on the caller's thread
    intptr_t command_result = 0;
    std::function<void()> on_read;  // runs inside every read, on the reading thread

    std::mutex lock;
    std::vector<int32_t> states;     // SetState codes in order
    std::vector<void*> queued;       // buffers given to QueueBuffer
    std::vector<std::string> calls;  // operation names in order
    int read_calls = 0;
};

// Makes s the stream library until the returned guard goes (restores the
// bound one). Only one at a time.
class ScriptedStreamScope {
public:
    explicit ScriptedStreamScope(ScriptedStream& s);
    ~ScriptedStreamScope();
    ScriptedStreamScope(const ScriptedStreamScope&) = delete;
    ScriptedStreamScope& operator=(const ScriptedStreamScope&) = delete;
};

}  // namespace qvrtest
