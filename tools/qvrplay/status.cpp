/*
 * Turns stream facts and the playing state into text, printing nothing and keeping nothing between
 * calls. FormatFacts gives the plain description, while FormatStatusLine composes one line held to
 * the terminal width. It builds the fixed part first, shares the columns left over between the
 * progress bar and the file name, and adds the two meters last.
 */
#include "status.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace qvrplay {

const char* ModeName(int mode) {
    static const char* const names[] = {"stereo", "joint stereo", "dual channel", "single channel"};
    // The mask keeps the index within the four names whatever value comes in.
    return names[mode & 3];
}

const char* LayerName(int layer) {
    switch (layer) {
        case 1: return "Layer I";
        case 2: return "Layer II";
        case 3: return "Layer III";
        default: return "Layer ?";
    }
}

std::string FormatTime(double seconds) {
    // Written as a negated test so that NaN becomes 0 along with negative times. Fractions are
    // then cut off, not rounded: 3725.9 shows as 1:02:05.
    if (!(seconds >= 0)) seconds = 0;
    const long s = long(seconds);
    char text[32];
    if (s >= 3600) std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
    else std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
    return text;
}

std::string FormatFacts(const StreamFacts& f) {
    char text[128];
    std::snprintf(text, sizeof text, "%s, %d kbit/s, %d Hz, %s", LayerName(f.layer), f.bitrate_kbps,
                  f.rate_hz, ModeName(f.mode));
    return text;
}

namespace {

std::string Bar(double fraction, int width, char full, char empty) {
    fraction = std::clamp(fraction, 0.0, 1.0);
    const int n = int(std::lround(fraction * width));
    return std::string(size_t(n), full) + std::string(size_t(width - n), empty);
}

// A level meter on a dB scale from -48 dB to 0 dB.
double MeterFraction(double level) {
    // Silence has no logarithm, so it is answered first. A level of 0.5 is about -6 dB, which
    // gives 42/48 or 0.875, 7 of 8 cells.
    if (level <= 0) return 0;
    const double db = 20 * std::log10(level);
    return std::clamp((db + 48) / 48, 0.0, 1.0);
}

}  // namespace

std::string FormatStatusLine(const StreamFacts& f, double elapsed, bool paused, const char* channels,
                             int volume_percent, double level_left, double level_right, int columns) {
    char head[256];
    std::string times = FormatTime(elapsed) + (f.total_seconds > 0 ? "/" + FormatTime(f.total_seconds) : "");
    static const char* const roman[] = {"?", "I", "II", "III"};
    std::snprintf(head, sizeof head, "%s L%s %dk %gkHz %s %s vol %d%% ", paused ? "||" : "> ",
                  roman[f.layer >= 1 && f.layer <= 3 ? f.layer : 0], f.bitrate_kbps, f.rate_hz / 1000.0,
                  channels, times.c_str(), volume_percent);
    std::string line = head;
    const int meter = 8;
    // One column stays free and 22 are set aside for the meters, which use 19. If 40 remain, the
    // bar gets 20 and the name at most 17, after 3 for the brackets and space.
    const int room = columns - 1 - int(line.size()) - (2 * meter + 6);
    std::string name = f.name;
    const size_t slash = name.find_last_of('/');
    if (slash != std::string::npos) name = name.substr(slash + 1);
    if (room >= 12) {
        const int bar = std::min(30, room / 2);
        const int name_room = room - bar - 3;
        // An unknown length leaves the bar out, which also avoids dividing by zero.
        if (f.total_seconds > 0) line += "[" + Bar(elapsed / f.total_seconds, bar, '#', '-') + "] ";
        if (name_room > 3) {
            if (int(name.size()) > name_room) name = name.substr(0, size_t(name_room - 1)) + "~";
            line = name + " " + line;
        }
    }
    line += "L" + Bar(MeterFraction(level_left), meter, '|', ' ') + " R" +
            Bar(MeterFraction(level_right), meter, '|', ' ');
    if (int(line.size()) > columns - 1) line.resize(size_t(columns - 1));
    return line;
}

}  // namespace qvrplay
