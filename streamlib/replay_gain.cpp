// SPDX-License-Identifier: MIT
// ReplayGain fields: each format's own encoding of a gain and a peak, read
// into one record; a value out of any sensible range is taken as absent.
#include "replay_gain.h"

#include "tag_text.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace qvr::sys {
namespace {

// Gains beyond this are no loudness correction but damage.
constexpr float kGainLimitDb = 60.0f;
constexpr float kPeakLimit = 16.0f;

bool GainUsable(double db) { return std::isfinite(db) && std::fabs(db) <= kGainLimitDb; }
bool PeakUsable(double peak) { return std::isfinite(peak) && peak > 0 && peak <= kPeakLimit; }

void SetGain(float& field, double db) {
    if (field == QVRSYS_GAIN_UNKNOWN && GainUsable(db)) field = float(db);
}
void SetPeak(float& field, double peak) {
    if (field == 0 && PeakUsable(peak)) field = float(peak);
}

// A LAME gain field: 3 bits name (1 radio, 2 audiophile), 3 originator, a
// sign, and 9 bits of tenths of a dB.
bool LameGain(const uint8_t* p, int name, float* db) {
    const uint32_t v = uint32_t(p[0]) << 8 | p[1];
    if (int(v >> 13) != name || ((v >> 10) & 7) == 0) return false;  // originator 0: not set
    const float tenths = float(v & 0x1FF);
    *db = (v & 0x200 ? -tenths : tenths) / 10.0f;
    return true;
}

// Text of a TXXX part in its encoding, as lower-case ASCII (other characters dropped).
std::string AsciiOf(int enc, const uint8_t* p, size_t n) {
    std::string out;
    const bool wide = enc == 1 || enc == 2;
    size_t i = 0;
    if (enc == 1 && n >= 2 && ((p[0] == 0xFF && p[1] == 0xFE) || (p[0] == 0xFE && p[1] == 0xFF))) i = 2;
    const bool little = enc == 1 && n >= 2 && p[0] == 0xFF;
    for (; i + (wide ? 1 : 0) < n; i += wide ? 2 : 1) {
        const uint32_t c = wide ? (little ? p[i] | uint32_t(p[i + 1]) << 8 : uint32_t(p[i]) << 8 | p[i + 1]) : p[i];
        if (c == 0) break;
        if (c < 0x80) out += char(std::tolower(int(c)));
    }
    return out;
}

}  // namespace

void ReplayGainClear(QvrsysFacts* f) {
    f->replaygain_track_db = f->replaygain_album_db = QVRSYS_GAIN_UNKNOWN;
    f->replaygain_track_peak = f->replaygain_album_peak = 0;
}

void ReplayGainMerge(const ReplayGain& g, QvrsysFacts* f) {
    SetGain(f->replaygain_track_db, g.track_db);
    SetGain(f->replaygain_album_db, g.album_db);
    SetPeak(f->replaygain_track_peak, g.track_peak);
    SetPeak(f->replaygain_album_peak, g.album_peak);
}

ReplayGain ReplayGainFromLame(const uint8_t* l) {
    ReplayGain g;
    // The peak: a fraction of full scale in 1/2^23 steps, 0 when not measured.
    const uint32_t peak = uint32_t(l[11]) << 24 | uint32_t(l[12]) << 16 | uint32_t(l[13]) << 8 | l[14];
    float db;
    if (LameGain(l + 15, 1, &db)) {
        g.track_db = db;
        if (peak) g.track_peak = float(peak / 8388608.0);
    }
    if (LameGain(l + 17, 2, &db)) g.album_db = db;
    return g;
}

void ReplayGainFromTxxx(const uint8_t* body, size_t n, QvrsysFacts* f) {
    if (n < 2 || body[0] > 3) return;
    const int enc = body[0];
    const size_t end = 1 + TagStringEnd(enc, body + 1, n - 1);
    const std::string name = AsciiOf(enc, body + 1, end - 1);
    const std::string value = end < n ? AsciiOf(enc, body + end, n - end) : "";
    char* stop = nullptr;
    const double v = std::strtod(value.c_str(), &stop);
    if (stop == value.c_str()) return;
    if (name == "replaygain_track_gain")
        SetGain(f->replaygain_track_db, v);
    else if (name == "replaygain_album_gain")
        SetGain(f->replaygain_album_db, v);
    else if (name == "replaygain_track_peak")
        SetPeak(f->replaygain_track_peak, v);
    else if (name == "replaygain_album_peak")
        SetPeak(f->replaygain_album_peak, v);
}

void ReplayGainFromRva2(const uint8_t* body, size_t n, QvrsysFacts* f) {
    const size_t id_end = TagStringEnd(0, body, n);
    const std::string id = AsciiOf(0, body, id_end);
    const bool album = id == "album" || id == "audiophile";
    if (!album && id != "track" && id != "radio" && !id.empty()) return;
    // The master volume (type 1) is the one that counts for the whole track.
    for (size_t at = id_end; at + 4 <= n;) {
        const uint8_t type = body[at];
        const int16_t adjust = int16_t(uint16_t(body[at + 1]) << 8 | body[at + 2]);
        const int bits = body[at + 3];
        const size_t peak_bytes = size_t(bits + 7) / 8;
        if (at + 4 + peak_bytes > n) return;
        double peak = 0;
        if (bits > 0 && bits <= 32) {
            uint64_t raw = 0;
            for (size_t k = 0; k < peak_bytes; ++k) raw = raw << 8 | body[at + 4 + k];
            peak = double(raw) / double(uint64_t(1) << (bits - 1));
        }
        if (type == 1) {
            SetGain(album ? f->replaygain_album_db : f->replaygain_track_db, adjust / 512.0);
            if (peak > 0) SetPeak(album ? f->replaygain_album_peak : f->replaygain_track_peak, peak);
            return;
        }
        at += 4 + peak_bytes;
    }
}

}  // namespace qvr::sys
