// SPDX-License-Identifier: MIT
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

// The reservoir's bits from its read position on, at least 56 at a time in
// a left-aligned 64-bit buffer; what was taken goes back to the reservoir at
// the end (ReservoirSkipBitsFrom with taken). Reads the ring as the
// reservoir's own reader does, wrapping.
struct ReservoirLocalBits {
    const uint8_t* ring;
    uint32_t next_byte;  // ring position of the next byte to load
    uint64_t buffer;
    int available;
    int32_t taken;

    explicit ReservoirLocalBits(const MainDataReservoir& r)
        : ring(r.ring), next_byte(uint32_t(r.read_byte_index) + 1), buffer(0), available(0), taken(0) {
        if (r.bits_left > 0) {
            buffer = uint64_t(ring[uint32_t(r.read_byte_index) & kRingMask]) << (64 - r.bits_left);
            available = r.bits_left;
        }
        Refill();
    }
    static constexpr uint32_t kRingMask = uint32_t(MainDataReservoir::kRingBytes - 1);

    // Eight bytes at once away from the ring's end: the bits below the count
    // are then already the stream's next ones, and the next load puts the
    // same bits there again. Either way the count ends at 56 to 63.
    void Refill() {
        const uint32_t at = next_byte & kRingMask;
        if (at > uint32_t(MainDataReservoir::kRingBytes - 8)) {
            while (available < 56) {
                buffer |= uint64_t(ring[next_byte & kRingMask]) << (56 - available);
                ++next_byte;
                available += 8;
            }
            return;
        }
        const uint8_t* p = ring + at;
        const uint64_t word = uint64_t(p[0]) << 56 | uint64_t(p[1]) << 48 | uint64_t(p[2]) << 40 |
                              uint64_t(p[3]) << 32 | uint64_t(p[4]) << 24 | uint64_t(p[5]) << 16 | uint64_t(p[6]) << 8 |
                              uint64_t(p[7]);
        buffer |= word >> available;
        const int bytes = (63 - available) >> 3;
        next_byte += uint32_t(bytes);
        available += 8 * bytes;
    }
    uint32_t Peek(int n) const { return uint32_t(buffer >> (64 - n)); }
    void Take(int n) {
        buffer <<= n;
        available -= n;
        taken += n;
    }
    uint32_t Read(int n) {
        const uint32_t v = Peek(n);
        Take(n);
        return v;
    }
};

struct BitReader;    // bitstream/bit_reader.h
struct FrameHeader;  // bitstream/frame_header.h

void ReservoirPutByte(MainDataReservoir& r, uint8_t b);
uint32_t ReservoirReadBits(MainDataReservoir& r, int n);
uint32_t ReservoirReadBit(MainDataReservoir& r);
void ReservoirSkipBits(MainDataReservoir& r, int32_t n);
void ReservoirRewindBits(MainDataReservoir& r, int32_t n);
void ReservoirRewindBytes(MainDataReservoir& r, int32_t n);
int32_t ReservoirBitCount(const MainDataReservoir& r);

// Main-data bytes of a frame of header h and nch channels (may be 0 or negative).
int32_t L3MainDataSlots(const FrameHeader& h, int nch);
// Stores the frame's main data from in and positions the reader at its
// start, main_data_begin bytes back.
L3MainDataStatus L3PrepareMainData(BitReader& in, const FrameHeader& h, int nch, uint32_t main_data_begin,
                                   MainDataReservoir& r);

}  // namespace qvr
