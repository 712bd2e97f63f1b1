// SPDX-License-Identifier: MIT
// What the player shows: the facts of a stream, the one status line that is
// refreshed while it plays, and the plain line when not on a terminal.
#pragma once

#include <string>

#include "clean_text.h"

namespace qvrplay {

struct Tags {
    std::string title, artist, album, year, track, genre, comment;
};

struct StreamFacts {
    std::string name;
    int layer = 0;
    int bitrate_kbps = 0;  // of the first frame
    int rate_hz = 0;
    int mode = 0;                     // 0 stereo, 1 joint stereo, 2 dual channel, 3 single channel
    int samples_per_frame = 0;        // per channel: 384, 576 or 1152
    long long frames = -1;            // audio frames in the stream, -1 unknown
    bool frames_from_header = false;  // counted by a Xing/VBRI frame, not by a scan
    bool vbr = false;
    bool seekable = true;    // false for standard input and pipes
    int encoder_delay = -1;  // samples, from the LAME header; -1 unknown
    int encoder_padding = -1;
    double total_seconds = 0;  // 0 when unknown
    double start_seconds = 0;  // where decoding began (--start, -k)
    long long start_frame = 0;
    long long audio_bytes = 0;
    long long frame_bytes = -1;  // what the stream's frames span, -1 unknown
    bool frame_index = false;    // the stream library finds the byte of any frame
    Tags tags;
    // Gapless playback: where the kept audio ends, in output samples of the
    // decoder's timeline (-1 untrimmed), and output samples per stream sample.
    long long trim_end = -1;
    int out_div = 1;
    // ReplayGain as recorded, kGainUnknown when not; peaks 0 when not.
    double replaygain_track_db = -1000, replaygain_track_peak = 0;
    double replaygain_album_db = -1000, replaygain_album_peak = 0;
};

constexpr double kGainUnknown = -1000;

const char* ModeName(int mode);
const char* LayerName(int layer);
std::string FormatTime(double seconds);     // m:ss, or h:mm:ss
std::string FormatPrecise(double seconds);  // m:ss.ss
// "Layer III, 128 kbit/s, 44100 Hz, joint stereo" (VBR: "VBR 190 kbit/s average")
std::string FormatFacts(const StreamFacts& f);
// The one line for a stream whose frames stop matching before its end.
std::string StoppedEarly(double at, double total);
// "Title" by Artist, or the file name without its folders when there are no tags.
std::string DisplayTitle(const StreamFacts& f);

int DisplayWidth(const std::string& utf8);

struct StatusView {
    bool paused = false;
    double elapsed = 0;
    double total = 0;  // 0 unknown
    std::string title;
    int layer = 0;
    int bitrate_kbps = 0;
    int rate_hz = 0;
    const char* channels = "stereo";
    int volume_percent = 0;
    double level_left = 0, level_right = 0;  // 0..1, peak of the sounding samples
    int index = 0, count = 0;                // place in the playlist, shown as n/N when count > 1
};

// One line of at most columns - 1 display columns (the last column would
// wrap on many terminals): fixed fields in a fixed order. As the width
// shrinks the codec details go first and the title and artist last; room
// to spare widens the progress bar.
std::string FormatStatusLine(const StatusView& view, int columns);

}  // namespace qvrplay
