// SPDX-License-Identifier: MIT
// Fixtures of the Layer I/II tests: hand-made frames, a reader positioned
// after a frame's header for running single stages, a decode driver that
// watches every write, and real-encoder files made once per run.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "support/decode_harness.h"
#include "support/scripted_stream.h"
#include "support/test_support.h"

namespace l12test {

struct HeaderFields {
    int id = 1;     // 1 MPEG-1, 0 low sampling frequencies
    int layer = 2;  // 1..3, 4 for the reserved layer bits 00
    bool crc = false;
    int bitrate_index = 10;      // Layer II: 192 kbit/s
    int sampling_frequency = 1;  // 48 kHz (24 kHz for id 0)
    int padding = 0;
    int mode = 0;  // 0 stereo, 1 joint, 2 dual, 3 single channel
    int mode_extension = 0;
};

// The 32 header bits (and 16 CRC bits when crc, value crc_word).
void PutHeader(qvrtest::BitWriter& w, const HeaderFields& h, uint32_t crc_word = 0xBEEF);

// Pads w with zeros to `bytes` (the frame's length) from frame_start.
void PadFrame(qvrtest::BitWriter& w, size_t frame_start, size_t bytes);

// A frame with every allocation 0 (Layers I, II) or zero side information
// (Layer III): decodes to silence. Length from the header's bit rate.
std::vector<uint8_t> SilentFrame(const HeaderFields& h);
size_t FrameBytes(const HeaderFields& h);

std::vector<uint8_t> Repeat(const std::vector<uint8_t>& frame, int count);
std::vector<uint8_t> Concat(std::initializer_list<std::vector<uint8_t>> parts);

// Makes `bytes` the stream and reads the first frame's header (and CRC
// word) as a decode routine does, so that single stages can run on it.
class StageReader {
public:
    explicit StageReader(const std::vector<uint8_t>& bytes);
    ~StageReader();

private:
    qvrtest::ScriptedStream script_;
    std::unique_ptr<qvrtest::ScriptedStreamScope> scope_;
};

// A decode as the harness does it, but with the PCM buffer filled with a
// marker before each call: any write at or past the position the call ends
// at is reported.
struct CheckedDecode {
    std::vector<int32_t> advances;  // per call that returned 1
    std::vector<int16_t> pcm;
    int last_result = -1;
    std::string stray;  // first write outside the advance, or ""
};
CheckedDecode DecodeChecked(const std::vector<uint8_t>& bytes, const qvrtest::DecodeOptions& options);

// Real-encoder fixtures: a few seconds of music-like signal (chirp, mixed
// sines, a little noise) at `rate`, one or two channels, as a WAV file.
// Returns "" when the tools are missing. Files are made once per run.
std::string SourceWav(int rate, int channels);
// twolame's encoding of SourceWav with the given options; "" on failure.
std::string Twolame(int rate, int channels, const std::string& options);
// mpg123's decode of path to raw PCM (empty when it fails).
std::vector<int16_t> Mpg123Decode(const std::string& path);

// Stream, RMS, max, samples: one row of the printed comparison tables.
void PrintDiffRow(const std::string& name, const qvrtest::PcmDiff& d);

}  // namespace l12test
