// SPDX-License-Identifier: MIT
// RIFF WAVE files that carry MPEG audio (format tags 0x50 and 0x55): where
// their data chunk lies, so it is delivered as the plain stream it holds.
#pragma once

#include <cstdint>

#include "file_source.h"
#include "qvrsys.h"

namespace qvr::sys {

constexpr uint64_t kRiffEndUnknown = ~uint64_t(0);

struct RiffMpeg {
    uint64_t start = 0, end = 0;  // the data chunk
    uint64_t info_at = 0;         // the subchunks of a LIST INFO chunk before it (0 none)
    uint32_t info_bytes = 0;
};

// True when f starts a RIFF WAVE file whose format chunk says MPEG audio
// and a data chunk follows it: r->start is its first byte, r->end the byte
// after it (kRiffEndUnknown where the size is a streaming placeholder on a
// pipe). A size past the end of a file ends with the file.
bool RiffMpegData(FileSource& f, RiffMpeg* r);

// The text of the LIST INFO chunk (title, artist, album, date, track,
// genre, comment) into the fields of *facts still empty. Reads forward
// from the chunk, so a pipe gives it before its data.
void RiffInfoText(FileSource& f, const RiffMpeg& r, QvrsysFacts* facts);

}  // namespace qvr::sys
