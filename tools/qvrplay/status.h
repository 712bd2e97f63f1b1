// What the player shows: the facts of a stream, the one status line that is
// refreshed while it plays, and the plain line when not on a terminal.
#pragma once

#include <string>

namespace qvrplay {

struct StreamFacts {
    std::string name;
    int layer = 0;
    int bitrate_kbps = 0;
    int rate_hz = 0;
    int mode = 0;  // 0 stereo, 1 joint stereo, 2 dual channel, 3 single channel
    double total_seconds = 0;  // 0 when unknown
    double start_seconds = 0;  // where decoding began (--start)
    long long audio_bytes = 0;
};

const char* ModeName(int mode);
const char* LayerName(int layer);
std::string FormatTime(double seconds);  // m:ss, or h:mm:ss
std::string FormatFacts(const StreamFacts& f);  // "Layer III, 128 kbit/s, 44100 Hz, joint stereo"
// levels are 0..1 (peak of the sounding samples per channel).
std::string FormatStatusLine(const StreamFacts& f, double elapsed, bool paused, const char* channels,
                             int volume_percent, double level_left, double level_right, int columns);

}  // namespace qvrplay
