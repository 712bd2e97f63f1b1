// SPDX-License-Identifier: MIT
// Internet streams where the build has no HTTP client (the Windows build, or
// one without libcurl): URLs are refused with a reason that says so.
#include "net_source.h"

namespace qvr::sys {

intptr_t NetOpen(const char*, FileSystemFacts*, const char** error) {
    *error = "URLs are not supported in this build: it has no HTTP client";
    return -1;
}

const char* NetStreamTitle() { return ""; }
const char* NetEndReason() { return ""; }
void NetSetTimeouts(int32_t, int32_t) {}

}  // namespace qvr::sys
