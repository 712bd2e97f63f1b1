// SPDX-License-Identifier: MIT
// Tags: every size field is checked against the bytes that are really there.
#include "tag_scan.h"

#include <cstring>

#include "tag_text.h"

namespace qvr::sys {
namespace {

constexpr size_t kId3HeaderBytes = 10;
constexpr size_t kId3v1Bytes = 128;
constexpr size_t kApeFooterBytes = 32;
constexpr uint32_t kApeHasHeader = 0x80000000u;

uint32_t TagLittle32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// An ID3v2 header or footer ("ID3" or "3DI"): total tag bytes including
// header and footer, or 0 when the ten bytes are not a valid one.
uint64_t TagId3v2Bytes(const uint8_t* p, const char* magic) {
    if (std::memcmp(p, magic, 3) != 0) return 0;
    if (p[3] < 2 || p[3] > 4 || p[4] == 0xFF) return 0;
    // Sizes are sync-safe: a byte with its top bit set is not a size at all.
    if ((p[6] | p[7] | p[8] | p[9]) & 0x80) return 0;
    uint64_t size = uint64_t(p[6]) << 21 | uint64_t(p[7]) << 14 | uint64_t(p[8]) << 7 | p[9];
    bool footer = p[3] == 4 && (p[5] & 0x10);
    return kId3HeaderBytes + size + (footer ? kId3HeaderBytes : 0);
}

// The decimal size field of a Lyrics3v2 tag, or -1.
long TagDecimal6(const uint8_t* p) {
    long v = 0;
    for (int i = 0; i < 6; ++i) {
        if (p[i] < '0' || p[i] > '9') return -1;
        v = v * 10 + (p[i] - '0');
    }
    return v;
}

}  // namespace

uint64_t TagSkipLeading(FileSource& f, QvrsysFacts* text) {
    uint64_t at = 0;
    while (at + kId3HeaderBytes <= f.size) {
        uint8_t h[kId3HeaderBytes];
        if (FileReadAt(f, at, h, sizeof h) != sizeof h) break;
        uint64_t bytes = TagId3v2Bytes(h, "ID3");
        if (bytes == 0) break;
        // A tag that claims more than the file holds covers the rest of it.
        if (bytes >= f.size - at) return f.size;
        if (text) TagTextId3v2(f, at, bytes, text);
        at += bytes;
    }
    return at;
}

uint64_t TagFindTrailing(FileSource& f, uint64_t floor) {
    uint64_t end = f.size;
    for (;;) {
        if (end <= floor) return floor;
        uint64_t room = end - floor;
        if (room >= kId3v1Bytes) {
            uint8_t t[3];
            if (FileReadAt(f, end - kId3v1Bytes, t, 3) == 3 && std::memcmp(t, "TAG", 3) == 0) {
                end -= kId3v1Bytes;
                continue;
            }
        }
        if (room >= kApeFooterBytes) {
            uint8_t a[kApeFooterBytes];
            if (FileReadAt(f, end - kApeFooterBytes, a, sizeof a) == sizeof a && std::memcmp(a, "APETAGEX", 8) == 0) {
                // The size counts the items and the footer; the header comes on top.
                uint64_t bytes = TagLittle32(a + 12);
                if (TagLittle32(a + 20) & kApeHasHeader) bytes += kApeFooterBytes;
                if (bytes >= kApeFooterBytes && bytes <= room) {
                    end -= bytes;
                    continue;
                }
            }
        }
        if (room >= 15) {
            uint8_t l[15];
            if (FileReadAt(f, end - 15, l, sizeof l) == sizeof l && std::memcmp(l + 6, "LYRICS200", 9) == 0) {
                long size = TagDecimal6(l);
                if (size >= 0 && uint64_t(size) + 15 <= room) {
                    end -= uint64_t(size) + 15;
                    continue;
                }
            }
        }
        if (room >= 2 * kId3HeaderBytes) {
            uint8_t d[kId3HeaderBytes];
            if (FileReadAt(f, end - kId3HeaderBytes, d, sizeof d) == sizeof d) {
                // An appended tag announces itself by its footer, which counts header and footer.
                uint64_t bytes = TagId3v2Bytes(d, "3DI");
                if (bytes != 0 && (d[5] & 0x10) && bytes <= room) {
                    end -= bytes;
                    continue;
                }
            }
        }
        return end;
    }
}

}  // namespace qvr::sys
