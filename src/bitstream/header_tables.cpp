// SPDX-License-Identifier: MIT
// The frame header's tables: bit rates, sampling rates, joint-stereo bounds.
#include "bitstream/frame_header.h"

namespace qvr {
namespace {

// Bit rates in kbit/s, [ID][layer - 1][bitrate_index]: ISO/IEC 13818-3 for
// ID 0 (Layers II and III share a row), ISO/IEC 11172-3 for ID 1.
constexpr int16_t kBitRateKbps[2][3][16] = {
    {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0}},
    {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
     {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0}},
};

// Sampling rates, [row][sampling_frequency], in Hz and in whole kHz: ID 0,
// ID 1, and the MPEG-2.5 extension (half the rates of ID 0).
constexpr int32_t kSampleRateHz[3][4] = {{22050, 24000, 16000, 0}, {44100, 48000, 32000, 0}, {11025, 12000, 8000, 0}};
constexpr int32_t kSampleRateKhz[3][4] = {{22, 24, 16, 0}, {44, 48, 32, 0}, {11, 12, 8, 0}};

// Joint-stereo bound, [layer - 1][mode_extension]: ISO/IEC 11172-3 for
// Layers I and II; the Layer III row is not used by its decoder.
constexpr int32_t kJointStereoBound[4][4] = {{4, 8, 12, 16}, {4, 8, 12, 16}, {0, 4, 8, 16}, {4, 8, 12, 16}};

bool InRange(int32_t v, int32_t lo, int32_t hi) { return v >= lo && v <= hi; }

}  // namespace

int32_t HeaderBitRateKbps(int32_t id, int32_t layer, int32_t bitrate_index) {
    if (!InRange(id, 0, kHeaderRowMpeg25) || !InRange(layer, 1, 3) || !InRange(bitrate_index, 0, 15)) return 0;
    return kBitRateKbps[id == kHeaderRowMpeg25 ? 0 : id][layer - 1][bitrate_index];
}

int32_t HeaderSampleRateHz(int32_t id, int32_t sampling_frequency) {
    if (!InRange(id, 0, kHeaderRowMpeg25) || !InRange(sampling_frequency, 0, 3)) return 0;
    return kSampleRateHz[id][sampling_frequency];
}

int32_t HeaderSampleRateKhz(int32_t id, int32_t sampling_frequency) {
    if (!InRange(id, 0, kHeaderRowMpeg25) || !InRange(sampling_frequency, 0, 3)) return 0;
    return kSampleRateKhz[id][sampling_frequency];
}

int32_t FrameLengthBytes(uint32_t header) {
    const int32_t id = int32_t(header >> 19) & 1;
    // The twelfth sync bit clear: MPEG-2.5 with ID 0, the reserved version with ID 1.
    const int32_t row = (header >> 20) & 1 ? id : id ? -1 : kHeaderRowMpeg25;
    const int32_t layer = 4 - (int32_t(header >> 17) & 3);
    const int32_t padding = int32_t(header >> 9) & 1;
    const int64_t kbps = HeaderBitRateKbps(row, layer, int32_t(header >> 12) & 15);
    const int64_t hz = HeaderSampleRateHz(row, int32_t(header >> 10) & 3);
    if (kbps == 0 || hz == 0) return 0;
    // Samples per frame / 8: 384 in Layer I (in 4-byte slots), 1152 in
    // Layer II, 1152 or, at the low sampling frequencies and in MPEG-2.5, 576 in Layer III.
    if (layer == 1) return int32_t((12000 * kbps / hz + padding) * 4);
    const int64_t per_kbps = layer == 3 && id == 0 ? 72000 : 144000;
    return int32_t(per_kbps * kbps / hz + padding);
}

bool HeaderIsMpeg25(uint32_t header) {
    // 11 sync bits, then version 00 and layer bits 01.
    if ((header & 0xFFFE0000u) != 0xFFE20000u) return false;
    const uint32_t bitrate_index = (header >> 12) & 15;
    return bitrate_index != 0 && bitrate_index != 15 && ((header >> 10) & 3) != 3 && (header & 3) != 2;
}

int32_t HeaderJointStereoBound(int32_t layer, int32_t mode_extension) {
    if (!InRange(layer, 1, 4) || !InRange(mode_extension, 0, 3)) return 0;
    return kJointStereoBound[layer - 1][mode_extension];
}

}  // namespace qvr
