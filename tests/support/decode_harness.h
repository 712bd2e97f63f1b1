// SPDX-License-Identifier: MIT
// Decoding without playback for tests: feeds bytes through a scripted stream
// library and calls a decode routine frame by frame, as the decode-into-buffer
// loop does, collecting all PCM.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qvrtest {

enum class Routine { Full, Half, Interpolated };

struct DecodeOptions {
    Routine routine = Routine::Full;
    int mmx = 0;            // synthesis form: 0 floating point, 1 MMX form, 2 the precise form
    int channel_mode = 2;   // 0 left, 1 right, 2 stereo, 3 mix
    size_t max_frames = 0;  // 0: the whole stream
    int32_t max_read = 0;   // >0: the stream library delivers at most this per read
    bool wide = false;      // collect the wide output (floats, full scale 1.0) too
};

struct DecodeResult {
    std::vector<int16_t> pcm;
    std::vector<float> wide;        // with options.wide: one float per sample of pcm
    int channels = 0;               // of the output (from the first header and the mode)
    int32_t sample_rate = 0;        // of the first header, Hz
    size_t frames = 0;              // routine calls that returned 1
    std::vector<int32_t> advances;  // PcmWritePosition after each call that returned 1
};

// The decoder attached to bytes through a scripted stream library and readied
// as the decode-into-buffer loop finds it (channel mode, synthesis form,
// resets, first header read); the synthesis form is put back at the end.
class DecodeSession {
public:
    DecodeSession(const std::vector<uint8_t>& stream, const DecodeOptions& options);
    ~DecodeSession();
    DecodeSession(const DecodeSession&) = delete;
    DecodeSession& operator=(const DecodeSession&) = delete;
    int (*routine)() = nullptr;  // the routine of the options

private:
    struct State;
    std::unique_ptr<State> state_;
};

DecodeResult DecodeBytes(const std::vector<uint8_t>& stream, const DecodeOptions& options = {});
DecodeResult DecodeFile(const std::string& path, const DecodeOptions& options = {});
// The audio bytes the stream library delivers for a file (tags and
// metadata frames left out), empty when it refuses the file.
std::vector<uint8_t> StreamLibraryBytes(const std::string& path);

}  // namespace qvrtest
