// Input ring of 512 words filled from the stream library, and the
// most-significant-bit-first reader over it with the frame sync search.
#pragma once

#include <cstdint>

namespace qvr {

struct BitReader {
    static constexpr int kRingWords = 512;
    uint32_t InputRing[kRingWords];  // stream bytes as delivered
    int32_t ring_size;               // 512, or 0 once the stream library delivered nothing
    int32_t delivered_words;         // words of the last refill that hold stream data
    uint8_t EndOfStream;
    int32_t word_position;
    int32_t bit_position;
    uint32_t current_word;  // byte-swapped: first stream byte most significant
    uint32_t next_word;
    uint8_t ring_filled;
    uint8_t window_reload;
    int32_t SyncWord;
    int32_t SyncWidth;
};

void BitReaderReset();
void BitReaderRefill();
uint32_t BitReaderPeek(int n);
void BitReaderSkip(int n);
uint32_t BitReaderReadBit();
uint32_t BitReaderRead(int n);
uint32_t BitReaderRead2();
uint32_t BitReaderRead4();
uint32_t BitReaderRead6();
void BitReaderRewind();
// Clears position and words, ring-filled flag, sets window reload; keeps ring
// size and SyncWord (used by the flush for a seek).
void BitReaderRestart();
int SyncSearch(int32_t value, int32_t width);
int32_t PeekSyncWord16();
void LearnSyncWord();

}  // namespace qvr
