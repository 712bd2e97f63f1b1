// The byte-wise search for the frame synchronisation word, and learning the
// 16-bit word (sync, ID, layer and protection bit) from the first header.
#include <algorithm>

#include "bitstream/bit_reader.h"

namespace qvr {

int SyncSearch(int32_t value, int32_t width) {
    BitReader& r = BitReaderRecord;
    if (!r.ring_filled) {
        BitReaderRefill();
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
    if ((BitReaderPeek(bits) & mask) == wanted) {
        BitReaderSkip(12);
        return 1;
    }
    if (r.window_reload) BitReaderReloadWindow(r);
    while ((BitReaderPeek(bits) & mask) != wanted) {
        BitReaderConsume(r, 8);
        if (r.EndOfStream) return 0;
    }
    // Only the 12 sync bits go: the header reader starts at the ID bit.
    BitReaderSkip(12);
    return 1;
}

int32_t PeekSyncWord16() {
    const BitReader& r = BitReaderRecord;
    // The sync word began in the previous word, which the window no longer holds.
    if (r.bit_position < 12) return -1;
    const uint64_t pair = (uint64_t(r.current_word) << 32) | r.next_word;
    return int32_t(uint32_t((pair << (r.bit_position - 12)) >> 48));
}

void LearnSyncWord() {
    BitReader& r = BitReaderRecord;
    if (r.SyncWord != 0xFFF) return;
    const int32_t v = PeekSyncWord16();
    if (v == -1) {
        r.SyncWidth = 12;
        return;
    }
    r.SyncWord = v;
    r.SyncWidth = 16;
}

}  // namespace qvr
