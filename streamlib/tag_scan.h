// SPDX-License-Identifier: MIT
// Tags: where the audio of a plain MPEG audio file lies between its leading
// ID3v2 tags and its trailing ID3v1, APEv2, Lyrics3 and appended ID3v2 tags.
#pragma once

#include <cstdint>

#include "file_source.h"
#include "qvrsys.h"

namespace qvr::sys {

// Offset just past the leading ID3v2 tags (several may be stacked), never
// beyond the end of the file. A header whose fields are not valid ID3v2 is
// not a tag. With `text`, the text of each tag that fits in the file is
// read into it on the way.
uint64_t TagSkipLeading(FileSource& f, QvrsysFacts* text = nullptr);

// Offset where the trailing tags begin, searched back from the end of the
// file but never below `floor`.
uint64_t TagFindTrailing(FileSource& f, uint64_t floor);

}  // namespace qvr::sys
