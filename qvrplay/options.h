// SPDX-License-Identifier: MIT
// Command-line options of qvrplay.
#pragma once

#include <string>
#include <vector>

#include "qvraudio.h"
#include "sample_writer.h"

namespace qvrplay {

enum class ReplayGainMode { Off, Track, Album };

enum class Output { Play, Wav, Stdout, Test, Info, Benchmark, Dump };

struct Options {
    std::vector<std::string> files;  // as given: files, "-" and playlists
    std::vector<std::string> lists;  // -@ FILE
    Output output = Output::Play;
    std::string out_path;  // -w FILE ("-" standard output), --dump FILE; a %n in it names each of a batch
    std::string out_dir;   // -W DIR: each input to DIR/NAME.EXT
    SampleFormat sample_format = SampleFormat::S16;  // -e, of -w and -s
    bool sample_format_given = false;
    std::string format;                    // --format: the container of -w, else its extension picks it
    Container container = Container::Wav;  // what -w writes, chosen from the two
    int jobs = 0;                          // --jobs: processes of a batch, 0 one per processor
    std::vector<std::string> forwarded;    // the options a batch hands the process of each file
    std::string device = "default";        // -o, -a
    bool device_given = false;
    int channel_mode = QVR_CHANNEL_STEREO;
    int rate_mode = QVR_RATE_INTERPOLATED;
    bool rate_given = false;
    int synthesis = -1;  // --cpu: 1 mmx, 0 float, 2 precise, -1 the processor's
    bool eq_given = false;
    std::string eq_file;  // -E FILE, an input of the run
    float eq[32] = {};
    int echo = 0;
    int volume_percent = -1;
    ReplayGainMode replaygain = ReplayGainMode::Off;
    double gain_db = 0;  // --gain
    double start_seconds = 0;
    long long skip_frames = 0;   // -k
    long long frame_count = -1;  // -n, -1 all
    bool gapless = true;
    bool shuffle = false;  // -z
    long loops = 1;        // --loop: each track, -1 for ever
    long list_loops = 1;   // --repeat: the whole list, -1 for ever
    int verbosity = 1;     // 0 -q, 1 normal, 2 -v
    bool remote = false;   // -R: commands on standard input
    bool list_devices = false;
    bool help = false;
    bool version = false;
};

// Parses argv; on a usage error returns false with a one-line reason.
bool ParseOptions(int argc, char** argv, Options& options, std::string& error);
void PrintUsage();
bool ParseTime(const std::string& text, double& seconds);  // [[h:]mm:]ss[.f]
// -w and -s: what the person keeps, so full rate and the float form unless told otherwise.
bool IsConversion(const Options& options);
// -W, or -w with a name pattern: each input converted to a file of its own.
bool IsBatch(const Options& options);

}  // namespace qvrplay
