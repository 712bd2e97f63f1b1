// SPDX-License-Identifier: MIT
// Opening a file through the library, with the reason in words when it
// fails, and moving about in it.
#pragma once

#include <string>

#include "options.h"
#include "status.h"

namespace qvrplay {

// True for an internet stream the library fetches itself (http://, https://).
bool IsUrl(const std::string& name);
// The newest ICY stream title of the stream playing, "" when none came.
std::string StreamTitle();
// Why an internet stream ended before its server finished it, "" when it did not.
std::string StreamEndReason();

// The name the library opens for "-" (standard input).
std::string LibraryName(const std::string& path);

// Opens and initialises the stream; on failure returns false with the
// reason ("no such file", "not an MPEG audio stream", ...). need_device:
// playback, where a missing wave device is an error.
bool StreamOpen(const std::string& path, const Options& options, bool initialise, bool need_device, StreamFacts& facts,
                std::string& reason);
// Samples by which Layer III output lags the encoder's input beyond the
// delay it records: where the original's first sample comes out.
constexpr long long kLayer3DecoderDelay = 529;

// The facts of the stream the library went on with by itself (a gapless
// join): from the library and the header it decodes, nothing opened.
void StreamAdopt(const std::string& path, const Options& options, StreamFacts& facts);
// Gapless playback: has the library drop the encoder's delay and padding of
// the stream just opened (a LAME-tagged Layer III stream), and queues `next`
// to follow it on the device. No-ops where they do not apply.
void StreamTrimForPlayback(StreamFacts& facts, const Options& options);
void StreamQueueNext(const std::string& next, const Options& options);

// Moves to --start or -k (refused, with the stream closed, where it cannot
// seek). start_offset: samples of the stream before its time 0 (the delay
// that a gapless conversion removes).
bool StreamStart(StreamFacts& facts, const Options& options, long long start_offset, std::string& reason);

// Where frame `frame` starts, as a byte offset for AudioStreamCommand(1);
// -1 when it cannot be found.
long long FrameByte(const StreamFacts& facts, long long frame);
// The frame that holds stream time `seconds` (0 is the first sample decoded).
long long FrameAt(const StreamFacts& facts, double seconds);
double FrameTime(const StreamFacts& facts, long long frame);

// Moves decoding to frame `frame` and returns the stream time of the first
// sample that will come out, at or a few frames before that frame (its
// frame in first_frame); the device, if playing, is reset first. Returns a
// negative value, and moves nothing, when the stream cannot seek.
// playing: false while paused, where only the input moves.
double StreamSeekFrame(const StreamFacts& facts, long long frame, bool playing = true,
                       long long* first_frame = nullptr);
double StreamSeek(const StreamFacts& facts, double target, bool playing = true);

// Whether the current header's sampling rate or channel count differs from
// the stream's first; what: "44100 Hz stereo to 48000 Hz mono".
bool FormatChanged(const StreamFacts& first, std::string& what);

const char* const kCannotSeek = "cannot seek in standard input or a pipe";

}  // namespace qvrplay
