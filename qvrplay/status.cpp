// SPDX-License-Identifier: MIT
// The facts of a stream, the status line refreshed while it plays, and the
// plain line when not on a terminal.
#include "status.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace qvrplay {

// Turns stream facts and playing state into the text shown to the person: times, the one-line
// description of a stream, its title and the status line. FormatStatusLine builds its fields from
// one StatusView, drops some until the title fits, then gives the bar and the title the columns
// left over. No state is kept between calls, so each line depends only on its arguments. Title
// widths are counted in terminal columns, not bytes, by decoding UTF-8 and looking up each code
// point.
const char* ModeName(int mode) {
    static const char* const names[] = {"stereo", "joint stereo", "dual channel", "single channel"};
    // The mask keeps the index within 0..3 whatever mode holds.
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
    // Written as a negation so that NaN, which fails every comparison, becomes 0 as negative times
    // do.
    if (!(seconds >= 0)) seconds = 0;
    const long s = long(seconds);
    char text[32];
    // Fractions are cut, not rounded: 3725.9 gives 1:02:05.
    if (s >= 3600)
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
    else
        std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
    return text;
}

std::string FormatPrecise(double seconds) {
    if (!(seconds >= 0)) seconds = 0;
    // Rounding comes before the split into minutes and seconds, so a carry reaches the minutes:
    // 59.999 becomes 6000 hundredths and prints 1:00.00, not 0:60.00.
    const long hundredths = std::lround(seconds * 100);
    char text[40];
    std::snprintf(text, sizeof text, "%ld:%02ld.%02ld", hundredths / 6000, hundredths / 100 % 60, hundredths % 100);
    return text;
}

std::string FormatFacts(const StreamFacts& f) {
    char rate[64];
    // The average needs both a length and a byte count: 4,750,000 bytes over 200 s give 190
    // kbit/s. The test for a positive length also keeps the division from zero.
    if (f.vbr && f.total_seconds > 0 && f.audio_bytes > 0)
        std::snprintf(rate, sizeof rate, "VBR %d kbit/s average",
                      int(std::lround(f.audio_bytes * 8 / f.total_seconds / 1000)));
    else if (f.vbr)
        std::snprintf(rate, sizeof rate, "VBR, average unknown");
    else
        std::snprintf(rate, sizeof rate, "%d kbit/s", f.bitrate_kbps);
    char text[160];
    std::snprintf(text, sizeof text, "%s, %s, %d Hz, %s", LayerName(f.layer), rate, f.rate_hz, ModeName(f.mode));
    return text;
}

std::string StoppedEarly(double at, double total) {
    return "the stream stops early, at " + FormatPrecise(at) + (total > 0 ? " of " + FormatPrecise(total) : "") +
           ": what follows is not frames of the same stream";
}

std::string DisplayTitle(const StreamFacts& f) {
    // An artist without a title is not used; the file name stands in then.
    if (!f.tags.title.empty())
        return TerminalSafe(f.tags.artist.empty() ? f.tags.title : f.tags.artist + " - " + f.tags.title);
    const size_t slash = f.name.find_last_of('/');
    return TerminalSafe(slash == std::string::npos ? f.name : f.name.substr(slash + 1));
}

