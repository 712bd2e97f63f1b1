// SPDX-License-Identifier: MIT
// Input ring of 512 words filled from the stream library, and the
// most-significant-bit-first reader over it with the frame sync search.
#pragma once

#include <bit>
#include <cstdint>

namespace qvr {

// Where the reader's bytes come from: read puts up to `bytes` stream bytes
// at buffer and returns how many it delivered (0 at the end of the data).
struct ByteSource {
    int32_t (*read)(void* context, void* buffer, int32_t bytes);
    void* context;
};

struct BitReader {
    static constexpr int kRingWords = 512;
    uint32_t InputRing[kRingWords];  // stream bytes as delivered
    int32_t ring_size;               // words of the ring that hold stream data; 0 when a refill found none
    uint8_t EndOfStream;
    int32_t word_position;
    int32_t bit_position;
    uint32_t current_word;  // byte-swapped: first stream byte most significant
    uint32_t next_word;
    uint8_t ring_filled;
    uint8_t window_reload;
    int32_t SyncWord;
    int32_t SyncWidth;

    // The stream library has run dry: the ring holds its last block, nothing follows.
    uint8_t stream_ended;
    // Words the window's current word lies beyond the last delivered word (0, 1 or 2).
    int32_t past_words;
    // Bytes delivered beyond a full ring, put first into the next refill.
    uint8_t carry[3];
    int32_t carry_count;

    // Positions in the stream, for checking a header against the one a
    // frame length further on: ring word 0's stream byte, the bytes of the
    // ring that hold stream data, and whether the window's current word is
    // the last word of the block before (the ring already holds the next).
    int64_t block_origin;
    int32_t ring_bytes;
    uint8_t wrap_pending;
    // The header found last has the 11-bit sync word of the MPEG-2.5
    // extension (its twelfth bit, consumed with the sync, is 0).
    uint8_t sync_mpeg25;
    // Where the frame found last says the next header starts.
    uint8_t expect_valid;
    int64_t expect_at;
    // Bytes read beyond the ring (and the carry) to look a frame ahead;
    // the next refill takes them first, so the stream's order stays.
    static constexpr int kAheadBytes = 2048;
    uint8_t ahead[kAheadBytes];
    int32_t ahead_count;
    // The stream library's last read delivered nothing: looking ahead asks it no more.
    uint8_t source_dry;
    ByteSource source;  // kept across resets and restarts
};

// A reader on a new source: an empty ring, the 12-bit sync word.
void BitReaderReset(BitReader& r, ByteSource source);
void BitReaderRefill(BitReader& r);
inline uint32_t BitReaderPeek(const BitReader& r, int n);
inline void BitReaderSkip(BitReader& r, int n);
inline uint32_t BitReaderReadBit(BitReader& r);
inline uint32_t BitReaderRead(BitReader& r, int n);
inline uint32_t BitReaderRead2(BitReader& r);
inline uint32_t BitReaderRead4(BitReader& r);
inline uint32_t BitReaderRead6(BitReader& r);
void BitReaderRewind(BitReader& r);
// Clears position and words, ring-filled flag, sets window reload; keeps ring
// size and SyncWord (used by the flush for a seek).
void BitReaderRestart(BitReader& r);
// The sticky end-of-stream flag down again (a restart or flush that goes on
// reading the same source).
void BitReaderClearEndOfStream(BitReader& r);
// The word the sync search looks for, and its width in bits (12 or 16).
void SyncWordSet(BitReader& r, int32_t word, int32_t width);
int SyncSearch(BitReader& r, int32_t value, int32_t width);
int32_t PeekSyncWord16(const BitReader& r);
void LearnSyncWord(BitReader& r);

// Reads up to `words` 32-bit words from the reader's source into buffer;
// returns whole words read. bytes, when given, receives the exact byte count
// delivered (the last block of a stream need not be a multiple of 4).
int32_t StreamRead(const BitReader& r, void* buffer, int32_t words, int32_t* bytes = nullptr);

// Ring word as stored (first stream byte lowest-addressed) to reading order.
inline uint32_t BitReaderWordFromRing(uint32_t stored) {
    if constexpr (std::endian::native == std::endian::little) return __builtin_bswap32(stored);
    return stored;
}

// Moving to the next word when the plain step does not apply: the wrap into
// a freshly read block, the refill on the last word, and the end of the data.
void BitReaderNextWordSlow(BitReader& r, int32_t position);
// Loads the window from the ring at the word position (the search's reload).
void BitReaderReloadWindow(BitReader& r);
// Copies whole bytes from the reading point to out, at most n, as reads of
// 8 bits would give them and with the reader left where those reads leave
// it, as far as the ring holds them without a step past its plain ones (a
// refill, a wrap, the end of the data); returns how many it copied, 0 when
// the reading point is not at a byte boundary.
int32_t BitReaderCopyBytes(BitReader& r, uint8_t* out, int32_t n);
// Stream byte offset of the reading point (rounded down to a byte).
int64_t BitReaderStreamOffset(const BitReader& r);
// The stream byte `distance` bytes after the first byte of the window's
// current word, reading ahead from the stream library when the ring does not
// hold it yet; -1 when the data ends before it.
int32_t BitReaderAheadByte(BitReader& r, int32_t distance);

// The window moves on by one word. position + 1 < ring size is the common
// case: the next word is already in the ring.
inline void BitReaderNextWord(BitReader& r) {
    const int32_t position = r.word_position + 1;
    r.current_word = r.next_word;
    if (position < r.ring_size - 1) [[likely]] {
        r.word_position = position;
        r.next_word = BitReaderWordFromRing(r.InputRing[position + 1]);
        return;
    }
    BitReaderNextWordSlow(r, position);
}

// The 32 stream bits from the reading point on.
inline uint32_t BitReaderWindow(const BitReader& r) {
    const uint64_t pair = (uint64_t(r.current_word) << 32) | r.next_word;
    return uint32_t((pair << r.bit_position) >> 32);
}

inline void BitReaderConsume(BitReader& r, int n) {
    r.bit_position += n;
    if (r.bit_position >= 32) {
        r.bit_position -= 32;
        BitReaderNextWord(r);
    }
}

// n is 1..32; the 64-bit shift also makes n = 0 read nothing and return 0.
inline uint32_t BitReaderPeek(const BitReader& r, int n) { return uint32_t(uint64_t(BitReaderWindow(r)) >> (32 - n)); }

inline void BitReaderSkip(BitReader& r, int n) { BitReaderConsume(r, n); }

inline uint32_t BitReaderRead(BitReader& r, int n) {
    const uint32_t value = uint32_t(uint64_t(BitReaderWindow(r)) >> (32 - n));
    BitReaderConsume(r, n);
    return value;
}

// The fixed widths the decoder reads most: the shift is a constant.
template <int N>
inline uint32_t BitReaderReadFixed(BitReader& r) {
    const uint32_t value = BitReaderWindow(r) >> (32 - N);
    BitReaderConsume(r, N);
    return value;
}

// The reading window copied into locals for a run of reads: the compiler
// keeps it in registers while the caller stores into the decoder's arrays,
// which it would otherwise have to assume overwrite the reader. Only the
// step to the next word goes through the reader; Finish() hands the
// position back. The same bits and steps as BitReaderRead.
struct BitReaderLocal {
    BitReader& reader;
    uint64_t pair;  // current_word, next_word
    int32_t position;

