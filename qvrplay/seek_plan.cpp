// SPDX-License-Identifier: MIT
// The seek plan: a few frames before the one asked for, read from the file,
// so that the Layer III reservoir has filled when decoding reaches it.
#include "seek_plan.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "qvraudio.h"
#include "qvrsys.h"
#include "stream_open.h"
#include "system.h"

namespace qvrplay {
namespace {

// How far back a plan looks: the reservoir holds 511 bytes, some 20 frames
// at the lowest bit rates.
constexpr long long kMostFramesBack = 32;
// How far past a leading tag the first audio frame may stand (an Info frame).
constexpr long long kAudioStartSearch = 16 * 1024;
// Bytes from a frame's sync past the furthest word of a Xing/Info frame
// read here: a CRC, the largest side information, "Xing", flags and count.
constexpr long long kInfoTagEnd = 4 + 2 + 32 + 12;

struct FrameSide {
    int main_data_begin = -1;  // bytes back into earlier frames
    int main_data_bytes = 0;   // main data this frame brings
};

class FileFrames {
public:
    FileFrames(const StreamFacts& facts) : facts_(facts) {
        fd_ = FileOpenRead(LibraryName(facts.name));
        if (fd_ >= 0) FindAudioStart();
    }
    ~FileFrames() {
        if (fd_ >= 0) FileClose(fd_);
    }
    bool Ready() const { return start_ >= 0; }
    long long HeaderCount() const { return header_count_; }

    bool Side(long long frame, FrameSide& side) {
        const long long at = Offset(frame), next = Offset(frame + 1);
        // The header, a CRC perhaps, and the two bytes main_data_begin spans.
        uint8_t h[8];
        if (at < 0 || next <= at || !ReadAt(start_ + at, h, sizeof h) || !IsSync(h)) return false;
        const bool mpeg1 = (h[1] >> 3) & 1, crc = Protected(h), mono = (h[3] >> 6) == 3;
        const uint8_t* s = h + (crc ? 6 : 4);
        side.main_data_begin = mpeg1 ? (s[0] << 1 | s[1] >> 7) : s[0];
        const int side_bytes = mpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17);
        side.main_data_bytes = int(next - at) - 4 - (crc ? 2 : 0) - side_bytes;
        return side.main_data_bytes >= 0;
    }

private:
    static bool IsSync(const uint8_t* h) { return h[0] == 0xFF && (h[1] & 0xE0) == 0xE0; }
    static bool Protected(const uint8_t* h) { return !(h[1] & 1); }

    bool ReadAt(long long at, uint8_t* to, size_t n) const { return FileReadAt(fd_, to, n, at) == long(n); }

    long long Offset(long long frame) {
        if (frame >= facts_.frames) return frame == facts_.frames ? facts_.audio_bytes : -1;
        return (long long)AudioStreamCommand(QVRSYS_CMD_FRAME_OFFSET, intptr_t(frame));
    }

    // The file offset of the library's audio byte 0: past an ID3v2 tag, the
    // place where the first frames' syncs stand at the library's offsets.
    void FindAudioStart() {
        uint8_t id3[10];
        long long from = 0;
        if (ReadAt(0, id3, sizeof id3) && id3[0] == 'I' && id3[1] == 'D' && id3[2] == '3')
            from = 10 +
                   ((long long)(id3[6] & 0x7F) << 21 | (id3[7] & 0x7F) << 14 | (id3[8] & 0x7F) << 7 | (id3[9] & 0x7F)) +
                   (id3[5] & 0x10 ? 10 : 0);
        long long offsets[3];
        for (int i = 0; i < 3; ++i)
            if ((offsets[i] = Offset(i + 1)) <= 0) return;
        std::vector<uint8_t> area(size_t(kAudioStartSearch + offsets[2] + kInfoTagEnd));
        const long got = FileReadAt(fd_, area.data(), area.size(), from);
        for (long long p = 0; p + offsets[2] + kInfoTagEnd <= got; ++p) {
            const uint8_t* h = &area[size_t(p)];
            if (IsSync(h) && IsInfoFrame(h) && header_count_ < 0) header_count_ = XingCount(h);
            if (IsSync(h) && !IsInfoFrame(h) && SameKind(h, &area[size_t(p + offsets[0])]) &&
                SameKind(h, &area[size_t(p + offsets[1])]) && SameKind(h, &area[size_t(p + offsets[2])])) {
                start_ = from + p;
                return;
            }
        }
    }

    // Frames of one stream: the same version, layer and sampling rate.
    static bool SameKind(const uint8_t* a, const uint8_t* b) {
        return IsSync(b) && a[1] == b[1] && (a[2] & 0x0C) == (b[2] & 0x0C);
    }

    static const uint8_t* XingTag(const uint8_t* h) {
        const bool mpeg1 = (h[1] >> 3) & 1, mono = (h[3] >> 6) == 3;
        return h + 4 + (Protected(h) ? 2 : 0) + (mpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17));
    }

    // The frame count of a Xing/Info frame, -1 when it gives none.
    static long long XingCount(const uint8_t* h) {
        const uint8_t* tag = XingTag(h);
        if ((std::memcmp(tag, "Xing", 4) != 0 && std::memcmp(tag, "Info", 4) != 0) || !(tag[7] & 1)) return -1;
        return (long long)tag[8] << 24 | tag[9] << 16 | tag[10] << 8 | tag[11];
    }

    // A Xing/Info or VBRI frame, which the library does not count as audio.
    static bool IsInfoFrame(const uint8_t* h) {
        const uint8_t* tag = XingTag(h);
        return std::memcmp(tag, "Xing", 4) == 0 || std::memcmp(tag, "Info", 4) == 0 ||
               std::memcmp(h + 36, "VBRI", 4) == 0;
    }

    const StreamFacts& facts_;
    int fd_ = -1;
    long long start_ = -1;
    long long header_count_ = -1;
};

}  // namespace

long long HeaderFrameCount(const StreamFacts& facts) {
    if (facts.layer != 3 || !facts.frame_index) return -1;
    FileFrames file(facts);
    return file.Ready() ? file.HeaderCount() : -1;
}

SeekPlan PlanSeek(const StreamFacts& facts, long long frame) {
    SeekPlan plan{frame, frame};
    if (facts.layer != 3 || !facts.frame_index || frame <= 0 || frame >= facts.frames) return plan;
    FileFrames file(facts);
    if (!file.Ready()) return plan;
    // Frame by frame back from the target: the first start whose reservoir
    // has filled by the target frame.
    std::vector<FrameSide> sides;  // sides[i]: frame - i
    for (long long back = 0; back <= kMostFramesBack && frame - back >= 0; ++back) {
        FrameSide side;
        if (!file.Side(frame - back, side)) return plan;
        sides.push_back(side);
        // Decoding from frame - back: frames yield nothing until one whose
        // main data begins within what the frames before it brought.
        long long filled = 0;
        for (long long i = back; i >= 0; --i) {
            const FrameSide& s = sides[size_t(i)];
            if (s.main_data_begin <= filled) {
                plan.seek_frame = frame - back;
                plan.first_frame = frame - i;
                return plan;
            }
            filled += s.main_data_bytes;
        }
    }
    return plan;
}

}  // namespace qvrplay
