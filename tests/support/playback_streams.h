// SPDX-License-Identifier: MIT
// Real streams for the playback tests, made once per build by the encoders
// (and the Layer I conformance stream when ../shared is there).
#pragma once

#include <string>

namespace qvrtest {

struct PlaybackStreams {
    std::string l1;         // Layer I, 44.1 kHz stereo ("" without ../shared)
    std::string l2;         // twolame, 44.1 kHz stereo, 1.5 s
    std::string l2_mono24;  // twolame, 24 kHz single channel (low sampling frequency)
    std::string l3;         // lame, 44.1 kHz joint stereo
    std::string l3_22;      // lame, 22.05 kHz (MPEG-2)
    std::string l2_long;    // twolame, about 30 s
    std::string system;     // an MPEG-1 system stream with a Layer II track ("" without ffmpeg)
    bool ok = false;        // sox, twolame and lame were there and made their files
};

const PlaybackStreams& PlaybackStreamFiles();

}  // namespace qvrtest
