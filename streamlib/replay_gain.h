// SPDX-License-Identifier: MIT
// ReplayGain as files record it: the LAME extension's two gain fields and
// peak, ID3v2 TXXX replaygain_* frames, and RVA2 frames.
#pragma once

#include <cstddef>
#include <cstdint>

#include "qvrsys.h"

namespace qvr::sys {

struct ReplayGain {
    float track_db = QVRSYS_GAIN_UNKNOWN, track_peak = 0;
    float album_db = QVRSYS_GAIN_UNKNOWN, album_peak = 0;
};

// Marks every ReplayGain field of the facts unknown.
void ReplayGainClear(QvrsysFacts* facts);
// Fills the fields still unknown from g.
void ReplayGainMerge(const ReplayGain& g, QvrsysFacts* facts);

// The 36-byte LAME extension (from its version string on).
ReplayGain ReplayGainFromLame(const uint8_t* lame);

// The body of a TXXX frame: encoding, description, value. Fills what its
// description names (replaygain_track_gain, _track_peak, _album_gain,
// _album_peak) into the facts fields still unknown.
void ReplayGainFromTxxx(const uint8_t* body, size_t n, QvrsysFacts* facts);

// The body of an RVA2 frame: identification ("track", "album", ...), then
// per channel its type, a 16-bit gain in 1/512 dB and a peak.
void ReplayGainFromRva2(const uint8_t* body, size_t n, QvrsysFacts* facts);

}  // namespace qvr::sys
