// SPDX-License-Identifier: MIT
// RIFF WAVE files that carry MPEG audio (format tags 0x50 and 0x55): where
// their data chunk lies, so it is delivered as the plain stream it holds.
#pragma once

#include <cstdint>

#include "file_source.h"

namespace qvr::sys {

constexpr uint64_t kRiffEndUnknown = ~uint64_t(0);

// True when f starts a RIFF WAVE file whose format chunk says MPEG audio
// and a data chunk follows it: *start is its first byte, *end the byte
// after it (kRiffEndUnknown where the size is a streaming placeholder on a
// pipe). A size past the end of a file ends with the file.
bool RiffMpegData(FileSource& f, uint64_t* start, uint64_t* end);

}  // namespace qvr::sys
