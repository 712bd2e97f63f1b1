// SPDX-License-Identifier: MIT
// Helpers of the bitstream tests: feeding bytes to the reader through the
// scripted stream library, and a reference reader over the same bytes.
#pragma once

#include <cstdint>
#include <vector>

#include "bitstream/bit_reader.h"
#include "interface/decoder_state.h"
#include "support/scripted_stream.h"
#include "support/global_stages.h"

namespace bstest {

// Makes `bytes` the stream library's data for the life of the object.
struct Feeder {
    qvrtest::ScriptedStream script;
    qvrtest::ScriptedStreamScope scope{script};
    explicit Feeder(std::vector<uint8_t> bytes, int32_t max_read = 0) {
        script.data = std::move(bytes);
        script.max_read = max_read;
    }
};

inline qvr::BitReader& Reader() { return qvr::Decoder.bits.reader; }

// Reset, first refill and window load, as the first search does, so that
// bits can be read from stream byte 0.
inline void StartReading() {
    qvr::BitReaderReset();
    qvr::BitReaderRefill();
    Reader().ring_filled = 1;
    qvr::BitReaderReloadWindow(Reader());
}

// n bits of `bytes` from bit `pos` on, most significant first; zeros past the end.
inline uint32_t ReferenceBits(const std::vector<uint8_t>& bytes, uint64_t pos, int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i, ++pos) {
        const uint64_t byte = pos / 8;
        const uint32_t bit = byte < bytes.size() ? (bytes[byte] >> (7 - pos % 8)) & 1u : 0u;
        v = (v << 1) | bit;
    }
    return v;
}

// A frame header's 32 bits as stream bytes.
inline std::vector<uint8_t> HeaderBytes(uint32_t header) {
    return {uint8_t(header >> 24), uint8_t(header >> 16), uint8_t(header >> 8), uint8_t(header)};
}

// Puts the header's bytes at `offset`, growing the stream as needed.
inline void PlaceHeader(std::vector<uint8_t>& stream, size_t offset, uint32_t header) {
    if (stream.size() < offset + 4) stream.resize(offset + 4, 0);
    for (int i = 0; i < 4; ++i) stream[offset + i] = uint8_t(header >> (24 - 8 * i));
}

// Stream bit index of the reading point, for streams held in the first block.
inline int64_t ReadingPoint() { return int64_t(Reader().word_position) * 32 + Reader().bit_position; }

}  // namespace bstest
