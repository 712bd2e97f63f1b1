// SPDX-License-Identifier: MIT
// qvrplay: plays MPEG audio files, or converts them, through the library's
// public interface as any host would.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "batch.h"
#include "convert.h"
#include "options.h"
#include "play.h"
#include "clean_text.h"
#include "playlist.h"
#include "qvraudio.h"
#include "remote.h"
#include "library_link.h"
#include "status.h"
#include "system.h"
#include "terminal.h"

using namespace qvrplay;

namespace {

// The default device is the system's sound device when one opens; otherwise
// say so once and play to the virtual device.
bool ChooseDevice(const Options& o, std::string& error) {
    if (o.output != Output::Play && o.output != Output::Benchmark) {
        SelectOutputDevice("virtual-fast");
        return true;
    }
    if (o.device == "default" || (o.output == Output::Benchmark && !o.device_given)) {
        if (o.output == Output::Benchmark) return SelectOutputDevice("virtual-fast") == 1;
        if (SelectOutputDevice("alsa:default") == 1) return true;
        SelectOutputDevice("virtual");
        NoteVirtualFallback(o.verbosity >= 1);
        return true;
    }
    if (SelectOutputDevice(o.device.c_str()) != 1) {
        // A name the person gave that is not there: not wrong usage, a device missing.
        error = "unknown or unavailable output device '" + o.device + "'";
        return false;
    }
    return true;
}

// The inputs of the run: the named files, with playlists expanded.
std::vector<std::string> Inputs(const Options& o, int& problems) {
    std::vector<std::string> files;
    problems = 0;
    for (const std::string& f : o.files) {
        if (IsPlaylistName(f) && FileStatus(f).kind == FileKind::Regular)
            problems += ExpandPlaylist(f, files);
        else
            files.push_back(f);
    }
    for (const std::string& list : o.lists) problems += ExpandPlaylist(list, files);
    return files;
}

// Whether the output would overwrite a file this run reads.
bool OutputIsAnInput(const Options& o, const std::vector<std::string>& files) {
    const bool to_stdout = o.output == Output::Stdout || o.out_path == "-";
    const FileInfo out = to_stdout ? StdoutStatus() : FileStatus(o.out_path);
    if (out.kind != FileKind::Regular) return false;
    std::vector<std::string> read = files;
    read.insert(read.end(), o.files.begin(), o.files.end());
    read.insert(read.end(), o.lists.begin(), o.lists.end());
    if (!o.eq_file.empty()) read.push_back(o.eq_file);
    for (const std::string& f : read) {
        const FileInfo in = FileStatus(f == "-" ? "/dev/stdin" : f);
        if (SameFile(in, out)) return true;
    }
    return false;
}

// The devices -o takes, the default marked; names and descriptions come from the system.
int ListDevices() {
    std::string list(size_t(std::max(1, ListOutputDevices(nullptr, 0))), '\0');
    ListOutputDevices(list.data(), int(list.size()));
    list.resize(std::strlen(list.c_str()));
    bool first = true;
    for (size_t at = 0; at < list.size();) {
        size_t end = list.find('\n', at);
        if (end == std::string::npos) end = list.size();
        const std::string line = list.substr(at, end - at);
        at = end + 1;
        const size_t tab = line.find('\t');
        const std::string spec = TerminalSafe(line.substr(0, tab));
        const std::string description = tab == std::string::npos ? "" : TerminalSafe(line.substr(tab + 1));
        std::printf("%s %-24s %s\n", first ? "*" : " ", spec.c_str(), description.c_str());
        first = false;
    }
    return 0;
}

int Fail(const std::string& text, int status) {
    std::fprintf(stderr, "qvrplay: %s\n", TerminalSafe(text).c_str());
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
    PrepareStandardStreams();
    InstallSignalHandlers();
    std::vector<std::string> arguments = CommandLineArguments(argc, argv);
    std::vector<char*> pointers;
    for (std::string& a : arguments) pointers.push_back(a.data());
    pointers.push_back(nullptr);
    Options o;
    std::string error;
    if (!ParseOptions(int(arguments.size()), pointers.data(), o, error)) {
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
    if (o.list_devices) return Finished(ListDevices());
    if (o.remote) {
        if (!ChooseDevice(o, error)) return Fail(error, 1);
        return Finished(RunRemote(o));
    }
    int problems = 0;
    std::vector<std::string> files = Inputs(o, problems);
    if (Interrupted) return InterruptExitStatus();
    if (files.empty()) return Fail("no file to play", 1);
    if (IsBatch(o)) {
        if (o.shuffle) std::shuffle(files.begin(), files.end(), std::mt19937(std::random_device{}()));
        const int status = RunBatch(files, o);
        return status == 0 && problems > 0 ? 1 : status;
    }
    if (o.output == Output::Wav && files.size() > 1)
        return Fail("-w takes one input file; -W DIR, or %n in the name, converts each to a file of its own", 2);
    if (o.output == Output::Dump && files.size() > 1) return Fail("--dump takes one input file", 2);
    const bool to_stdout = o.output == Output::Stdout || (o.output == Output::Wav && o.out_path == "-");
    if (to_stdout && StdoutIsTerminal())
        return Fail(std::string(o.output == Output::Wav ? "-w -" : "-s") + " writes audio; send it to a file or a pipe",
                    2);
    if ((o.output == Output::Wav || o.output == Output::Dump || o.output == Output::Stdout) &&
        OutputIsAnInput(o, files))
        return Fail((to_stdout ? std::string("standard output") : o.out_path) +
                        " is also an input of this run; it is left as it is",
                    1);
    if (o.output == Output::Wav && !ChooseContainer(o.out_path, o.format, o.sample_format, o.container, error))
        return Fail(error, 2);
    if (o.shuffle) std::shuffle(files.begin(), files.end(), std::mt19937(std::random_device{}()));

    // What is kept is decoded at its best: full rate, the precise form.
    int synthesis = o.synthesis;
    if (IsConversion(o)) {
        if (synthesis < 0) synthesis = 2;
        if (!o.rate_given) o.rate_mode = -1;
    }
    if (synthesis >= 0 && !SelectSynthesis(synthesis))
        return Fail(std::string("cannot select the ") +
                        (synthesis == 2 ? "precise"
                         : synthesis    ? "mmx"
                                        : "float") +
                        " synthesis",
                    2);
    if (!ChooseDevice(o, error)) return Fail(error, 1);

    const bool status = o.output == Output::Play && o.verbosity >= 1 && StderrIsTerminal();
    const bool keys = o.output == Output::Play && TerminalKeysBegin();
    bool failed = problems > 0;
    // A conversion is made once: another pass would only overwrite it.
    const bool once = o.output == Output::Wav || o.output == Output::Dump;
    PlayJoin join;  // a gapless join from one play to the next
    for (long pass = 0; (o.list_loops < 0 || pass < o.list_loops) && !Interrupted; ++pass) {
        bool any_played = false;
        for (size_t index = 0; index < files.size(); ++index) {
            const std::string& file = files[index];
            // --loop: each track again before the next, as mpg123 does.
            for (long take = 0; (o.loops < 0 || take < o.loops) && !Interrupted; ++take) {
                // The two plays after this one, for gapless joins.
                auto advance = [&](size_t& i, long& t, long& p) {
                    if (o.loops < 0 || t + 1 < o.loops) return ++t, true;
                    t = 0;
                    if (i + 1 < files.size()) return ++i, true;
                    i = 0;
                    // A shuffled list is shuffled once: the next pass starts where this one did.
                    return (o.list_loops < 0 || p + 1 < o.list_loops) && !o.shuffle ? (++p, true) : false;
                };
                PlayFollowers followers;
                followers.index = int(index) + 1;
                followers.count = int(files.size());
                size_t i = index;
                long t = take, p = pass;
                if (advance(i, t, p)) {
                    followers.next = files[i];
                    if (advance(i, t, p)) followers.after = files[i];
                }
                std::string reason;
                bool ok = true, next = false, previous = false;
                switch (o.output) {
                    case Output::Play: {
                        const PlayEnd end = PlayFile(file, followers, join, o, keys, status, reason);
                        ok = end != PlayEnd::Failed;
                        next = end == PlayEnd::Next;
                        previous = end == PlayEnd::Previous;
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
                // What an interrupt cut short is no failure of the file.
                if (!ok && Interrupted) break;
                if (!ok) {
                    failed = true;
                    std::fprintf(stderr, "qvrplay: %s: %s\n", TerminalSafe(file).c_str(), TerminalSafe(reason).c_str());
                }
                if (previous) {
                    // Back to the file before (the first stays the first), played from its start.
                    index = index > 0 ? index - 2 : size_t(-1);
                    break;
                }
                if (!ok || next || once || o.output == Output::Info) break;
            }
            if (Interrupted) break;
        }
        // A list of which nothing plays is not looped for ever.
        if (!any_played || once) break;
    }
    TerminalRestore();
    if (Interrupted) return InterruptExitStatus();
    return Finished(failed ? 1 : 0);
}
