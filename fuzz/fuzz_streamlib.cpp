// SPDX-License-Identifier: MIT
// libFuzzer target: hostile files through the stream library's ordinals:
// classify, open, read to the end, seek and position commands, close.
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "fuzz_drive.h"

namespace {

std::string ScratchDir() {
    if (const char* t = std::getenv("TMPDIR"); t && *t) return t;
    return "/tmp";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string dir = ScratchDir();
    const qvrfuzz::StreamOutcome out = qvrfuzz::StreamLibInput(data, size, dir);
    if (out.over_read || out.endless) std::abort();
    return 0;
}
