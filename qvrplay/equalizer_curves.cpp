// SPDX-License-Identifier: MIT
// Equalizer gains from the command line: 32 numbers, the named curves, or a file of gains.
#include "equalizer_curves.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "small_file.h"

namespace qvrplay {
namespace {

// Exactly `want` gains from 0 to 8.
bool ParseCount(const std::string& text, const char* separators, float* gains, int want, std::string& error) {
    std::string s = text;
    int count = 0;
    char* save = nullptr;
    for (char* tok = strtok_r(s.data(), separators, &save); tok; tok = strtok_r(nullptr, separators, &save)) {
        char* end = nullptr;
        errno = 0;
        const double v = std::strtod(tok, &end);
        if (end == tok || *end != '\0' || errno || !std::isfinite(v) || v < 0 || v > 8) {
            error = std::string("bad equalizer gain '") + tok + "' (a number from 0 to 8)";
            return false;
        }
        if (count == want) {
            error = "more than " + std::to_string(want) + " equalizer gains";
            return false;
        }
        gains[count++] = float(v);
    }
    if (count != want) {
        error = "the equalizer takes " + std::to_string(want) + " gains, got " + std::to_string(count);
        return false;
    }
    return true;
}

bool ParseGains(const std::string& text, const char* separators, float gains[32], std::string& error) {
    return ParseCount(text, separators, gains, 32, error);
}

// An equalizer file holds 32 numbers (or 32 pairs) and comments; anything larger is not one.
constexpr size_t kEqualizerFileLimit = 8 * 1024;

// Gains by subband (each 689 Hz wide at 44.1 kHz): a smooth curve in dB,
// lowered as a whole so that its loudest band is at 0 dB. A boost is then a
// cut of everything else, and a track that does not clip flat does not clip
// with a preset either.
void Curve(float gains[32], double low_db, double mid_db, double high_db) {
    const double pre_gain = -std::max({low_db, mid_db, high_db});
    for (int sb = 0; sb < 32; ++sb) {
        const double x = sb / 31.0;
        const double db =
            x < 0.25 ? low_db + (mid_db - low_db) * (x / 0.25) : mid_db + (high_db - mid_db) * ((x - 0.25) / 0.75);
        gains[sb] = float(std::pow(10.0, (db + pre_gain) / 20.0));
    }
}

}  // namespace

bool EqualizerFromList(const std::string& list, float gains[32], std::string& error) {
    return ParseGains(list, ",", gains, error);
}

const char* EqualizerPresetNames() { return "flat, bass, treble, loudness, voice, radio"; }

bool EqualizerFromPreset(const std::string& name, float gains[32], std::string& error) {
    if (name == "flat")
        Curve(gains, 0, 0, 0);
    else if (name == "bass")
        Curve(gains, 6, 0, -1);
    else if (name == "treble")
        Curve(gains, -1, 0, 6);
    else if (name == "loudness")
        Curve(gains, 6, -1, 4);
    else if (name == "voice") {
        Curve(gains, -4, 3, -6);
        gains[0] = 0.4f;
    } else if (name == "radio") {
        for (int sb = 0; sb < 32; ++sb) gains[sb] = sb >= 1 && sb <= 6 ? 1.0f : 0.0f;
    } else {
        error = "unknown equalizer preset '" + name + "' (" + EqualizerPresetNames() + ")";
        return false;
    }
    return true;
}

bool EqualizerFromFile(const std::string& path, float gains[32], std::string& error) {
    std::string content;
    if (!ReadSmallFile(path, kEqualizerFileLimit, content, error)) {
        error = path + ": " + error;
        return false;
    }
    std::string text;
    std::vector<std::string> lines;  // those that hold anything
    size_t at = 0;
    while (at < content.size()) {
        size_t end = content.find('\n', at);
        if (end == std::string::npos) end = content.size();
        const std::string line = content.substr(at, end - at).substr(0, content.substr(at, end - at).find('#'));
        text += line + ' ';
        if (line.find_first_not_of(" \t\r") != std::string::npos) lines.push_back(line);
        at = end + 1;
    }
    // mpg123's layout: 32 lines of a left and a right factor. One set of gains serves both channels
    // here, so each band takes the mean of its two.
    if (lines.size() == 32) {
        float pairs[64];
        std::string pair_error;
        if (ParseCount(text, " \t\r\n,", pairs, 64, pair_error)) {
            for (int sb = 0; sb < 32; ++sb) gains[sb] = 0.5f * (pairs[2 * sb] + pairs[2 * sb + 1]);
            return true;
        }
    }
    if (!ParseGains(text, " \t\r\n,", gains, error)) {
        error = path + ": " + error;
        return false;
    }
    return true;
}

}  // namespace qvrplay
