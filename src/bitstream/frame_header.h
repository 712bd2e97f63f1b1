// SPDX-License-Identifier: MIT
// The current frame header, the stream parameters derived from it, and the
// bit-rate and sampling-rate look-ups.
#pragma once

#include <cstdint>

namespace qvr {

struct FrameHeader {
    int32_t ID;
    int32_t layer;
    int32_t crc_present;
    int32_t bitrate_index;
    int32_t sampling_frequency;
    int32_t padding_bit;
    int32_t private_bit;
    int32_t mode;
    int32_t mode_extension;
    int32_t rights_bit;
    int32_t origin_bit;
    int32_t emphasis;
    // Set when the sync word had 11 bits and ID is 0: the MPEG-2.5
    // extension to 8, 11.025 and 12 kHz, coded as the low sampling frequencies.
    int32_t mpeg25 = 0;
};

struct Layer2AllocTable;  // layer12/layer2_tables.h
struct BitReader;         // bitstream/bit_reader.h

struct FrameParams {
    int32_t nch;
    int32_t sblimit;
    int32_t bound;
    const Layer2AllocTable* alloc_table;  // none after a stream is opened
    int32_t alloc_table_number;           // 0..4 for Tables 3-B.2a..d and the LSF table, -1 none
    uint8_t header_current;               // a stream entry point made the header current
};

// The Layer II allocation table a header uses (chosen by layer12) and the
// subbands it covers.
struct Layer2TableChoice {
    const Layer2AllocTable* table;
    int32_t number;
    int32_t sblimit;
};

// The 20 header bits after the sync word into h.
void FrameHeaderRead(BitReader& in, FrameHeader& h);
// nch, sblimit and bound of header h; layer2 is the table choice of a
// Layer II header, null for the other layers (sblimit 32, the table in use
// left as it is).
void FrameParamsFromHeader(const FrameHeader& h, FrameParams& p, const Layer2TableChoice* layer2);
// Makes the header current with no allocation table in use (stream entry points).
void FrameHeaderMakeCurrent(FrameParams& p);

// The row of the look-ups below for a header: its ID (1 MPEG-1, 0 the low
// sampling frequencies), or kHeaderRowMpeg25 for the MPEG-2.5 extension.
constexpr int32_t kHeaderRowMpeg25 = 2;
inline int32_t HeaderTableRow(const FrameHeader& h) { return h.mpeg25 ? (h.ID ? -1 : kHeaderRowMpeg25) : h.ID; }

// Table look-ups by row (above), 0 for any index outside the tables (layer
// 4, bitrate_index 0 and 15, sampling_frequency 3, a row other than 0..2).
// MPEG-2.5 takes the bit rates of the low sampling frequencies.
int32_t HeaderBitRateKbps(int32_t id, int32_t layer, int32_t bitrate_index);
int32_t HeaderSampleRateHz(int32_t id, int32_t sampling_frequency);
// The rate in whole kHz that the Layer II table choice uses (44 for 44.1 kHz).
int32_t HeaderSampleRateKhz(int32_t id, int32_t sampling_frequency);
// The current header's sampling rate in Hz and bit rate in kbit/s; ID counts
// as 0 until a stream entry point has made the header current.
int32_t HeaderSampleRate(const FrameHeader& h, const FrameParams& p);
int32_t HeaderBitRate(const FrameHeader& h, const FrameParams& p);
// Bytes of the frame whose 32 header bits (sync word first) are given; 0
// when the header does not give a length: free format, a forbidden bit
// rate, a reserved layer or sampling frequency. A twelfth sync bit of 0
// with ID 0 is the MPEG-2.5 extension, with ID 1 the reserved version.
int32_t FrameLengthBytes(uint32_t header);
// The 32 bits (sync word first) are a header of the MPEG-2.5 extension that
// the decoder plays: 11-bit sync, version bits 00, Layer III, a bit rate
// from the table and no reserved field value.
bool HeaderIsMpeg25(uint32_t header);
// First joint-stereo subband by layer and mode_extension (layer 4 as Layers I and II).
int32_t HeaderJointStereoBound(int32_t layer, int32_t mode_extension);

}  // namespace qvr
