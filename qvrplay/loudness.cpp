// SPDX-License-Identifier: MIT
// The stream's gain from its ReplayGain fields and the options, and the
// equalizer gains that carry it.
#include "loudness.h"

#include <algorithm>
#include <cmath>

#include "qvraudio.h"

namespace qvrplay {

double StreamGain(const Options& o, const StreamFacts& f, bool conversion) {
    double db = o.gain_db;
    double peak = 0;
    if (o.replaygain != ReplayGainMode::Off) {
        // Album gain where asked and given, else the track's.
        const bool album = o.replaygain == ReplayGainMode::Album && f.replaygain_album_db != kGainUnknown;
        const double rg = album ? f.replaygain_album_db : f.replaygain_track_db;
        if (rg != kGainUnknown) {
            db += rg;
            peak = album && f.replaygain_album_peak > 0 ? f.replaygain_album_peak : f.replaygain_track_peak;
        }
    }
    double factor = std::pow(10.0, db / 20.0);
    if (peak > 0 && factor * peak > 1.0) factor = 1.0 / peak;
    // Playback has the device's volume; a conversion has only this.
    if (conversion && o.volume_percent >= 0) factor *= o.volume_percent / 100.0;
    return factor;
}

void ApplyLoudness(const Options& o, const StreamFacts& f, bool conversion) {
    const double factor = StreamGain(o, f, conversion);
    if (!o.eq_given && factor == 1.0) return;
    float gains[32];
    for (int sb = 0; sb < 32; ++sb) gains[sb] = float((o.eq_given ? o.eq[sb] : 1.0f) * factor);
    AudioControl(QVR_CMD_EQUALIZER_SET, reinterpret_cast<intptr_t>(gains));
}

}  // namespace qvrplay
