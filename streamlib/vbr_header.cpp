// SPDX-License-Identifier: MIT
// The metadata frame: every field is read within the frame's own bytes.
#include "vbr_header.h"

#include <cstring>

#include "qvrsys.h"

namespace qvr::sys {
namespace {

constexpr uint32_t kXingFrames = 0x1, kXingBytes = 0x2, kXingToc = 0x4, kXingQuality = 0x8;
constexpr size_t kXingTocBytes = 100;
// The LAME extension: 36 bytes after the Xing fields, the last two a
// checksum of every frame byte before them.
constexpr size_t kLameBytes = 36, kLameCrcAt = 34;
constexpr size_t kVbriAt = 36, kVbriFixedBytes = 26;

uint32_t VbrBig32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
uint32_t VbrBig16(const uint8_t* p) { return uint32_t(p[0]) << 8 | p[1]; }

// CRC-16 with the polynomial 0x8005, bits taken least significant first.
uint16_t VbrCrc16(const uint8_t* p, size_t n) {
    uint16_t crc = 0;
    for (size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        for (int b = 0; b < 8; ++b) crc = (crc & 1) ? uint16_t((crc >> 1) ^ 0xA001) : uint16_t(crc >> 1);
    }
    return crc;
}

bool VbrParseLame(const uint8_t* frame, size_t n, size_t at, VbrHeader* out) {
    if (at + kLameBytes > n) return false;
    const uint8_t* l = frame + at;
    if (VbrCrc16(frame, at + kLameCrcAt) != VbrBig16(l + kLameCrcAt)) return false;
    out->encoder_delay = int32_t(l[21]) << 4 | l[22] >> 4;
    out->encoder_padding = int32_t(l[22] & 0x0F) << 8 | l[23];
    out->replay_gain = ReplayGainFromLame(l);
    return true;
}

bool VbrParseXing(const uint8_t* p, size_t n, size_t at, VbrHeader* out) {
    out->vbr = std::memcmp(p + at, "Xing", 4) == 0;
    at += 4;
    if (at + 4 > n) return false;
    const uint32_t flags = VbrBig32(p + at);
    at += 4;
    if (flags & kXingFrames) {
        if (at + 4 > n) return false;
        uint32_t v = VbrBig32(p + at);
        if (v) out->frames = v;
        at += 4;
    }
    if (flags & kXingBytes) {
        if (at + 4 > n) return false;
        uint32_t v = VbrBig32(p + at);
        if (v) out->bytes = v;
        at += 4;
    }
    if (flags & kXingToc) {
        if (at + kXingTocBytes > n) return false;
        for (size_t i = 1; i < kXingTocBytes; ++i)
            if (p[at + i] < p[at + i - 1]) return false;
        at += kXingTocBytes;
    }
    if (flags & kXingQuality) at += 4;
    out->source = QVRSYS_FRAMES_XING;
    VbrParseLame(p, n, at, out);
    return true;
}

bool VbrParseVbri(const uint8_t* p, size_t n, VbrHeader* out) {
    const size_t at = kVbriAt + 4;
    if (at + kVbriFixedBytes - 4 > n) return false;
    const uint8_t* v = p + at;  // version 2, delay 2, quality 2, bytes 4, frames 4, table fields 8
    const uint32_t bytes = VbrBig32(v + 6), frames = VbrBig32(v + 10);
    const uint32_t entries = VbrBig16(v + 14), entry_bytes = VbrBig16(v + 18);
    if (entry_bytes < 1 || entry_bytes > 4) return false;
    const size_t table = at + kVbriFixedBytes - 4;
    if (table + size_t(entries) * entry_bytes > n) return false;
    // The table holds the bytes of each stretch of frames: together no more than the stream.
    uint64_t sum = 0;
    for (size_t i = 0; i < entries; ++i) {
        uint32_t e = 0;
        for (size_t k = 0; k < entry_bytes; ++k) e = e << 8 | p[table + i * entry_bytes + k];
        sum += e;
    }
    if (bytes && sum * VbrBig16(v + 16) > 2 * uint64_t(bytes)) return false;
    out->source = QVRSYS_FRAMES_VBRI;
    out->vbr = true;
    if (bytes) out->bytes = bytes;
    if (frames) out->frames = frames;
    return true;
}

}  // namespace

bool VbrParse(const uint8_t* p, size_t n, const SniffHeader& h, VbrHeader* out) {
    *out = VbrHeader{};
    if (h.layer != 3 || h.frame_bytes == 0) return false;
    if (n > h.frame_bytes) n = h.frame_bytes;
    const size_t at = SniffXingOffset(p, n, h);
    bool ok = false;
    if (at)
        ok = VbrParseXing(p, n, at, out);
    else if (kVbriAt + 4 <= n && std::memcmp(p + kVbriAt, "VBRI", 4) == 0)
        ok = VbrParseVbri(p, n, out);
    if (!ok) *out = VbrHeader{};
    return ok;
}

}  // namespace qvr::sys
