// SPDX-License-Identifier: MIT
#include "options.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "equalizer_curves.h"

namespace qvrplay {
namespace {

bool ParseInt(const std::string& text, long long low, long long high, long long& value) {
    char* end = nullptr;
    errno = 0;
    value = std::strtoll(text.c_str(), &end, 10);
    return !text.empty() && *end == '\0' && errno == 0 && value >= low && value <= high;
}

// Letters that mean something else in mpg123: typed from habit, they get a
// pointer to our spelling instead of a surprise.
struct Habit {
    const char* letter;
    const char* ours;
    const char* theirs;
};
constexpr Habit kHabits[] = {
    {"-e", "--eq", "an output encoding"},
    {"-f", "--volume", "a sample scale"},
    {"-i", "--info", "an index scan"},
};

}  // namespace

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
        if (part.empty() || *end != '\0' || !std::isfinite(v) || v < 0) return false;
        total = total * 60 + v;
        if (++fields > 3) return false;
        if (colon == std::string::npos) break;
        start = colon + 1;
    }
    seconds = total;
    return true;
}

bool IsConversion(const Options& o) { return o.output == Output::Wav || o.output == Output::Stdout; }

void PrintUsage() {
    std::printf(
        "usage: qvrplay [options] FILE...\n"
        "Plays MPEG audio files (Layers I, II and III), or converts them.\n"
        "FILE may be - (standard input) or a playlist (.m3u, .m3u8, .pls).\n"
        "\n"
        "output:\n"
        "  -w, --wav FILE        decode to a WAV file without playback (- standard output)\n"
        "  -s, --stdout          write raw 16-bit PCM to standard output\n"
        "      --no-gapless      keep the encoder's delay and padding in -w and -s\n"
        "  -t, --test            decode without output and report the decode speed\n"
        "  -o, --output DEVICE   default, alsa, alsa:NAME, virtual, virtual-fast, none\n"
        "  -a, --audiodevice NAME  the ALSA device NAME\n"
        "      --info            print what each stream is and its tags, decode nothing\n"
        "      --dump FILE       copy the raw audio stream to FILE\n"
        "      --benchmark       time the decoder, stream reads and device writes\n"
        "input:\n"
        "  -@, --list FILE       play the files of a playlist\n"
        "  -z, --shuffle         play the files in random order\n"
        "      --loop N          play the list N times (-1 for ever)\n"
        "  -k, --skip N          start at frame N      -n, --frames N  decode N frames\n"
        "      --start TIME      start at [[h:]mm:]ss\n"
        "channels and rate:\n"
        "  -0, --left            left channel only      -1, --right   right channel only\n"
        "  -m, --mono            both channels mixed    -2, --2to1    half sampling rate\n"
        "      --full            full-rate synthesis    --interpolate  full rate by interpolation\n"
        "      --cpu mmx|float|precise  the synthesis form (precise: exact, for conversions)\n"
        "  (playback: interpolated, the processor's form; -w and -s: --full --cpu float)\n"
        "sound:\n"
        "      --eq G1,...,G32   32 subband gains (1 = unchanged)\n"
        "      --eq-preset NAME  %s\n"
        "  -E, --equalizer FILE  32 gains from a text file\n"
        "      --echo N          echo delayed by N buffers (1..8, 0 off)\n"
        "      --volume PERCENT  device volume\n"
        "general:\n"
        "  -q, --quiet  -v, --verbose  -h, -?, --help  --version\n"
        "\n"
        "keys while playing: space pause, left/right seek 10 s, up/down volume,\n"
        "n next file, c channels (stereo/left/right/mix), q quit\n",
        EqualizerPresetNames());
}

