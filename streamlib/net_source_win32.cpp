// SPDX-License-Identifier: MIT
// Internet streams on Windows: URLs are refused with a reason that says so.
#include "net_source.h"

namespace qvr::sys {

intptr_t NetOpen(const char*, FileSystemFacts*, const char** error) {
    *error = "URLs are not supported on Windows";
    return -1;
}

const char* NetStreamTitle() { return ""; }
const char* NetEndReason() { return ""; }
void NetSetTimeouts(int32_t, int32_t) {}

}  // namespace qvr::sys
