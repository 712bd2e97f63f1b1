// SPDX-License-Identifier: MIT
// System-stream demux. Packet lengths come from the file, so each is
// clamped to the file, and a byte that is not a start code makes the demux
// look for the next one instead of trusting it.
#include "system_demux.h"

#include <cstring>

namespace qvr::sys {
namespace {

constexpr uint8_t kProgramEnd = 0xB9;
constexpr uint8_t kPackStart = 0xBA;
constexpr uint8_t kFirstAudioId = 0xC0, kLastAudioId = 0xDF;

bool DemuxIsAudioId(int id) { return id >= kFirstAudioId && id <= kLastAudioId; }

// One parsed unit: a pack header, a system header, a PES packet, an end code
// or the stretch of bytes up to the next start code.
struct DemuxUnit {
    uint64_t next = 0;  // where the following unit starts
    int id = -1;        // PES stream id, -1 for anything else
    uint64_t payload_start = 0, payload_end = 0;
};

// The next position at or after `from` holding 00 00 01 and a system or
// stream id (0xB9 and above), or the end of the file.
uint64_t DemuxFindStartCode(FileSource& f, uint64_t from) {
    uint64_t at = from;
    while (at + 4 <= f.size) {
        // What the buffer holds first: a refill for every broken start code
        // would read the file once per few bytes.
        const uint32_t held = FileHeldFrom(f, at);
        size_t got = 0;
        const uint8_t* c = FilePeek(f, at, held >= 4 ? held : kFileBufferBytes, &got);
        if (got < 4) break;
        // Each 0x01 that could be a code's third byte, found by memchr: a
        // broken stream is mostly bytes that start nothing.
        const uint8_t* end = c + got - 1;
        for (const uint8_t* one = c + 2; one < end;) {
            one = static_cast<const uint8_t*>(std::memchr(one, 1, size_t(end - one)));
            if (one == nullptr) break;
            if (one[-2] == 0 && one[-1] == 0 && one[1] >= kProgramEnd) return at + uint64_t(one - 2 - c);
            ++one;
        }
        at += got - 3;
    }
    return f.size;
}

// Where the payload of an audio PES packet starts, both PES header forms.
// `p` holds `n` bytes of the packet from its start code on; returns an
// offset into the packet, or 0 when the header does not parse.
size_t DemuxPesPayloadOffset(const uint8_t* p, size_t n) {
    size_t i = 6;
    if (i < n && (p[i] & 0xC0) == 0x80) {  // MPEG-2: flags, then a counted header
        if (i + 3 > n) return 0;
        return i + 3 + p[i + 2];
    }
    while (i < n && p[i] == 0xFF) ++i;           // MPEG-1 stuffing
    if (i < n && (p[i] & 0xC0) == 0x40) i += 2;  // STD buffer size
    if (i >= n) return 0;
    if ((p[i] & 0xF0) == 0x20) return i + 5;   // PTS
    if ((p[i] & 0xF0) == 0x30) return i + 10;  // PTS and DTS
    if (p[i] == 0x0F) return i + 1;
    return 0;
}

DemuxUnit DemuxParseAt(FileSource& f, uint64_t pos) {
    DemuxUnit u;
    size_t got = 0;
    const uint8_t* b = FilePeek(f, pos, 14, &got);
    if (got < 4) {
        u.next = f.size;
        return u;
    }
    if (b[0] != 0 || b[1] != 0 || b[2] != 1 || b[3] < kProgramEnd) {
        u.next = DemuxFindStartCode(f, pos + 1);
        return u;
    }
    const uint8_t code = b[3];
    if (code == kProgramEnd) {
        u.next = pos + 4;
        return u;
    }
    if (code == kPackStart) {
        if (got >= 14 && (b[4] & 0xC0) == 0x40)
            u.next = pos + 14 + (b[13] & 7);
        else if (got >= 12 && (b[4] & 0xF0) == 0x20)
            u.next = pos + 12;
        else
            u.next = DemuxFindStartCode(f, pos + 1);
        return u;
    }
    if (got < 6) {
        u.next = f.size;
        return u;
    }
    const uint32_t length = uint32_t(b[4]) << 8 | b[5];
    if (length == 0) {  // unbounded: only the next start code ends it
        u.next = DemuxFindStartCode(f, pos + 6);
        return u;
    }
    u.next = pos + 6 + length;
    if (!DemuxIsAudioId(code)) return u;
    // The header is at most 6 + 3 + 255 bytes; look no further than the packet.
    size_t want = 6 + length < 300 ? 6 + length : 300;
    const uint8_t* p = FilePeek(f, pos, want, &got);
    size_t offset = DemuxPesPayloadOffset(p, got);
    if (offset == 0 || offset >= 6 + length) return u;
    u.id = code;
    u.payload_start = pos + offset;
    u.payload_end = u.next < f.size ? u.next : f.size;
    if (u.payload_start >= u.payload_end) u.id = -1;
    return u;
}

}  // namespace

bool DemuxIsSystemStream(FileSource& f) {
    size_t got = 0;
    const uint8_t* b = FilePeek(f, 0, 5, &got);
    return got == 5 && b[0] == 0 && b[1] == 0 && b[2] == 1 && b[3] == kPackStart &&
           ((b[4] & 0xC0) == 0x40 || (b[4] & 0xF0) == 0x20);
}

int DemuxFindAudio(FileSource& f, uint64_t limit) {
    uint64_t pos = 0;
    while (pos < f.size && pos < limit) {
        DemuxUnit u = DemuxParseAt(f, pos);
        if (u.id >= 0) return u.id;
        pos = u.next;
    }
    return -1;
}

bool DemuxNextPayload(FileSource& f, DemuxState& s) {
    if (s.pos < s.payload_end) return true;
    while (s.pos < f.size) {
        DemuxUnit u = DemuxParseAt(f, s.pos);
        if (u.id >= 0 && u.id == s.stream_id) {
            s.pos = u.payload_start;
            s.payload_end = u.payload_end;
            return true;
        }
        s.pos = u.next < f.size ? u.next : f.size;
    }
    s.payload_end = s.pos;
    return false;
}

size_t DemuxRead(FileSource& f, DemuxState& s, uint8_t* dst, size_t n) {
    size_t done = 0;
    while (done < n && DemuxNextPayload(f, s)) {
        uint64_t left = s.payload_end - s.pos;
        size_t take = left < n - done ? static_cast<size_t>(left) : n - done;
        size_t got = FileReadAt(f, s.pos, dst + done, take);
        done += got;
        s.pos += got;
        if (got < take) {  // the file ended early or failed: nothing more to give
            s.pos = s.payload_end = f.size;
            break;
        }
    }
    return done;
}

uint64_t DemuxSkip(FileSource& f, DemuxState& s, uint64_t n) {
    uint64_t done = 0;
    while (done < n && DemuxNextPayload(f, s)) {
        uint64_t left = s.payload_end - s.pos;
        uint64_t take = left < n - done ? left : n - done;
        done += take;
        s.pos += take;
    }
    return done;
}

}  // namespace qvr::sys
