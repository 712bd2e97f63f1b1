// SPDX-License-Identifier: MIT
// Tag text: title, artist, album, year, track, genre and comment of ID3v2
// (2.2 to 2.4) and ID3v1 tags, as UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>

#include "file_source.h"
#include "qvrsys.h"

namespace qvr::sys {

// Reads the ID3v2 tag at `at`, `bytes` long with its header (as the tag
// scan measured it), into the fields of *facts still empty. Reads forward
// only, so it also serves a pipe. A frame that runs past its tag ends the
// reading; text is cut at a character boundary to fit its field.
void TagTextId3v2(FileSource& f, uint64_t at, uint64_t bytes, QvrsysFacts* facts);

// Where the NUL-terminated string at p ends in ID3v2 text encoding enc (0
// Latin-1, 1 UTF-16 with BOM, 2 UTF-16BE, 3 UTF-8): the offset past its
// terminator, or n when it has none.
size_t TagStringEnd(int enc, const uint8_t* p, size_t n);

// The 128 bytes of an ID3v1 (or 1.1) tag, into the fields still empty.
void TagTextId3v1(const uint8_t* tag, QvrsysFacts* facts);

// One subchunk of a RIFF INFO list (INAM, IART, IPRD, ICRD, IPRT/ITRK,
// IGNR, ICMT): its four-byte id and its text, UTF-8 where it is valid
// UTF-8 and Latin-1 otherwise, into the field it names if that is empty.
void TagTextRiffInfo(const uint8_t* id, const uint8_t* text, size_t n, QvrsysFacts* facts);

}  // namespace qvr::sys
