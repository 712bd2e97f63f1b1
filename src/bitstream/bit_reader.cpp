// SPDX-License-Identifier: MIT
// The input ring and the word steps of the reader: refills from the stream
// library, the wrap into each new block, and the end of the data.
#include "bitstream/bit_reader.h"

#include <algorithm>
#include <cstring>

namespace qvr {

namespace {

constexpr int32_t kRingBytes = 4 * BitReader::kRingWords;

// Reads up to 2048 bytes into the ring from index 0 and returns the words
// that hold stream data. A short delivery is not the end: the library is
// asked again until the ring is full or it delivers nothing, so a library
// that hands out small or odd-sized blocks gives the same bits as one that
// fills every request. The last word of the stream, when partial, is padded
// with zeros and counted, so no byte at the end is lost; the words after it
// are not counted, so stale words of the block before are never read.
int32_t BitReaderFill(BitReader& r) {
    uint8_t* ring = reinterpret_cast<uint8_t*>(r.InputRing);
    int32_t filled = std::clamp(r.carry_count, 0, int32_t(sizeof r.carry));
    std::memcpy(ring, r.carry, size_t(filled));
    r.carry_count = 0;
    // What a look ahead read comes next, before anything new.
    const int32_t ahead = std::clamp(r.ahead_count, 0, std::min(kRingBytes - filled, int32_t(BitReader::kAheadBytes)));
    std::memcpy(ring + filled, r.ahead, size_t(ahead));
    std::memmove(r.ahead, r.ahead + ahead, size_t(r.ahead_count - ahead));
    r.ahead_count -= ahead;
    filled += ahead;
    while (filled < kRingBytes) {
        const int32_t room = kRingBytes - filled;
        int32_t got = 0;
        if (room >= 4) {
            const int32_t words = room / 4;
            StreamRead(r, ring + filled, words, &got);
            got = std::clamp(got, 0, 4 * words);
        } else {
            // Less than a word of room: read one word aside and keep what
            // does not fit for the next refill.
            uint8_t spare[4] = {};
            StreamRead(r, spare, 1, &got);
            got = std::clamp(got, 0, 4);
            const int32_t take = std::min(got, room);
            std::memcpy(ring + filled, spare, size_t(take));
            r.carry_count = got - take;
            std::memcpy(r.carry, spare + take, size_t(r.carry_count));
            got = take;
        }
        r.source_dry = got == 0;
        if (got == 0) break;
        filled += got;
    }
    const int32_t words = (filled + 3) / 4;
    std::memset(ring + filled, 0, size_t(4 * words - filled));
    if (filled > 0) r.ring_bytes = filled;
    return words;
}

// Reads from the stream library into the look-ahead bytes; false when it
// delivers nothing (or there is no room left).
bool BitReaderAheadRead(BitReader& r) {
    const int32_t words = (BitReader::kAheadBytes - r.ahead_count) / 4;
    if (words <= 0 || r.source_dry) return false;
    int32_t got = 0;
    StreamRead(r, r.ahead + r.ahead_count, words, &got);
    got = std::clamp(got, 0, 4 * words);
    r.ahead_count += got;
    r.source_dry = got == 0;
    return got > 0;
}

// Loads the word after the current one. On the last word of the block the
// window already holds that word, so the whole ring can take the next block.
void BitReaderLoadNext(BitReader& r) {
    const int32_t index = r.word_position + 1;
    if (index < r.ring_size) {
        r.next_word = BitReaderWordFromRing(r.InputRing[index]);
        return;
    }
    if (!r.stream_ended) {
        const int32_t old_words = r.ring_size;
        const int32_t words = BitReaderFill(r);
        if (words > 0) {
            r.block_origin += 4 * int64_t(old_words);
            r.wrap_pending = 1;
            r.ring_size = words;
            // The next step lands on position ring size, which wraps to word 0.
            r.word_position = words - 1;
            r.next_word = BitReaderWordFromRing(r.InputRing[0]);
            return;
        }
        // EndOfStream waits until the reader goes beyond the last delivered
        // word: the frame that ends in it is still decoded whole.
        r.stream_ended = 1;
    }
    r.next_word = 0;
}

// A step beyond the last delivered word: the reader delivers zeros and stays
// inside the ring. EndOfStream is set by the first step that shows bits past
// the data consumed: onto the zero word with some of its bits already taken,
// or off it.
void BitReaderPastEnd(BitReader& r) {
    r.word_position = r.ring_size > 0 ? r.ring_size - 1 : 0;
    r.current_word = 0;
    r.next_word = 0;
    if (r.past_words < 2) ++r.past_words;
    if (r.past_words >= 2 || r.bit_position > 0) r.EndOfStream = 1;
}

void BitReaderClearWindow(BitReader& r) {
    r.word_position = 0;
    r.bit_position = 0;
    r.current_word = 0;
    r.next_word = 0;
    r.past_words = 0;
    r.window_reload = 1;
    r.wrap_pending = 0;
    r.expect_valid = 0;
}

}  // namespace

void BitReaderNextWordSlow(BitReader& r, int32_t position) {
    if (position >= r.ring_size) {
        if (r.stream_ended || r.ring_size <= 0) {
            BitReaderPastEnd(r);
            return;
        }
        position = 0;  // into the block that the last refill wrote
        r.wrap_pending = 0;
    }
    r.word_position = position;
    BitReaderLoadNext(r);
}

// Called from the sync search after a reset, rewind or restart.
void BitReaderReloadWindow(BitReader& r) {
    r.bit_position = 0;
    r.window_reload = 0;
    if (r.ring_size <= 0) {
        r.stream_ended = 1;
        r.word_position = 0;
        r.current_word = 0;
        r.next_word = 0;
        r.past_words = 1;
        return;
    }
    if (r.word_position < 0 || r.word_position >= r.ring_size) r.word_position = 0;
    r.wrap_pending = 0;
    r.current_word = BitReaderWordFromRing(r.InputRing[r.word_position]);
    r.past_words = 0;
    BitReaderLoadNext(r);
}

void BitReaderRefill(BitReader& r) {
    const int32_t old_words = r.ring_size;
    const int32_t words = BitReaderFill(r);
    if (words > 0) {
        r.block_origin += 4 * int64_t(old_words);
        r.wrap_pending = 0;
        r.ring_size = words;
        r.stream_ended = 0;
        return;
    }
    r.ring_size = 0;
    r.stream_ended = 1;
    r.EndOfStream = 1;
}

void BitReaderReset(BitReader& r, ByteSource source) {
    r.source = source;
    BitReaderClearWindow(r);
    r.ring_filled = 0;
    r.ring_size = BitReader::kRingWords;
    r.EndOfStream = 0;
    r.stream_ended = 0;
    r.carry_count = 0;
    r.ahead_count = 0;
    r.source_dry = 0;
    r.ring_bytes = 0;
    r.block_origin = 0;
    r.SyncWord = 0xFFF;
    r.SyncWidth = 12;
}

void BitReaderClearEndOfStream(BitReader& r) { r.EndOfStream = 0; }

void SyncWordSet(BitReader& r, int32_t word, int32_t width) {
    r.SyncWord = word;
    r.SyncWidth = width;
}

void BitReaderRewind(BitReader& r) {
    // Ring contents, ring size and the ring-filled flag stay: the next search
    // reads the block the ring holds again from its first word.
    BitReaderClearWindow(r);
}

void BitReaderRestart(BitReader& r) {
    BitReaderClearWindow(r);
    r.ring_filled = 0;
    // The source has been repositioned: what was carried or found at the end
    // belongs to the old position.
    r.stream_ended = 0;
    r.carry_count = 0;
    r.ahead_count = 0;
    r.source_dry = 0;
}

int32_t BitReaderCopyBytes(BitReader& r, uint8_t* out, int32_t n) {
    if (n <= 0 || (r.bit_position & 7) || r.wrap_pending || r.past_words) return 0;
    const int32_t word = r.word_position;
    if (word < 0 || word + 1 >= r.ring_size - 1 || r.ring_size > BitReader::kRingWords) return 0;
    // The window must be the ring's own words for the copy to give its bits.
    if (r.current_word != BitReaderWordFromRing(r.InputRing[word]) ||
        r.next_word != BitReaderWordFromRing(r.InputRing[word + 1]))
        return 0;
    // Only plain steps: the last word reached stays below ring size - 1.
    const int32_t first = r.bit_position / 8;
    const int32_t room = 4 * (r.ring_size - 1 - word) - 1 - first;
    const int32_t count = n < room ? n : room;
    if (count <= 0) return 0;
    std::memcpy(out, reinterpret_cast<const uint8_t*>(r.InputRing) + 4 * word + first, size_t(count));
    const int32_t end = first + count;
    r.word_position = word + end / 4;
    r.bit_position = 8 * (end % 4);
    r.current_word = BitReaderWordFromRing(r.InputRing[r.word_position]);
    r.next_word = BitReaderWordFromRing(r.InputRing[r.word_position + 1]);
    return count;
}

int64_t BitReaderStreamOffset(const BitReader& r) {
    const int64_t word = r.wrap_pending ? r.block_origin - 4 : r.block_origin + 4 * int64_t(r.word_position);
    return word + r.bit_position / 8;
}

int32_t BitReaderAheadByte(BitReader& r, int32_t distance) {
    if (distance < 0) return -1;
    if (distance < 4) {
        // The current word's bytes past the data, when it is the last word, are padding.
        if (!r.wrap_pending && 4 * r.word_position + distance >= r.ring_bytes) return -1;
        return int32_t((r.current_word >> (24 - 8 * distance)) & 0xFF);
    }
    distance -= 4;
    const uint8_t* ring = reinterpret_cast<const uint8_t*>(r.InputRing);
    const int32_t after = r.wrap_pending ? 0 : 4 * (r.word_position + 1);
    const int32_t in_ring = std::max(r.ring_bytes - after, 0);
    if (distance < in_ring) return ring[after + distance];
    distance -= in_ring;
    if (distance < r.carry_count) return r.carry[distance];
    distance -= r.carry_count;
    while (distance >= r.ahead_count)
        if (!BitReaderAheadRead(r)) return -1;
    return r.ahead[distance];
}

}  // namespace qvr