bool ParseOptions(int argc, char** argv, Options& o, std::string& error) {
    bool only_files = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) {
                error = "option " + a + " needs a value";
                return false;
            }
            out = argv[++i];
            return true;
        };
        auto number = [&](long long low, long long high, long long& out, const char* what) {
            std::string v;
            if (!value(v)) return false;
            if (!ParseInt(v, low, high, out)) {
                error = a + " takes " + what + ", not '" + v + "'";
                return false;
            }
            return true;
        };
        std::string v;
        long long n = 0;
        if (only_files || a.empty() || a[0] != '-' || a == "-") {
            o.files.push_back(a);
        } else if (a == "--") {
            only_files = true;
        } else if (a == "-h" || a == "-?" || a == "--help") {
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
        } else if (a == "--no-gapless" || a == "--gapless") {
            o.gapless = a == "--gapless";
        } else if (a == "-t" || a == "--test") {
            o.output = Output::Test;
        } else if (a == "--info") {
            o.output = Output::Info;
        } else if (a == "--benchmark") {
            o.output = Output::Benchmark;
        } else if (a == "--dump") {
            if (!value(o.out_path)) return false;
            o.output = Output::Dump;
        } else if (a == "-o" || a == "--output") {
            if (!value(o.device)) return false;
            if (o.device == "alsa") o.device = "alsa:default";
            o.device_given = true;
        } else if (a == "-a" || a == "--audiodevice") {
            if (!value(v)) return false;
            o.device = "alsa:" + v;
            o.device_given = true;
        } else if (a == "-@" || a == "--list") {
            if (!value(v)) return false;
            o.lists.push_back(v);
        } else if (a == "-z" || a == "--shuffle") {
            o.shuffle = true;
        } else if (a == "--loop") {
            if (!number(-1, 1000000, n, "a count (-1 for ever)")) return false;
            o.loops = long(n);
        } else if (a == "-k" || a == "--skip") {
            if (!number(0, 1LL << 40, o.skip_frames, "a number of frames")) return false;
        } else if (a == "-n" || a == "--frames") {
            if (!number(0, 1LL << 40, o.frame_count, "a number of frames")) return false;
        } else if (a == "-0" || a == "--left" || a == "--single0") {
            o.channel_mode = QVR_CHANNEL_LEFT;
        } else if (a == "-1" || a == "--right" || a == "--single1") {
            o.channel_mode = QVR_CHANNEL_RIGHT;
        } else if (a == "-m" || a == "--mono" || a == "--mix") {
            o.channel_mode = QVR_CHANNEL_MIX;
        } else if (a == "-2" || a == "--2to1" || a == "--half") {
            o.rate_mode = QVR_RATE_HALF;
            o.rate_given = true;
        } else if (a == "--full") {
            o.rate_mode = QVR_RATE_FULL;
            o.rate_given = true;
        } else if (a == "--interpolate") {
            o.rate_mode = QVR_RATE_INTERPOLATED;
            o.rate_given = true;
        } else if (a == "--cpu") {
            if (!value(v)) return false;
            if (v == "mmx")
                o.synthesis = 1;
            else if (v == "float")
                o.synthesis = 0;
            else if (v == "precise")
                o.synthesis = 2;
            else {
                error = "--cpu takes mmx, float or precise, not '" + v + "'";
                return false;
            }
        } else if (a == "--eq") {
            if (!value(v) || !EqualizerFromList(v, o.eq, error)) return false;
            o.eq_given = true;
        } else if (a == "--eq-preset") {
            if (!value(v) || !EqualizerFromPreset(v, o.eq, error)) return false;
            o.eq_given = true;
        } else if (a == "-E" || a == "--equalizer") {
            if (!value(o.eq_file) || !EqualizerFromFile(o.eq_file, o.eq, error)) return false;
            o.eq_given = true;
        } else if (a == "--echo") {
            if (!number(0, 8, n, "a number of buffers from 0 to 8")) return false;
            o.echo = int(n);
        } else if (a == "--volume") {
            if (!number(0, 100, n, "a percentage from 0 to 100")) return false;
            o.volume_percent = int(n);
        } else if (a == "--start") {
            if (!value(v)) return false;
            if (!ParseTime(v, o.start_seconds)) {
                error = "--start takes a time as [[h:]mm:]ss, not '" + v + "'";
                return false;
            }
        } else {
            error = "unknown option " + a;
            for (const Habit& h : kHabits)
                if (a == h.letter) error = a + " is " + h.theirs + " in mpg123; qvrplay spells its option " + h.ours;
            return false;
        }
    }
    if (o.help || o.version) return true;
    if (o.files.empty() && o.lists.empty()) {
        error = "no file given";
        return false;
    }
    if (o.start_seconds > 0 && o.skip_frames > 0) {
        error = "--start and -k both say where to start; give one";
        return false;
    }
    return true;
}

}  // namespace qvrplay
