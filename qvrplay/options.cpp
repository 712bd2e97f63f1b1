// SPDX-License-Identifier: MIT
// Parsing qvrplay's command line into its options, and the usage text.
#include "options.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "equalizer_curves.h"

namespace qvrplay {
namespace {

// Takes the text only when all of it is one decimal number within low and high, so \"12x\" and an
// empty text fail. The value is written even on failure; callers must go by the result.
bool ParseInt(const std::string& text, long long low, long long high, long long& value) {
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so an older error would
    // otherwise reject a good number.
    errno = 0;
    value = std::strtoll(text.c_str(), &end, 10);
    return !text.empty() && *end == '\0' && errno == 0 && value >= low && value <= high;
}

// Letters that mean something else in mpg123: typed from habit, they get a
// pointer to our spelling instead of a surprise.
struct Habit {
    // The three texts fill one sentence at the end of ParseOptions: letter is what was typed,
    // theirs its meaning in mpg123, ours the option to use here. An entry takes effect only while
    // its letter is not an option of qvrplay, since the table is read after all others have failed
    // to match.
    const char* letter;
    const char* ours;
    const char* theirs;
};
constexpr Habit kHabits[] = {
    {"-f", "--volume", "a sample scale"},
    {"-i", "--info", "an index scan"},
};

}  // namespace

// Reads one to three fields split by colons, from the left, multiplying the sum by 60 before
// adding the next: \"1:02:03\" goes 1, 62, 3723. The leading field has no upper limit, so \"90\"
// is 90 seconds, while \"1:75\" is refused. Fractions pass, as in \"1:30.5\". The caller's seconds
// change only on success.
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
        // An empty part, as after the colon in \"1:\", needs its own test: strtod stops at once on
        // the terminator, which looks like a number read to its end. The isfinite test is there
        // because strtod also accepts \"inf\" and \"nan\".
        if (part.empty() || *end != '\0' || !std::isfinite(v) || v < 0) return false;
        // Below the leading field, minutes and seconds stay under 60.
        if (fields > 0 && v >= 60) return false;
        total = total * 60 + v;
        // Counted after the field is added, so three fields pass and a fourth fails.
        if (++fields > 3) return false;
        if (colon == std::string::npos) break;
        start = colon + 1;
    }
    seconds = total;
    return true;
}

// True for the outputs that keep decoded samples. ParseOptions allows -e by it, and main picks the
// precise synthesis and drops the default rate mode by it. --dump does not count, as it copies the
// stream undecoded.
bool IsConversion(const Options& o) { return o.output == Output::Wav || o.output == Output::Stdout; }

// The output is tested first because --dump stores its name in out_path too, and a %n there must
// not start a batch. \"-W out\" and \"-w out/%n.flac\" both qualify.
bool IsBatch(const Options& o) {
    return o.output == Output::Wav && (!o.out_dir.empty() || o.out_path.find("%n") != std::string::npos);
}

