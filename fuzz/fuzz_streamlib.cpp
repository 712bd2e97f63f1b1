// SPDX-License-Identifier: MIT
// libFuzzer target: hostile files through the stream library's ordinals:
// classify, open, facts, read to the end, seeks, frame starts and position
// commands, close; as a file or through a pipe. fuzz_drive.h lists the checks.
#include <unistd.h>

#include <cstdio>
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
    if (out.broken) std::fprintf(stderr, "stream library: %s\n", out.broken);
    if (out.over_read || out.endless || out.broken) std::abort();
    return 0;
}
