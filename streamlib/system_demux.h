// SPDX-License-Identifier: MIT
// System-stream demux: the packs and PES packets of MPEG-1 system streams
// and MPEG-2 program streams, reduced to the payload of one audio stream.
#pragma once

#include <cstddef>
#include <cstdint>

#include "file_source.h"

namespace qvr::sys {

// Where the demux stands in the file. A plain value: a copy taken at a
// packet boundary is a position to come back to.
struct DemuxState {
    uint64_t pos = 0;          // next file byte to deliver or to parse
    uint64_t payload_end = 0;  // end of the audio payload pos is in (pos == it: between packets)
    int stream_id = -1;        // the audio stream delivered, 0xC0..0xDF
};

// True when the file starts with a pack header.
bool DemuxIsSystemStream(FileSource& f);

// The id of the first MPEG audio stream whose packets start in the first
// `limit` bytes, or -1.
int DemuxFindAudio(FileSource& f, uint64_t limit);

// Copies up to n bytes of the audio stream; fewer only at its end.
size_t DemuxRead(FileSource& f, DemuxState& s, uint8_t* dst, size_t n);
// Passes over up to n bytes of the audio stream; returns how many.
uint64_t DemuxSkip(FileSource& f, DemuxState& s, uint64_t n);
// Moves to the next audio payload when between packets; false at the end.
bool DemuxNextPayload(FileSource& f, DemuxState& s);

}  // namespace qvr::sys
