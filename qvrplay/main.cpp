// SPDX-License-Identifier: MIT
// qvrplay: plays MPEG audio files, or converts them, through the library's
// public interface as any host would.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "convert.h"
#include "options.h"
#include "play.h"
#include "playlist.h"
#include "qvraudio.h"
#include "terminal.h"

using namespace qvrplay;

namespace {

// The default device is the system's sound device when one opens; otherwise
// say so once and play to the virtual device.
bool ChooseDevice(const Options& o, std::string& error) {
    if (o.output != Output::Play && o.output != Output::Benchmark) {
        qvraudio_set_output_device("virtual-fast");
        return true;
    }
    if (o.device == "default" || (o.output == Output::Benchmark && !o.device_given)) {
        if (o.output == Output::Benchmark) return qvraudio_set_output_device("virtual-fast") == 1;
        if (qvraudio_set_output_device("alsa:default") == 1) return true;
        qvraudio_set_output_device("virtual");
        NoteVirtualFallback(o.verbosity >= 1);
        return true;
    }
    if (qvraudio_set_output_device(o.device.c_str()) != 1) {
        error = "unknown or unavailable output device '" + o.device + "'";
        return false;
    }
    return true;
}

// A closed standard stream would hand its number to the next file opened,
// and output meant for it would land there: hold each one with /dev/null,
// opened for reading so that writes to it still fail.
void HoldClosedStandardStreams() {
    for (int fd = 0; fd <= 2; ++fd)
        if (fcntl(fd, F_GETFD) < 0) {
            const int null = open("/dev/null", O_RDONLY);
            if (null >= 0 && null != fd) {
                dup2(null, fd);
                close(null);
            }
        }
}

// The inputs of the run: the named files, with playlists expanded.
std::vector<std::string> Inputs(const Options& o, int& problems) {
    std::vector<std::string> files;
    problems = 0;
    for (const std::string& f : o.files) {
        struct stat st {};
        if (IsPlaylistName(f) && stat(f.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            problems += ExpandPlaylist(f, files);
        else
            files.push_back(f);
    }
    for (const std::string& list : o.lists) problems += ExpandPlaylist(list, files);
    return files;
}

// Whether the output would overwrite a file this run reads.
bool OutputIsAnInput(const Options& o, const std::vector<std::string>& files) {
    struct stat out {};
    const bool to_stdout = o.output == Output::Stdout || o.out_path == "-";
    if (to_stdout ? fstat(STDOUT_FILENO, &out) != 0 : stat(o.out_path.c_str(), &out) != 0) return false;
    if (!S_ISREG(out.st_mode)) return false;
    std::vector<std::string> read = files;
    read.insert(read.end(), o.files.begin(), o.files.end());
    read.insert(read.end(), o.lists.begin(), o.lists.end());
    if (!o.eq_file.empty()) read.push_back(o.eq_file);
    for (const std::string& f : read) {
        struct stat in {};
        if (stat(f == "-" ? "/dev/stdin" : f.c_str(), &in) == 0 && in.st_dev == out.st_dev && in.st_ino == out.st_ino)
            return true;
    }
    return false;
}

int Fail(const std::string& text, int status) {
    std::fprintf(stderr, "qvrplay: %s\n", text.c_str());
    return status;
}

// What went to standard output through stdio (--info, -t, --help) must have
// arrived; a reader that closed its pipe is no failure.
int Finished(int status) {
    errno = 0;
    if ((std::fflush(stdout) != 0 || std::ferror(stdout)) && errno != EPIPE) {
        const int saved = errno ? errno : EIO;
        std::fprintf(stderr, "qvrplay: cannot write standard output: %s\n", std::strerror(saved));
        return status == 0 ? 1 : status;
    }
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    HoldClosedStandardStreams();
    InstallSignalHandlers();
    Options o;
    std::string error;
    if (!ParseOptions(argc, argv, o, error)) {
        if (Interrupted) return InterruptExitStatus();
        return Fail(error + " (try 'qvrplay --help')", 2);
    }
    if (o.help) {
        PrintUsage();
        return Finished(0);
    }
    if (o.version) {
        // The player's own release, and the library's it loaded, which may differ.
        std::printf("qvrplay %s\nlibqvraudio %s\n", QVRAUDIO_VERSION_STRING, qvraudio_version());
        return Finished(0);
    }
    int problems = 0;
    std::vector<std::string> files = Inputs(o, problems);
    if (Interrupted) return InterruptExitStatus();
    if (files.empty()) return Fail("no file to play", 1);
    if ((o.output == Output::Wav || o.output == Output::Dump) && files.size() > 1)
        return Fail("-w and --dump take one input file", 2);
    const bool to_stdout = o.output == Output::Stdout || (o.output == Output::Wav && o.out_path == "-");
    if (to_stdout && StdoutIsTerminal())
        return Fail(std::string(o.output == Output::Wav ? "-w -" : "-s") + " writes audio; send it to a file or a pipe",
                    2);
    if ((o.output == Output::Wav || o.output == Output::Dump || o.output == Output::Stdout) &&
        OutputIsAnInput(o, files))
        return Fail((to_stdout ? std::string("standard output") : o.out_path) +
                        " is also an input of this run; it is left as it is",
                    1);
    if (o.shuffle) std::shuffle(files.begin(), files.end(), std::mt19937(std::random_device{}()));

    // What is kept is decoded at its best: full rate, the float form.
    int synthesis = o.synthesis;
    if (IsConversion(o)) {
        if (synthesis < 0) synthesis = 0;
        if (!o.rate_given) o.rate_mode = -1;
    }
    if (synthesis >= 0 && !qvraudio_set_synthesis(synthesis))
        return Fail(std::string("cannot select the ") + (synthesis ? "mmx" : "float") + " synthesis", 2);
    if (!ChooseDevice(o, error)) return Fail(error, 2);

    const bool status = o.output == Output::Play && o.verbosity >= 1 && StderrIsTerminal();
    const bool keys = o.output == Output::Play && TerminalKeysBegin();
    bool failed = problems > 0;
    for (long pass = 0; (o.loops < 0 || pass < o.loops) && !Interrupted; ++pass) {
        bool any_played = false;
        for (const std::string& file : files) {
            if (Interrupted) break;
            std::string reason;
            bool ok = true;
            switch (o.output) {
                case Output::Play: {
                    const PlayEnd end = PlayFile(file, o, keys, status, reason);
                    ok = end != PlayEnd::Failed;
                    if (end == PlayEnd::Quit) {
                        TerminalRestore();
                        return Interrupted ? InterruptExitStatus() : failed ? 1 : 0;
                    }
                    break;
                }
                case Output::Wav: ok = ConvertToWav(file, o, reason); break;
                case Output::Stdout: ok = ConvertToStdout(file, o, reason); break;
                case Output::Test: ok = DecodeSpeedTest(file, o, reason); break;
                case Output::Info: ok = PrintInfo(file, o, reason); break;
                case Output::Benchmark: ok = RunBenchmark(file, o, reason); break;
                case Output::Dump: ok = DumpRawStream(file, o, reason); break;
            }
            any_played = any_played || ok;
            if (!ok) {
                failed = true;
                std::fprintf(stderr, "qvrplay: %s: %s\n", file.c_str(), reason.c_str());
            }
        }
        // A list of which nothing plays is not looped for ever; nor is a
        // conversion, whose output would only be overwritten.
        if (!any_played || o.output == Output::Wav || o.output == Output::Dump) break;
    }
    TerminalRestore();
    if (Interrupted) return InterruptExitStatus();
    return Finished(failed ? 1 : 0);
}