// The text is a printf format: a literal percent sign must be doubled, as in %%n, and the single
// %s takes the preset names, so that list is kept in one place.
void PrintUsage() {
    std::printf(
        "usage: qvrplay [options] FILE...\n"
        "Plays MPEG audio files (Layers I, II and III), or converts them.\n"
        "FILE may be - (standard input), an http:// or https:// URL, or a playlist (.m3u, .m3u8, .pls).\n"
        "\n"
        "output:\n"
        "  -w, --wav FILE        decode to FILE without playback, its extension the\n"
        "                        container (- a WAV on standard output)\n"
        "  -s, --stdout          write raw PCM to standard output\n"
        "  -e, --encoding FMT    samples of -w and -s: s16 (default), s24, s32, f32\n"
        "      --format NAME     the container of -w: wav, flac, aiff, au, caf, ogg, raw\n"
        "                        (else the extension of its name picks it)\n"
        "  -W, --dir DIR         convert each input to DIR/NAME.wav (or --format's)\n"
        "                        as -w with %%n (the input's name) in FILE does\n"
        "      --jobs N          files a batch converts at once (default: processors)\n"
        "      --no-gapless      keep the encoder's delay and padding in -w and -s\n"
        "  -t, --test            decode without output and report the decode speed\n"
        "  -o, --output DEVICE   default, alsa, alsa:NAME, virtual, virtual-fast, none\n"
        "  -a, --audiodevice NAME  the ALSA device NAME\n"
        "      --list-devices    list the devices -o and -a take\n"
        "      --info            print what each stream is and its tags, decode nothing\n"
        "      --dump FILE       copy the raw audio stream to FILE\n"
        "      --benchmark       time the decoder, stream reads and device writes\n"
        "  -R, --remote          take commands on standard input (LOAD, PAUSE, JUMP, ...; HELP lists them)\n"
        "input:\n"
        "  -@, --list FILE       play the files of a playlist\n"
        "  -z, --shuffle         play the files in random order\n"
        "      --loop N          play each track N times (-1 for ever)\n"
        "      --repeat N        play the whole list N times (-1 for ever)\n"
        "  -k, --skip N          start at frame N      -n, --frames N  decode N frames\n"
        "      --start TIME      start at [[h:]mm:]ss\n"
        "channels and rate:\n"
        "  -0, --left            left channel only      -1, --right   right channel only\n"
        "  -m, --mono            both channels mixed    -2, --2to1    half sampling rate\n"
        "      --full            full-rate synthesis    --interpolate  full rate by interpolation\n"
        "      --cpu mmx|float|precise  the synthesis form (precise: exact, for conversions)\n"
        "  (playback: interpolated, the processor's form; -w and -s: --full --cpu precise)\n"
        "sound:\n"
        "      --eq G1,...,G32   32 subband gains (1 = unchanged)\n"
        "      --eq-preset NAME  %s\n"
        "  -E, --equalizer FILE  32 gains from a text file\n"
        "      --echo N          echo delayed by N buffers (1..8, 0 off)\n"
        "      --volume PERCENT  device volume (conversions: the samples scaled)\n"
        "      --replaygain track|album  the loudness the file records (its peak kept from clipping)\n"
        "      --gain DB         raise or lower by DB decibels\n"
        "general:\n"
        "  -q, --quiet  -v, --verbose  -h, -?, --help  --version\n"
        "\n"
        "keys while playing: space pause, left/right seek 10 s, b back to the start, up/down volume,\n"
        "n or f next file, d previous file, c channels (stereo/left/right/mix), h or ? the keys, q quit\n",
        EqualizerPresetNames());
}

