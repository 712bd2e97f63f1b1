// The input ring and the word steps of the reader: refills from the stream
// library, the wrap into each new block, and the end of the data.
#include "bitstream/bit_reader.h"

#include <algorithm>
#include <cstring>

#include "interface/decoder_state.h"

namespace qvr {

constinit BitReader& BitReaderRecord = Decoder.bits.reader;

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
    while (filled < kRingBytes) {
        const int32_t room = kRingBytes - filled;
        int32_t got = 0;
        if (room >= 4) {
            const int32_t words = room / 4;
            StreamRead(ring + filled, words, &got);
            got = std::clamp(got, 0, 4 * words);
        } else {
            // Less than a word of room: read one word aside and keep what
            // does not fit for the next refill.
            uint8_t spare[4] = {};
            StreamRead(spare, 1, &got);
            got = std::clamp(got, 0, 4);
            const int32_t take = std::min(got, room);
            std::memcpy(ring + filled, spare, size_t(take));
            r.carry_count = got - take;
            std::memcpy(r.carry, spare + take, size_t(r.carry_count));
            got = take;
        }
        if (got == 0) break;
        filled += got;
    }
    const int32_t words = (filled + 3) / 4;
    std::memset(ring + filled, 0, size_t(4 * words - filled));
    return words;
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
        const int32_t words = BitReaderFill(r);
        if (words > 0) {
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
}

}  // namespace

void BitReaderNextWordSlow(BitReader& r, int32_t position) {
    if (position >= r.ring_size) {
        if (r.stream_ended || r.ring_size <= 0) {
            BitReaderPastEnd(r);
            return;
        }
        position = 0;  // into the block that the last refill wrote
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
    r.current_word = BitReaderWordFromRing(r.InputRing[r.word_position]);
    r.past_words = 0;
    BitReaderLoadNext(r);
}

void BitReaderRefill() {
    BitReader& r = BitReaderRecord;
    const int32_t words = BitReaderFill(r);
    if (words > 0) {
        r.ring_size = words;
        r.stream_ended = 0;
        return;
    }
    r.ring_size = 0;
    r.stream_ended = 1;
    r.EndOfStream = 1;
}

void BitReaderReset() {
    BitReader& r = BitReaderRecord;
    BitReaderClearWindow(r);
    r.ring_filled = 0;
    r.ring_size = BitReader::kRingWords;
    r.EndOfStream = 0;
    r.stream_ended = 0;
    r.carry_count = 0;
    r.SyncWord = 0xFFF;
    r.SyncWidth = 12;
}

void BitReaderClearEndOfStream() { BitReaderRecord.EndOfStream = 0; }

void SyncWordSet(int32_t word, int32_t width) {
    BitReader& r = BitReaderRecord;
    r.SyncWord = word;
    r.SyncWidth = width;
}

void BitReaderRewind() {
    // Ring contents, ring size and the ring-filled flag stay: the next search
    // reads the block the ring holds again from its first word.
    BitReaderClearWindow(BitReaderRecord);
}

void BitReaderRestart() {
    BitReader& r = BitReaderRecord;
    BitReaderClearWindow(r);
    r.ring_filled = 0;
    // The source has been repositioned: what was carried or found at the end
    // belongs to the old position.
    r.stream_ended = 0;
    r.carry_count = 0;
}

}  // namespace qvr
