// SPDX-License-Identifier: MIT
// The main-data reservoir and the positioning of its reader at the start of
// each frame's main data.
#include "layer3/reservoir.h"

#include <cstring>

#include "bitstream/bit_reader.h"
#include "bitstream/frame_header.h"
#include "layer3/layer3_state.h"

namespace qvr {
namespace {

// Free-format frames move frame start back without bound; below this it is
// held, which changes nothing but keeps the count from overflowing.
constexpr int32_t kFrameStartFloor = -(1 << 24);

}  // namespace

void ReservoirReset(Layer3State& l3) {
    MainDataReservoir& r = l3.reservoir;
    std::memset(r.ring, 0, sizeof r.ring);
    r.write_count = 0;
    r.read_byte_index = 0;
    r.bits_left = 8;
    r.bit_count = 0;
    r.frame_start = 0;
    l3.overlap_clear_pending = 1;
}

void ReservoirPutByte(MainDataReservoir& r, uint8_t b) {
    r.ring[r.write_count & uint32_t(MainDataReservoir::kRingBytes - 1)] = b;
    ++r.write_count;
}

uint32_t ReservoirReadBits(MainDataReservoir& r, int n) { return ReservoirReadBitsFrom(r, n); }
uint32_t ReservoirReadBit(MainDataReservoir& r) { return ReservoirReadBitFrom(r); }
void ReservoirSkipBits(MainDataReservoir& r, int32_t n) { ReservoirSkipBitsFrom(r, n); }

void ReservoirRewindBits(MainDataReservoir& r, int32_t n) {
    r.bit_count -= n;
    r.bits_left += n;
    if (r.bits_left >= 8) {
        r.read_byte_index -= r.bits_left / 8;
        r.bits_left %= 8;
    }
}

void ReservoirRewindBytes(MainDataReservoir& r, int32_t n) {
    r.read_byte_index -= n;
    r.bit_count -= 8 * n;
}

int32_t ReservoirBitCount(const MainDataReservoir& r) { return r.bit_count; }

int32_t L3MainDataSlots(const FrameHeader& h, int nch) {
    const int32_t id = h.ID ? 1 : 0;
    const int32_t sf = h.sampling_frequency >= 0 && h.sampling_frequency <= 2 ? h.sampling_frequency : 0;
    // MPEG-2.5 counts as the low sampling frequencies at its own rates.
    const int32_t row = h.mpeg25 && !id ? kHeaderRowMpeg25 : id;
    const int32_t bitrate = HeaderBitRateKbps(row, 3, h.bitrate_index);
    const int32_t rate = HeaderSampleRateHz(row, sf);
    int32_t s = rate > 0 ? int32_t(144000LL * bitrate / rate) : 0;
    if (id)
        s -= nch == 1 ? 17 : 32;
    else
        s = s / 2 - (nch == 1 ? 9 : 17);
    if (h.padding_bit) s += 1;
    s -= 4;
    if (h.crc_present) s -= 2;
    return s;
}

L3MainDataStatus L3PrepareMainData(BitReader& in, const FrameHeader& h, int nch, uint32_t main_data_begin,
                                   MainDataReservoir& r) {
    const int32_t n = L3MainDataSlots(h, nch);
    // Block copies from the input ring where it holds the bytes, else byte
    // by byte: the same bits and reader steps either way.
    constexpr uint32_t kMask = uint32_t(MainDataReservoir::kRingBytes - 1);
    uint32_t at = r.write_count;
    int32_t i = 0;
    while (i < n) {
        const uint32_t pos = at & kMask;
        const int32_t to_wrap = int32_t(MainDataReservoir::kRingBytes - pos);
        const int32_t want = n - i < to_wrap ? n - i : to_wrap;
        int32_t got = BitReaderCopyBytes(in, r.ring + pos, want);
        if (got == 0) {
            r.ring[pos] = uint8_t(BitReaderRead(in, 8));
            got = 1;
        }
        i += got;
        at += uint32_t(got);
    }
    r.write_count = at;

    int32_t end = r.bit_count >> 3;
    if (r.bit_count & 7) {
        ReservoirSkipBitsFrom(r, 8 - (r.bit_count & 7));
        end += 1;
    }
    const int32_t discard = r.frame_start - end - int32_t(main_data_begin);
    if (end > MainDataReservoir::kRingBytes) {
        // Rebase: ring positions stay, only the counts move.
        r.frame_start -= MainDataReservoir::kRingBytes;
        ReservoirRewindBytes(r, MainDataReservoir::kRingBytes);
    }
    r.frame_start += n;
    if (r.frame_start < kFrameStartFloor) r.frame_start = kFrameStartFloor;
    // A frame that brings no main data of its own (free format, bit-rate index
    // 15) would decode whatever the ring holds: it yields no PCM either.
    if (discard < 0 || n <= 0) return L3MainDataStatus::NotEnoughMainData;
    ReservoirSkipBitsFrom(r, 8 * discard);
    return L3MainDataStatus::Ready;
}

}  // namespace qvr
