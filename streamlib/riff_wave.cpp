// SPDX-License-Identifier: MIT
// The chunk walk of a RIFF WAVE file to the data of an MPEG format chunk.
#include "riff_wave.h"

#include <memory>
#include <new>

#include "tag_text.h"

namespace qvr::sys {
namespace {

constexpr uint16_t kFormatMpeg = 0x0050;
constexpr uint16_t kFormatMpegLayer3 = 0x0055;
// Chunks before the data (fmt, fact, LIST, JUNK padding...) are few and
// small; a walk past this many is not a WAVE file worth following.
constexpr int kChunksMost = 64;
// The most of an INFO chunk read for its text.
constexpr uint32_t kInfoBytesMost = 64 * 1024;

uint32_t RiffLe32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

bool RiffId(const uint8_t* p, const char* id) {
    return p[0] == id[0] && p[1] == id[1] && p[2] == id[2] && p[3] == id[3];
}

}  // namespace

bool RiffMpegData(FileSource& f, RiffMpeg* r) {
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
        if (RiffId(chunk, "LIST") && size >= 4 && !r->info_at) {
            uint8_t type[4];
            if (FileReadAt(f, at + 8, type, 4) == 4 && RiffId(type, "INFO")) {
                r->info_at = at + 12;
                r->info_bytes = size - 4;
            }
        } else if (RiffId(chunk, "fmt ")) {
            if (got < 10 || size < 2) return false;
            const uint16_t tag = uint16_t(chunk[8] | chunk[9] << 8);
            if (tag != kFormatMpeg && tag != kFormatMpegLayer3) return false;
            mpeg = true;
        } else if (RiffId(chunk, "data")) {
            if (!mpeg) return false;
            r->start = at + 8;
            // Writers to a pipe leave 0 or all ones until they can rewind, which a pipe never lets them.
            const bool placeholder = size == 0 || size == 0xFFFFFFFFu;
            if (f.stream)
                r->end = placeholder ? kRiffEndUnknown : r->start + size;
            else
                r->end = placeholder || r->start + size > f.size ? f.size : r->start + size;
            return true;
        }
        at += 8 + uint64_t(size) + (size & 1);
        if (!f.stream && at >= f.size) return false;
    }
    return false;
}

void RiffInfoText(FileSource& f, const RiffMpeg& r, QvrsysFacts* facts) {
    if (!r.info_at || !r.info_bytes) return;
    const uint32_t want = r.info_bytes < kInfoBytesMost ? r.info_bytes : kInfoBytesMost;
    std::unique_ptr<uint8_t[]> body(new (std::nothrow) uint8_t[want]);
    if (!body) return;
    const size_t n = FileReadAt(f, r.info_at, body.get(), want);
    for (size_t at = 0; at + 8 <= n;) {
        const uint32_t size = RiffLe32(body.get() + at + 4);
        const size_t text = at + 8;
        const size_t bytes = size < n - text ? size : n - text;
        TagTextRiffInfo(body.get() + at, body.get() + text, bytes, facts);
        if (size >= n - text) break;
        at = text + size + (size & 1);
    }
}

}  // namespace qvr::sys