    explicit BitReaderLocal(BitReader& r) : reader(r) { Load(); }
    void Load() {
        pair = (uint64_t(reader.current_word) << 32) | reader.next_word;
        position = reader.bit_position;
    }
    // n is 0..32.
    uint32_t Read(int n) {
        const uint32_t window = uint32_t((pair << position) >> 32);
        const uint32_t value = uint32_t(uint64_t(window) >> (32 - n));
        position += n;
        if (position >= 32) {
            reader.bit_position = position - 32;
            BitReaderNextWord(reader);
            Load();
        }
        return value;
    }
    // The unread bits from the reading point, left-aligned; at least the
    // top 33 are the stream's. Skip(n) then takes n of them (0..32).
    uint64_t Window() const { return pair << position; }
    void Skip(int n) {
        position += n;
        if (position >= 32) {
            reader.bit_position = position - 32;
            BitReaderNextWord(reader);
            Load();
        }
    }
    // Three codewords of n bits (1..10) from one window: the window always
    // holds at least 33 bits. The same as three reads of n.
    void Read3(int n, int32_t* a, int32_t* b, int32_t* c) {
        const uint64_t window = pair << position;
        *a = int32_t(window >> (64 - n));
        *b = int32_t((window << n) >> (64 - n));
        *c = int32_t((window << (2 * n)) >> (64 - n));
        position += 3 * n;
        if (position >= 32) {
            reader.bit_position = position - 32;
            BitReaderNextWord(reader);
            Load();
        }
    }
    void Finish() { reader.bit_position = position; }
};

inline uint32_t BitReaderReadBit(BitReader& r) { return BitReaderReadFixed<1>(r); }
inline uint32_t BitReaderRead2(BitReader& r) { return BitReaderReadFixed<2>(r); }
inline uint32_t BitReaderRead4(BitReader& r) { return BitReaderReadFixed<4>(r); }
inline uint32_t BitReaderRead6(BitReader& r) { return BitReaderReadFixed<6>(r); }

}  // namespace qvr
