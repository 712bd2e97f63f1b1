// The main-data reservoir: a 4096-byte ring in which Layer III main data
// waits across frames, with its own most-significant-bit-first reader.
#pragma once

#include <cstdint>

namespace qvr {

struct MainDataReservoir {
    static constexpr int32_t kRingBytes = 4096;
    uint8_t ring[kRingBytes];
    uint32_t write_count;     // bytes stored since the reset; ring position = count mod 4096
    int32_t read_byte_index;  // byte being read, rebased by 4096
    int32_t bits_left;        // unread bits of that byte, 0..8
    int32_t bit_count;        // bits read, rebased by 32768 with the byte index
    int32_t frame_start;      // bytes stored before the current frame's main data
};

enum class L3MainDataStatus { Ready, NotEnoughMainData };

inline constexpr uint8_t kReservoirMasks[9] = {0, 1, 3, 7, 15, 31, 63, 127, 255};

// The reader on a given reservoir, inline for the Huffman and scale-factor loops.
inline uint32_t ReservoirByte(const MainDataReservoir& r) {
    return r.ring[uint32_t(r.read_byte_index) & uint32_t(MainDataReservoir::kRingBytes - 1)];
}

inline uint32_t ReservoirReadBitsFrom(MainDataReservoir& r, int n) {
    r.bit_count += n;
    if (n <= 0) return 0;
    uint32_t value = 0;
    while (n > 0) {
        if (r.bits_left == 0) {
            r.bits_left = 8;
            ++r.read_byte_index;
        }
        const int k = n < r.bits_left ? n : r.bits_left;
        const uint32_t bits = (ReservoirByte(r) & kReservoirMasks[r.bits_left]) >> (r.bits_left - k);
        value = (value << k) | bits;
        r.bits_left -= k;
        n -= k;
    }
    return value;
}

inline uint32_t ReservoirReadBitFrom(MainDataReservoir& r) {
    ++r.bit_count;
    if (r.bits_left == 0) {
        r.bits_left = 8;
        ++r.read_byte_index;
    }
    --r.bits_left;
    return (ReservoirByte(r) >> r.bits_left) & 1u;
}

inline void ReservoirSkipBitsFrom(MainDataReservoir& r, int32_t n) {
    if (n <= 0) return;
    r.bit_count += n;
    if (n <= r.bits_left) {
        r.bits_left -= n;
        return;
    }
    const int32_t beyond = n - r.bits_left;  // bits taken from the bytes after the current one
    r.read_byte_index += (beyond + 7) / 8;
    r.bits_left = (8 - beyond % 8) % 8;
}

void ReservoirPutByte(uint8_t b);
uint32_t ReservoirReadBits(int n);
uint32_t ReservoirReadBit();
void ReservoirSkipBits(int32_t n);
void ReservoirRewindBits(int32_t n);
void ReservoirRewindBytes(int32_t n);
int32_t ReservoirBitCount();

// Main-data bytes of the current frame (may be 0 or negative).
int32_t L3MainDataSlots();
// Stores the frame's main data and positions the reader at its start.
L3MainDataStatus L3PrepareMainData();

}  // namespace qvr
