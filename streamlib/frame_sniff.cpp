// SPDX-License-Identifier: MIT
// Frame header sniffing over a window of bytes.
#include "frame_sniff.h"

#include <cstring>
#include <initializer_list>

namespace qvr::sys {
namespace {

// Bit rates in kbit/s by bitrate_index (ISO/IEC 11172-3 2.4.2.3, 13818-3 2.4.2.3).
constexpr uint16_t kBitRateMpeg1[3][15] = {
    {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},
};
// Serves every header with ID 0, MPEG-2.5 included. Rows are layer - 1. Column 0 is free format
// and is never looked up; there is no column 15, so that index has to be refused before a lookup.
constexpr uint16_t kBitRateMpeg2[3][15] = {
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
};
// Sampling frequencies in Hz by sampling_frequency: ID 0, ID 1, MPEG-2.5.
constexpr uint32_t kSampleRate[3][3] = {{22050, 24000, 16000}, {44100, 48000, 32000}, {11025, 12000, 8000}};

// mpeg25 is tested first because such headers also have ID 0 and would otherwise take the MPEG-2
// row.
int SniffRateRow(const SniffHeader& h) { return h.mpeg25 ? 2 : h.ID & 1; }

}  // namespace

// Needs n >= 4, as n - 4 is unsigned. The result counts from data, not from `at`, so the frame
// length is the result minus `at`.
long SniffFreeFormatNext(const uint8_t* data, size_t n, size_t at, const SniffHeader& h) {
    size_t end = at + kFreeFormatMaxBytes;
    if (end > n - 4) end = n - 4;
    for (size_t q = at + 4 + 17; q <= end; ++q) {
        if (data[q] != 0xFF || data[q + 1] != data[at + 1]) continue;
        // The mask leaves out the padding and private bits, which may change from frame to frame.
        if ((data[q + 2] & 0xFC) != (data[at + 2] & 0xFC)) continue;
        SniffHeader next;
        if (SniffParseHeader(data + q, &next) && next.bitrate_index == 0 && SniffSameStream(h, next))
            return static_cast<long>(q);
    }
    return -1;
}

// Bit rate, padding and mode are left out, so frames of a variable bit rate stream still match.
bool SniffSameStream(const SniffHeader& a, const SniffHeader& b) {
    return a.ID == b.ID && a.mpeg25 == b.mpeg25 && a.layer == b.layer && a.sampling_frequency == b.sampling_frequency;
}

uint32_t SniffSampleRate(const SniffHeader& h) { return kSampleRate[SniffRateRow(h)][h.sampling_frequency % 3]; }

uint32_t SniffSamplesPerFrame(const SniffHeader& h) {
    if (h.layer == 1) return 384;
    return h.layer == 3 && h.ID == 0 ? 576 : 1152;
}

bool SniffParseHeader(const uint8_t* p, SniffHeader* h) {
    if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0) return false;
    SniffHeader r;
    r.ID = (p[1] >> 3) & 1;
    // The twelfth sync bit clear: MPEG-2.5 (ID 0), Layer III only and never
    // free format, or the reserved version (ID 1).
    r.mpeg25 = (p[1] & 0x10) == 0;
    if (r.mpeg25 && (r.ID || ((p[1] >> 1) & 3) != 1 || (p[2] >> 4) == 0)) return false;
    int layer_bits = (p[1] >> 1) & 3;
    if (layer_bits == 0) return false;
    // The field counts backwards: 3 is Layer I, 1 is Layer III.
    r.layer = 4 - layer_bits;
    r.protection_bit = p[1] & 1;
    r.bitrate_index = p[2] >> 4;
    r.sampling_frequency = (p[2] >> 2) & 3;
    r.padding_bit = (p[2] >> 1) & 1;
    r.mode = p[3] >> 6;
    // Must come before the table lookups below: index 15 and frequency 3 lie outside the tables.
    if (r.bitrate_index == 15 || r.sampling_frequency == 3 || (p[3] & 3) == 2) return false;
    if (r.bitrate_index != 0) {
        uint32_t kbps =
            r.ID ? kBitRateMpeg1[r.layer - 1][r.bitrate_index] : kBitRateMpeg2[r.layer - 1][r.bitrate_index];
        uint32_t fs = kSampleRate[SniffRateRow(r)][r.sampling_frequency];
        if (r.layer == 1)
            r.frame_bytes = (12000 * kbps / fs + r.padding_bit) * 4;
        else if (r.layer == 3 && r.ID == 0)
            r.frame_bytes = 72000 * kbps / fs + r.padding_bit;
        else
            r.frame_bytes = 144000 * kbps / fs + r.padding_bit;
    }
    *h = r;
    return true;
}

// 0 can mean "none" because the smallest offset tried is 4 + 9 = 13.
size_t SniffXingOffset(const uint8_t* p, size_t n, const SniffHeader& h) {
    if (h.layer != 3) return 0;
    if (h.frame_bytes && n > h.frame_bytes) n = h.frame_bytes;
    const size_t side_info = h.ID ? (h.mode == 3 ? 17 : 32) : (h.mode == 3 ? 9 : 17);
    // A clear protection_bit means a CRC is present. For MPEG-1 stereo this tries 36, then 38;
    // without a CRC both passes try 36.
    for (size_t crc : {size_t(0), size_t(h.protection_bit ? 0 : 2)}) {
        const size_t at = 4 + crc + side_info;
        if (at + 4 <= n && (std::memcmp(p + at, "Xing", 4) == 0 || std::memcmp(p + at, "Info", 4) == 0)) return at;
    }
    return 0;
}

bool SniffIsMetadataFrame(const uint8_t* p, size_t n, const SniffHeader& h) {
    if (h.layer != 3) return false;
    if (SniffXingOffset(p, n, h)) return true;
    if (h.frame_bytes && n > h.frame_bytes) n = h.frame_bytes;
    // Unlike Xing, VBRI is looked for at one fixed offset, whatever the mode or CRC.
    return n >= 40 && std::memcmp(p + 36, "VBRI", 4) == 0;
}

long SniffFirstFrame(const uint8_t* data, size_t n, size_t limit, bool at_end) {
    if (n < 4) return -1;
    // Keeps the four header bytes of the last candidate, at n - 4, inside the data.
    if (limit > n - 3) limit = n - 3;
    for (size_t p = 0; p < limit; ++p) {
        if (data[p] != 0xFF) {
            const void* next = std::memchr(data + p, 0xFF, limit - p);
            if (!next) break;
            p = static_cast<size_t>(static_cast<const uint8_t*>(next) - data);
        }
        SniffHeader h;
        if (!SniffParseHeader(data + p, &h)) continue;
        if (h.frame_bytes == 0) {
            if (SniffFreeFormatNext(data, n, p, h) >= 0) return static_cast<long>(p);
            continue;
        }
        // A 417-byte frame at 0 needs n >= 421 to be confirmed by its successor, or n == 417 with
        // at_end; otherwise the search moves on to the next byte.
        size_t q = p + h.frame_bytes;
        if (q + 4 <= n) {
            SniffHeader next;
            if (SniffParseHeader(data + q, &next) && SniffSameStream(h, next)) return static_cast<long>(p);
        } else if (at_end && q == n) {
            return static_cast<long>(p);
        }
    }
    return -1;
}

}  // namespace qvr::sys
