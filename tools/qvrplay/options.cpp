/*
 * Turns the command line into an Options record for the rest of the player. One pass over the
 * arguments fills the record, and the checks that need the whole line, such as the number of
 * files, follow it. Number and time texts go through strict parsers that refuse trailing
 * characters, while equalizer gains are left to the equalizer functions. The first error stops the
 * parse with a message in error, and by then the record may be partly filled.
 */
#include "options.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "equalizer_curves.h"

namespace qvrplay {
namespace {

// Accepts a decimal number only if it uses up the whole text and lies in low..high, both included:
// for 0 to 8, "8" passes while "9" and "8x" fail. The empty text needs its own test, because
// strtol reads it as 0 and stops at the terminator. value is overwritten even on failure, so
// callers use it only after true.
bool ParseInt(const std::string& text, long low, long high, long& value) {
    char* end = nullptr;
    errno = 0;
    value = std::strtol(text.c_str(), &end, 10);
    return !text.empty() && *end == '\0' && errno == 0 && value >= low && value <= high;
}

}  // namespace

// Reads one to three fields separated by colons, the last being seconds. seconds is written only
// on success, so a refused text leaves the earlier start time alone.
bool ParseTime(const std::string& text, double& seconds) {
    if (text.empty()) return false;
    double total = 0;
    size_t start = 0;
    int fields = 0;
    for (;;) {
        const size_t colon = text.find(':', start);
        const std::string part = text.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        char* end = nullptr;
        const double v = std::strtod(part.c_str(), &end);
        // An empty part catches "1:" and ":30". strtod also accepts "inf" and "nan", which
        // isfinite refuses.
        if (part.empty() || *end != '\0' || !std::isfinite(v) || v < 0) return false;
        // Each further field moves the earlier ones up by a factor of 60: "1:02:03" goes 1, 62,
        // 3723. Fields are not held below 60, so "90:00" is 5400 s, and fractions such as "1:30.5"
        // work.
        total = total * 60 + v;
        if (++fields > 3) return false;
        if (colon == std::string::npos) break;
        start = colon + 1;
    }
    seconds = total;
    return true;
}

// The text is a printf format whose one conversion takes the preset names, so a literal percent
// sign added here must be doubled.
void PrintUsage() {
    std::printf(
        "usage: qvrplay [options] FILE...\n"
        "Plays MPEG audio files (Layers I, II and III), or converts them.\n"
        "\n"
        "output:\n"
        "  -w, --wav FILE        decode to a WAV file without playback (one file only)\n"
        "  -s, --stdout          write raw 16-bit PCM to standard output\n"
        "  -t, --test            decode without output and report the decode speed\n"
        "  -o, --output DEVICE   default, alsa:NAME, virtual, virtual-fast, none\n"
        "  -i, --info            print what each stream is, decode nothing\n"
        "      --dump FILE       copy the raw audio stream to FILE\n"
        "      --benchmark       time the decoder, stream reads and device writes\n"
        "channels and rate:\n"
        "  -0, --left            left channel only      -1, --right   right channel only\n"
        "  -m, --mono            both channels mixed    -2, --half    half sampling rate\n"
        "      --full            full-rate synthesis (default: interpolated)\n"
        "      --cpu mmx|float   the synthesis form (default: the processor's)\n"
        "sound:\n"
        "  -e, --eq G1,...,G32   32 subband gains (1 = unchanged)\n"
        "      --eq-preset NAME  %s\n"
        "  -E FILE               32 gains from a text file\n"
        "      --echo N          echo delayed by N buffers (1..8, 0 off)\n"
        "  -f, --volume PERCENT  device volume\n"
        "      --start TIME      start at [mm:]ss\n"
        "general:\n"
        "  -q, --quiet  -v, --verbose  -h, --help  --version\n"
        "\n"
        "keys while playing: space pause, left/right seek 10 s, up/down volume,\n"
        "n next file, c channels (stereo/left/right/mix), q quit\n",
        EqualizerPresetNames());
}

// Options and files may come in any order. A repeated setting takes its last value, and so does
// the output: "-t -i" only prints the facts. Short options cannot be joined, so "-qs" is unknown.
bool ParseOptions(int argc, char** argv, Options& o, std::string& error) {
    bool only_files = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Takes the next argument as the option's value and moves i past it, so the loop does not
        // read it again. The argument is taken whatever it looks like, even with a leading dash.
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) {
                error = "option " + a + " needs a value";
                return false;
            }
            out = argv[++i];
            return true;
        };
        std::string v;
        // A lone "-" and an empty argument count as file names. After "--" everything does, which
        // allows names that begin with a dash.
        if (only_files || a.empty() || a[0] != '-' || a == "-") {
            o.files.push_back(a);
        } else if (a == "--") {
            only_files = true;
        } else if (a == "-h" || a == "--help") {
            o.help = true;
        } else if (a == "--version") {
            o.version = true;
        } else if (a == "-q" || a == "--quiet") {
            o.verbosity = 0;
        } else if (a == "-v" || a == "--verbose") {
            o.verbosity = 2;
        } else if (a == "-w" || a == "--wav") {
            if (!value(o.out_path)) return false;
            o.output = Output::Wav;
        } else if (a == "-s" || a == "--stdout") {
            o.output = Output::Stdout;
        } else if (a == "-t" || a == "--test") {
            o.output = Output::Test;
        } else if (a == "-i" || a == "--info") {
            o.output = Output::Info;
        } else if (a == "--benchmark") {
            o.output = Output::Benchmark;
        } else if (a == "--dump") {
            if (!value(o.out_path)) return false;
            o.output = Output::Dump;
        } else if (a == "-o" || a == "--output") {
            if (!value(o.device)) return false;
            o.device_given = true;
        } else if (a == "-0" || a == "--left") {
            o.channel_mode = QVR_CHANNEL_LEFT;
        } else if (a == "-1" || a == "--right") {
            o.channel_mode = QVR_CHANNEL_RIGHT;
        } else if (a == "-m" || a == "--mono") {
            o.channel_mode = QVR_CHANNEL_MIX;
        } else if (a == "-2" || a == "--half") {
            o.rate_mode = QVR_RATE_HALF;
        } else if (a == "--full") {
            o.rate_mode = QVR_RATE_FULL;
        } else if (a == "--cpu") {
            if (!value(v)) return false;
            if (v == "mmx") o.synthesis = 1;
            else if (v == "float") o.synthesis = 0;
            else {
                error = "--cpu takes mmx or float, not '" + v + "'";
                return false;
            }
        } else if (a == "-e" || a == "--eq") {
            // error is set by whichever step failed, the missing value or the gains. The three
            // equalizer options fill the same array, and eq_given makes the conversions send it.
            if (!value(v) || !EqualizerFromList(v, o.eq, error)) return false;
            o.eq_given = true;
        } else if (a == "--eq-preset") {
            if (!value(v) || !EqualizerFromPreset(v, o.eq, error)) return false;
            o.eq_given = true;
        } else if (a == "-E") {
            if (!value(v) || !EqualizerFromFile(v, o.eq, error)) return false;
            o.eq_given = true;
        } else if (a == "--echo") {
            long n = 0;
            if (!value(v)) return false;
            if (!ParseInt(v, 0, 8, n)) {
                error = "--echo takes a number of buffers from 0 to 8, not '" + v + "'";
                return false;
            }
            o.echo = int(n);
        } else if (a == "-f" || a == "--volume") {
            long n = 0;
            if (!value(v)) return false;
            if (!ParseInt(v, 0, 100, n)) {
                error = "--volume takes a percentage from 0 to 100, not '" + v + "'";
                return false;
            }
            o.volume_percent = int(n);
        } else if (a == "--start") {
            if (!value(v)) return false;
            if (!ParseTime(v, o.start_seconds)) {
                error = "--start takes a time as [mm:]ss, not '" + v + "'";
                return false;
            }
        } else {
            error = "unknown option " + a;
            return false;
        }
    }
    // Help and version need no file, so they return before the file checks. They do not end the
    // loop early, so a wrong option elsewhere on the line is still an error.
    if (o.help || o.version) return true;
    if (o.files.empty()) {
        error = "no file given";
        return false;
    }
    // Both write to the single out_path, which is truncated at each opening, so a second input
    // would replace the result of the first.
    if ((o.output == Output::Wav || o.output == Output::Dump) && o.files.size() > 1) {
        error = "-w and --dump take one input file";
        return false;
    }
    return true;
}

}  // namespace qvrplay
