// SPDX-License-Identifier: MIT
// The chunk walk of a RIFF WAVE file to the data of an MPEG format chunk.
#include "riff_wave.h"

namespace qvr::sys {
namespace {

constexpr uint16_t kFormatMpeg = 0x0050;
constexpr uint16_t kFormatMpegLayer3 = 0x0055;
// Chunks before the data (fmt, fact, LIST, JUNK padding...) are few and
// small; a walk past this many is not a WAVE file worth following.
constexpr int kChunksMost = 64;

uint32_t RiffLe32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

bool RiffId(const uint8_t* p, const char* id) {
    return p[0] == id[0] && p[1] == id[1] && p[2] == id[2] && p[3] == id[3];
}

}  // namespace

bool RiffMpegData(FileSource& f, uint64_t* start, uint64_t* end) {
    uint8_t head[12];
    if (FileReadAt(f, 0, head, sizeof head) != sizeof head || !RiffId(head, "RIFF") || !RiffId(head + 8, "WAVE"))
        return false;
    bool mpeg = false;
    uint64_t at = sizeof head;
    for (int i = 0; i < kChunksMost; ++i) {
        uint8_t chunk[10];
        const size_t got = FileReadAt(f, at, chunk, sizeof chunk);
        if (got < 8) return false;
        const uint32_t size = RiffLe32(chunk + 4);
        if (RiffId(chunk, "fmt ")) {
            if (got < 10 || size < 2) return false;
            const uint16_t tag = uint16_t(chunk[8] | chunk[9] << 8);
            if (tag != kFormatMpeg && tag != kFormatMpegLayer3) return false;
            mpeg = true;
        } else if (RiffId(chunk, "data")) {
            if (!mpeg) return false;
            *start = at + 8;
            // Writers to a pipe leave 0 or all ones until they can rewind, which a pipe never lets them.
            const bool placeholder = size == 0 || size == 0xFFFFFFFFu;
            if (f.stream)
                *end = placeholder ? kRiffEndUnknown : *start + size;
            else
                *end = placeholder || *start + size > f.size ? f.size : *start + size;
            return true;
        }
        at += 8 + uint64_t(size) + (size & 1);
        if (!f.stream && at >= f.size) return false;
    }
    return false;
}

}  // namespace qvr::sys
