// SPDX-License-Identifier: MIT
// Frame header sniffing: is there MPEG audio here, and where do its frames
// start? Only what finding frames needs; the decoder reads headers itself.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qvr::sys {

struct SniffHeader {
    int ID = 0;           // 1 MPEG-1, 0 MPEG-2 low sampling frequencies (and MPEG-2.5)
    bool mpeg25 = false;  // 11-bit sync: the MPEG-2.5 extension, Layer III at 8 to 12 kHz
    int layer = 0;        // 1..3
    int protection_bit = 1;
    int bitrate_index = 0;
    int sampling_frequency = 0;
    int padding_bit = 0;
    int mode = 0;
    uint32_t frame_bytes = 0;  // 0 for free format
};

// What a header says of the decoded audio.
uint32_t SniffSampleRate(const SniffHeader& h);       // Hz
uint32_t SniffSamplesPerFrame(const SniffHeader& h);  // per channel
inline int SniffChannels(const SniffHeader& h) { return h.mode == 3 ? 1 : 2; }
// Same version, layer and sampling frequency: frames of one stream.
bool SniffSameStream(const SniffHeader& a, const SniffHeader& b);

// Decodes four bytes; false unless they make a header the decoder can play
// (12-bit synchronisation word, or the 11-bit one of MPEG-2.5 Layer III at a
// fixed bit rate; no reserved field values).
bool SniffParseHeader(const uint8_t* p, SniffHeader* h);

// True when a Xing, Info or VBRI metadata frame starts at p (n bytes there).
bool SniffIsMetadataFrame(const uint8_t* p, size_t n, const SniffHeader& h);

// Where "Xing" or "Info" starts in the Layer III frame at p (n bytes held),
// or 0. It follows the side information; in a CRC-protected frame LAME
// writes it where the side information would start without the CRC, others
// after the CRC: both places are looked at.
size_t SniffXingOffset(const uint8_t* p, size_t n, const SniffHeader& h);

// Largest free-format frame looked for: Layer III at 640 kbit/s and 32 kHz is 2880 bytes.
constexpr size_t kFreeFormatMaxBytes = 4096;

// The next header of a free-format stream after the one at data[at]: same
// fixed fields, bitrate_index 0, within kFreeFormatMaxBytes. Returns its
// offset, or -1.
long SniffFreeFormatNext(const uint8_t* data, size_t n, size_t at, const SniffHeader& h);

// Looks for the first plausible frame in data[0, n): a valid header followed
// by another of the same stream where the first ends, or ending exactly at
// the end of the data when at_end is set. Candidates start before `limit`.
// Returns the offset, or -1.
long SniffFirstFrame(const uint8_t* data, size_t n, size_t limit, bool at_end);

// The search window: 64 KiB of candidates plus room for the frame after.
constexpr size_t kSniffLimit = 64 * 1024;
constexpr size_t kSniffWindow = kSniffLimit + 8 * 1024;
// The most SniffFirstFrame reads past a candidate: a free-format frame and
// the header after it.
constexpr size_t kSniffLookAhead = kFreeFormatMaxBytes + 4;
// The window of a first, short look.
constexpr size_t kSniffShortWindow = 16 * 1024;
static_assert(kSniffLookAhead < kSniffShortWindow);

}  // namespace qvr::sys