// Walks the arguments once, writing into o as it goes, then checks combinations that only the full
// line can show. For a setting given twice the last one counts, but a second output is an error.
// On false, error holds the message and o may be partly filled. Equalizer files are read during
// the walk, so this can wait on a file.
bool ParseOptions(int argc, char** argv, Options& o, std::string& error) {
    bool only_files = false;
    std::string output_option;  // the option that chose the output, for a second one
    auto choose_output = [&](const std::string& option, Output output) {
        // The remembered name, not o.output, tells whether a choice was made, so even \"-w a -w
        // b\" is refused rather than losing the first file.
        if (!output_option.empty()) {
            error = output_option + " and " + option + " each choose the output; give one";
            return false;
        }
        output_option = option;
        o.output = output;
        return true;
    };
    // What each process of a batch is not handed: the inputs, the outputs and
    // the run's own order and noise.
    static const char* const kBatchOwn[] = {
        "-w",       "--wav", "-W",      "--dir", "--jobs",    "-@", "--list", "-z",     "--shuffle", "--loop",
        "--repeat", "-q",    "--quiet", "-v",    "--verbose", "-h", "-?",     "--help", "--version"};
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // value() moves i on, so the option's own place is kept for the forwarding at the end of
        // the loop.
        const int first = i;
        // A lone \"-\" is standard input and anything after \"--\" is a file, so neither is handed
        // on as an option.
        const bool is_option = !only_files && a.size() > 1 && a[0] == '-' && a != "--";
        bool forward = is_option;
        for (const char* own : kBatchOwn) forward = forward && a != own;
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) {
                error = "option " + a + " needs a value";
                return false;
            }
            // Advancing the loop's own index keeps the value from being read again as an option or
            // a file. It is taken as it stands, even with a leading dash, which \"--gain -3\" and
            // \"-w -\" need.
            out = argv[++i];
            return true;
        };
        // Joins value() and ParseInt for the counted options; what completes the message, as in
        // \"--echo takes a number of buffers from 0 to 8, not '9'\".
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
            // The value comes first, so a missing name is reported before a clash of outputs.
            if (!value(o.out_path) || !choose_output(a, Output::Wav)) return false;
        } else if (a == "-W" || a == "--dir") {
            if (!value(o.out_dir) || !choose_output(a, Output::Wav)) return false;
        } else if (a == "-s" || a == "--stdout") {
            if (!choose_output(a, Output::Stdout)) return false;
        } else if (a == "-e" || a == "--encoding") {
            if (!value(v)) return false;
            if (!SampleFormatFromName(v, o.sample_format)) {
                error = a + " takes s16, s24, s32 or f32, not '" + v + "'";
                return false;
            }
            o.sample_format_given = true;
        } else if (a == "--format") {
            if (!value(o.format)) return false;
            // Parsed here only to refuse an unknown name early; the result is dropped. o.format
            // keeps the text, which main hands to ChooseContainer together with the output name
            // and sample format.
            Container c;
            if (!ContainerFromName(o.format, c)) {
                error = "--format takes " + std::string(ContainerNames()) + ", not '" + o.format + "'";
                return false;
            }
        } else if (a == "--jobs") {
            if (!number(1, 1024, n, "a number of processes from 1 to 1024")) return false;
            o.jobs = int(n);
        } else if (a == "--no-gapless" || a == "--gapless") {
            // One test serves both spellings, and the later of the two on the line wins.
            o.gapless = a == "--gapless";
        } else if (a == "-t" || a == "--test") {
            if (!choose_output(a, Output::Test)) return false;
        } else if (a == "--list-devices") {
            o.list_devices = true;
        } else if (a == "-R" || a == "--remote") {
            o.remote = true;
        } else if (a == "--info") {
            if (!choose_output(a, Output::Info)) return false;
        } else if (a == "--benchmark") {
            if (!choose_output(a, Output::Benchmark)) return false;
        } else if (a == "--dump") {
            if (!value(o.out_path) || !choose_output(a, Output::Dump)) return false;
        } else if (a == "-o" || a == "--output") {
            if (!value(o.device)) return false;
            if (o.device == "alsa") o.device = "alsa:default";
            o.device_given = true;
        } else if (a == "-a" || a == "--audiodevice") {
            if (!value(v)) return false;
            // A name from --list-devices as it is; any other is an ALSA PCM.
            const bool listed =
                v.rfind("alsa:", 0) == 0 || v == "default" || v == "virtual" || v == "virtual-fast" || v == "none";
            // \"hw:0\" becomes \"alsa:hw:0\", while \"default\" stays bare and so keeps main's
            // fallback to the virtual device.
            o.device = listed ? v : "alsa:" + v;
            o.device_given = true;
        } else if (a == "-@" || a == "--list") {
            if (!value(v)) return false;
            o.lists.push_back(v);
        } else if (a == "-z" || a == "--shuffle") {
            o.shuffle = true;
        } else if (a == "--loop") {
            if (!number(-1, 1000000, n, "a count (-1 for ever)")) return false;
            // main takes a negative count as no limit, here and for the whole list.
            o.loops = long(n);
        } else if (a == "--repeat") {
            if (!number(-1, 1000000, n, "a count (-1 for ever)")) return false;
            o.list_loops = long(n);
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
            // Marks the rate as asked for; without it main replaces rate_mode with -1 in a
            // conversion.
            o.rate_given = true;
        } else if (a == "--full") {
            o.rate_mode = QVR_RATE_FULL;
            o.rate_given = true;
        } else if (a == "--interpolate") {
            o.rate_mode = QVR_RATE_INTERPOLATED;
            o.rate_given = true;
        } else if (a == "--cpu") {
            // The numbers are those SelectSynthesis takes. main reads a negative value as no
            // choice and then uses 2 for conversions.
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
            // The three equalizer options fill the same 32 gains, so the last one given replaces
            // the others whole. EqualizerFromList writes its own message on failure. eq_given
            // makes ApplyLoudness use these gains in place of 1 for each subband.
            if (!value(v) || !EqualizerFromList(v, o.eq, error)) return false;
            o.eq_given = true;
        } else if (a == "--eq-preset") {
            if (!value(v) || !EqualizerFromPreset(v, o.eq, error)) return false;
            o.eq_given = true;
        } else if (a == "-E" || a == "--equalizer") {
            // The path is kept after the gains are read, so that main can refuse an output that
            // would overwrite this file.
            if (!value(o.eq_file) || !EqualizerFromFile(o.eq_file, o.eq, error)) return false;
            o.eq_given = true;
        } else if (a == "--echo") {
            if (!number(0, 8, n, "a number of buffers from 0 to 8")) return false;
            o.echo = int(n);
        } else if (a == "--volume") {
            if (!number(0, 100, n, "a percentage from 0 to 100")) return false;
            o.volume_percent = int(n);
        } else if (a == "--replaygain") {
            if (!value(v)) return false;
            if (v == "track")
                o.replaygain = ReplayGainMode::Track;
            else if (v == "album")
                o.replaygain = ReplayGainMode::Album;
            else if (v == "off")
                o.replaygain = ReplayGainMode::Off;
            else {
                error = "--replaygain takes track, album or off, not '" + v + "'";
                return false;
            }
        } else if (a == "--gain") {
            if (!value(v)) return false;
            char* end = nullptr;
            o.gain_db = std::strtod(v.c_str(), &end);
            // Written as a negated range so that \"nan\" fails too: both comparisons are false for
            // it. The limits are factors of 0.001 and about 7.94.
            if (v.empty() || *end != '\0' || !(o.gain_db >= -60 && o.gain_db <= 18)) {
                error = "--gain takes decibels from -60 to 18, not '" + v + "'";
                return false;
            }
        } else if (a == "--start") {
            if (!value(v)) return false;
            if (!ParseTime(v, o.start_seconds)) {
                error = "--start takes a time as [[h:]mm:]ss, not '" + v + "'";
                return false;
            }
        } else {
            // The plain message is set first and replaced if the option is one of the mpg123
            // habits.
            error = "unknown option " + a;
            for (const Habit& h : kHabits)
                if (a == h.letter) error = a + " is " + h.theirs + " in mpg123; qvrplay spells its option " + h.ours;
            return false;
        }
        // Copies the option with its value, so \"--gain -3\" adds two entries. Reached only once
        // the option has been accepted, as failures return earlier.
        if (forward)
            for (int j = first; j <= i; ++j) o.forwarded.push_back(argv[j]);
    }
    // These need no input, so they leave before the checks below. They do not stop the walk,
    // though: a bad option elsewhere on the line is still an error.
    if (o.help || o.version || o.list_devices) return true;
    // Must come before the test for files, since a remote run has none on its command line.
    if (o.remote) {
        if (o.output != Output::Play || !o.files.empty() || !o.lists.empty()) {
            error = "-R takes its files from LOAD commands, with no other output";
            return false;
        }
        return true;
    }
    // Playlists count as input here although they are not opened yet; one that yields nothing is
    // caught by main.
    if (o.files.empty() && o.lists.empty()) {
        error = "no file given";
        return false;
    }
    // The flag is needed because an explicit \"-e s16\" cannot be told from the default by its
    // value.
    if (o.sample_format_given && !IsConversion(o)) {
        error = "-e sets the samples of -w and -s";
        return false;
    }
    // -W passes too, since it also selects the Wav output; -s does not, as it writes bare samples
    // without a container.
    if (!o.format.empty() && o.output != Output::Wav) {
        error = "--format sets the container of -w";
        return false;
    }
    // Only two positive values clash, so \"--start 0 -k 100\" is accepted and starts at frame 100.
    if (o.start_seconds > 0 && o.skip_frames > 0) {
        error = "--start and -k both say where to start; give one";
        return false;
    }
    return true;
}

}  // namespace qvrplay