namespace {

int CodePointWidth(uint32_t cp) {
    // Combining marks, the zero-width space and variation selectors take no column of their own.
    if ((cp >= 0x300 && cp <= 0x36F) || cp == 0x200B || (cp >= 0xFE00 && cp <= 0xFE0F)) return 0;
    const bool wide =
        (cp >= 0x1100 && cp <= 0x115F) || (cp >= 0x2E80 && cp <= 0xA4CF) || (cp >= 0xAC00 && cp <= 0xD7A3) ||
        (cp >= 0xF900 && cp <= 0xFAFF) || (cp >= 0xFE30 && cp <= 0xFE4F) || (cp >= 0xFF00 && cp <= 0xFF60) ||
        (cp >= 0xFFE0 && cp <= 0xFFE6) || (cp >= 0x1F300 && cp <= 0x1FAFF) || (cp >= 0x20000 && cp <= 0x3FFFD);
    return wide ? 2 : 1;
}

// text cut or padded to exactly width columns; a cut ends in '~'.
std::string FitWidth(const std::string& text, int width) {
    if (width <= 0) return "";
    std::string out;
    int used = 0;
    const bool cut = DisplayWidth(text) > width;
    // A cut text gives up one column for the '~'.
    const int room = cut ? width - 1 : width;
    for (size_t at = 0; at < text.size();) {
        uint32_t cp = 0;
        const int n = DecodeUtf8(text, at, cp);
        const int w = CodePointWidth(cp);
        // A wide character is never split. Three of them in width 4 leave room 3: one fits, then
        // '~', and the padding below fills the fourth column.
        if (used + w > room) break;
        out.append(text, at, size_t(n));
        used += w;
        at += size_t(n);
    }
    if (cut) {
        out += '~';
        ++used;
    }
    return out + std::string(size_t(width - used), ' ');
}

std::string Bar(double fraction, int width, char full, char empty) {
    // With the fraction in 0..1, n stays within 0..width and neither count below goes negative.
    fraction = std::clamp(fraction, 0.0, 1.0);
    const int n = int(std::lround(fraction * width));
    return std::string(size_t(n), full) + std::string(size_t(width - n), empty);
}

// A level meter on a dB scale from -48 dB to 0 dB.
double MeterFraction(double level) {
    // Zero has no finite logarithm, so silence is answered first.
    if (level <= 0) return 0;
    const double db = 20 * std::log10(level);
    // Half of full scale is about -6 dB, which gives 0.87, or 5 of 6 bars.
    return std::clamp((db + 48) / 48, 0.0, 1.0);
}

std::string Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Printf(const char* format, ...) {
    char text[128];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

}  // namespace

int DisplayWidth(const std::string& utf8) {
    int width = 0;
    for (size_t at = 0; at < utf8.size();) {
        uint32_t cp = 0;
        const int n = DecodeUtf8(utf8, at, cp);
        // A decode length of 0 counts as one column and one byte, so the loop still advances.
        width += n ? CodePointWidth(cp) : 1;
        at += n ? size_t(n) : 1;
    }
    return width;
}

std::string FormatStatusLine(const StatusView& v, int columns) {
    const int room = std::max(columns - 1, 1);
    // The fields in the order they stand on the line. The times are padded
    // to the width of the total, so nothing moves as the seconds go by.
    const std::string total = v.total > 0 ? FormatTime(v.total) : "";
    std::string elapsed = FormatTime(v.elapsed);
    // With a total of 1:02:05, an elapsed 3:05 gets three spaces in front.
    if (elapsed.size() < total.size()) elapsed.insert(0, total.size() - elapsed.size(), ' ');
    static const char* const layers[] = {"L?", "L1", "L2", "L3"};
    // 44100 shows as 44.1k and 48000 as 48k; both are padded to six columns below.
    const char* const rates = v.rate_hz % 1000 ? "%.4gk" : "%.0fk";
    // The order here is both the order on the line and the index into text, so the initialisers
    // below must follow it.
    enum Field { State, Place, Time, Progress, Title, Layer, BitRate, Rate, Channels, Volume, Meter, kFields };
    constexpr int kBarLeast = 10, kBarMost = 60;
    // An empty entry means the field is absent: it takes neither room nor a separator.
    std::string text[kFields] = {
        v.paused ? "||" : "> ",
        v.count > 1 ? Printf("%d/%d", v.index, v.count) : "",
        elapsed + (total.empty() ? "" : "/" + total),
        v.total > 0 ? "[" + Bar(v.elapsed / v.total, kBarLeast, '#', '-') + "]" : "",
        "",
        layers[v.layer >= 1 && v.layer <= 3 ? v.layer : 0],
        Printf("%3dk", v.bitrate_kbps),
        Printf("%6s", Printf(rates, v.rate_hz / 1000.0).c_str()),
        Printf("%-6s", v.channels),
        Printf("vol %3d%%", v.volume_percent),
        "L" + Bar(MeterFraction(v.level_left), 6, '|', ' ') + " R" + Bar(MeterFraction(v.level_right), 6, '|', ' '),
    };
    // Left out first to last until the whole title fits; the state, the
    // place, the time and the title stay.
    static constexpr Field kDropOrder[] = {Layer, Rate, BitRate, Channels, Meter, Volume, Progress};
    const int title_width = DisplayWidth(v.title);
    bool shown[kFields];
    std::fill(std::begin(shown), std::end(shown), true);
    auto fixed_width = [&]() {
        int width = 0;
        for (int f = 0; f < kFields; ++f)
            if (shown[f] && f != Title && !text[f].empty()) width += int(text[f].size()) + 1;
        return width;
    };
    // In 80 columns, with times like 0:05/4:00, stereo and no place, the fixed fields take 72 of
    // 79. A title of 20 columns drops Layer, Rate and BitRate, which leaves 57, and the 2 spare
    // columns widen the bar to 12.
    for (Field f : kDropOrder) {
        if (room - fixed_width() >= title_width) break;
        shown[f] = false;
    }
    // What is left over widens the bar.
    if (shown[Progress] && !text[Progress].empty()) {
        const int spare = room - fixed_width() - title_width;
        if (spare > 0) {
            const int width = std::min(kBarLeast + spare, kBarMost);
            text[Progress] = "[" + Bar(v.elapsed / v.total, width, '#', '-') + "]";
        }
    }
    // The padding pushes the fields after the title to the right edge; with no room left the title
    // becomes empty and is skipped.
    text[Title] = FitWidth(v.title, room - fixed_width());
    std::string line;
    for (int f = 0; f < kFields; ++f) {
        if (!shown[f] || text[f].empty()) continue;
        if (!line.empty()) line += ' ';
        line += text[f];
    }
    // Only a terminal too narrow for the time itself gets a cut line.
    if (DisplayWidth(line) > room) line = FitWidth(line, room);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    return line;
}

}  // namespace qvrplay
