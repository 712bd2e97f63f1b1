// SPDX-License-Identifier: MIT
// Internet streams: an http:// or https:// name is fetched on a thread of
// its own and read as a pipe is, with any ICY metadata taken out of the audio.
#pragma once

#include <cstddef>
#include <cstdint>

#include "file_source.h"

namespace qvr::sys {

// True for a name the network source takes (http:// or https://, any case).
bool NetIsUrl(const char* name);
// True when s starts with the lower-case prefix, in any case.
bool NetHasPrefix(const char* s, const char* prefix);

// Connects and waits for the first bytes of the body; the descriptor then
// reads like a pipe. -1 with *error set to one short reason (static text).
// Opening the same URL right after (classify, then open) gives the same
// connection back, so a live stream is not fetched twice.
intptr_t NetOpen(const char* url, FileSystemFacts* facts, const char** error);

// The newest ICY StreamTitle of the stream opened last, "" when none came.
// The text stays valid on the calling thread until its next call.
const char* NetStreamTitle();

// Why the last network stream ended before the server finished it, "" when
// it did not (static text).
const char* NetEndReason();

// Limits in milliseconds: for the connection, and for a server that sends
// nothing. Tests shorten them.
void NetSetTimeouts(int32_t connect_ms, int32_t stall_ms);

}  // namespace qvr::sys
