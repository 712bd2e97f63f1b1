// SPDX-License-Identifier: MIT
// The byte-wise search for the frame synchronisation word, and learning the
// 16-bit word (sync, ID, layer and protection bit) from the first header.
// Until a word is learnt, the 11-bit sync of the MPEG-2.5 extension is taken
// too, but only where a whole valid header of that extension follows.
#include <algorithm>

#include "bitstream/bit_reader.h"
#include "bitstream/frame_header.h"

namespace qvr {

namespace {

// The bits a header a frame further on must share with the one found: sync
// word, ID, layer and sampling frequency (the protection bit may change).
constexpr uint32_t kSameStreamBits = 0xFFFE0C00u;

// A header found at the reading point after bytes were skipped is taken
// when it lies where the frame before it said, when the header a frame
// length further on belongs to the same stream, or when the data ends there.
// Otherwise it is a false sync inside other data (a junction with another
// stream, ancillary bytes) and decoding it would give noise.
bool SyncConfirmed(BitReader& r) {
    const int64_t offset = BitReaderStreamOffset(r);
    if (r.expect_valid && offset == r.expect_at) return true;
    const uint32_t header = BitReaderPeek(r, 32);
    const int32_t length = FrameLengthBytes(header);
    // Past the end of the frame before, the stream's frames are lost: a
    // header there is more likely a pattern inside other data.
    const bool chain_lost = r.expect_valid && offset > r.expect_at;
    if (length == 0) {
        // Free format and the reserved layer give no length to check: such
        // frames are taken as they stand (only free-format Layer I gives
        // sound), but not once the frames of a fixed-rate stream are lost,
        // which taking one would forget. A forbidden bit rate or a reserved
        // sampling frequency is never a real frame.
        return !chain_lost && ((header >> 12) & 15) != 15 && ((header >> 10) & 3) != 3;
    }
    const int32_t at = r.bit_position / 8 + length;
    // A frame the data ends inside is taken only while the chain holds.
    if (BitReaderAheadByte(r, at - 1) < 0) return !chain_lost;
    uint32_t next = 0;
    for (int i = 0; i < 4; ++i) {
        const int32_t byte = BitReaderAheadByte(r, at + i);
        if (byte < 0) return true;  // the data ends where the frame does
        next = next << 8 | uint32_t(byte);
    }
    // An MPEG-2.5 header, one sync bit short, wants a whole valid header after it.
    if (!((header >> 20) & 1) && !HeaderIsMpeg25(next)) return false;
    return (next & kSameStreamBits) == (header & kSameStreamBits) && ((next >> 12) & 15) != 15;
}

// Notes where the header at the reading point says the next one starts.
void SyncTake(BitReader& r) {
    const uint32_t header = BitReaderPeek(r, 32);
    const int32_t length = FrameLengthBytes(header);
    r.sync_mpeg25 = (header >> 20) & 1 ? 0 : 1;
    r.expect_valid = length > 0;
    r.expect_at = BitReaderStreamOffset(r) + length;
    // Only the 12 sync bits go: the header reader starts at the ID bit.
    BitReaderSkip(r, 12);
}

}  // namespace

int SyncSearch(BitReader& r, int32_t value, int32_t width) {
    if (!r.ring_filled) {
        BitReaderRefill(r);
        r.ring_filled = 1;
    }
    // To the next byte boundary, except that a position in the last byte of
    // the word steps back to bit 24: the search looks again at bits already
    // consumed, as intended, rather than skip a header starting there.
    if (r.bit_position & 7) {
        r.bit_position &= ~7;
        if (r.bit_position != 24) r.bit_position += 8;
    }
    const int bits = std::clamp(width, 1, 32);
    // A learnt word fixes ID and layer but not the protection bit: streams
    // that start or stop sending CRC words part way through stay whole.
    const uint32_t mask = bits == 16 ? 0xFFFEu : 0xFFFFFFFFu;
    const uint32_t wanted = uint32_t(value) & mask;
    // The default 12-bit word also stands for the MPEG-2.5 sync word.
    const bool mpeg25_too = bits == 12 && wanted == 0xFFF;
    const auto matches = [&] {
        return (BitReaderPeek(r, bits) & mask) == wanted || (mpeg25_too && HeaderIsMpeg25(BitReaderPeek(r, 32)));
    };
    if (matches()) {
        SyncTake(r);
        return 1;
    }
    if (r.window_reload) BitReaderReloadWindow(r);
    // The first place looked at after a reload has skipped nothing.
    bool skipped = false;
    for (;;) {
        if (matches() && (!skipped || SyncConfirmed(r))) break;
        BitReaderConsume(r, 8);
        skipped = true;
        if (r.EndOfStream) return 0;
    }
    SyncTake(r);
    return 1;
}

int32_t PeekSyncWord16(const BitReader& r) {
    // The sync word began in the previous word, which the window no longer holds.
    if (r.bit_position < 12) return -1;
    const uint64_t pair = (uint64_t(r.current_word) << 32) | r.next_word;
    return int32_t(uint32_t((pair << (r.bit_position - 12)) >> 48));
}

void LearnSyncWord(BitReader& r) {
    if (r.SyncWord != 0xFFF) return;
    const int32_t v = PeekSyncWord16(r);
    if (v == -1) {
        r.SyncWidth = 12;
        return;
    }
    r.SyncWord = v;
    r.SyncWidth = 16;
}

}  // namespace qvr
