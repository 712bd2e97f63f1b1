// Opening a file through the library, with the reason in words when it fails.
#pragma once

#include <string>

#include "options.h"
#include "status.h"

namespace qvrplay {

// Opens and initialises the stream, and moves to --start; on failure returns
// false with the reason ("no such file", "not an MPEG audio stream", ...).
// need_device: playback, where a missing wave device is an error.
bool StreamOpen(const std::string& path, const Options& options, bool initialise, bool need_device,
                StreamFacts& facts, std::string& reason);
// Seconds of audio per byte of stream, from the first header (0 if unknown).
double SecondsPerByte(const StreamFacts& facts);
// Moves decoding to about `target` seconds into the stream (held within it)
// and returns where it went; the device, if open, is reset first.
double StreamSeek(const StreamFacts& facts, double target);

}  // namespace qvrplay
