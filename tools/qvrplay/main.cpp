// qvrplay: plays MPEG audio files, or converts them, through the library's
// public interface as any host would.
#include <cstdio>
#include <string>

#include "convert.h"
#include "options.h"
#include "play.h"
#include "qvraudio.h"
#include "terminal.h"

using namespace qvrplay;

namespace {

constexpr const char* kVersion = "qvrplay 0.1.0";

// The default device is the system's sound device when one opens; otherwise
// say so once and play to the virtual device.
bool ChooseDevice(const Options& o, std::string& error) {
    // Outputs that do not play use the fast virtual device, whatever -o named.
    if (o.output != Output::Play && o.output != Output::Benchmark) {
        qvraudio_set_output_device("virtual-fast");
        return true;
    }
    if (o.device == "default" || (o.output == Output::Benchmark && !o.device_given)) {
        // A benchmark goes to the fast virtual device both without -o and with "-o default"; only
        // another named device reaches the check below.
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

}  // namespace

// Exit codes: 0 when the files succeeded, 1 when at least one failed, 2 for a bad command line or
// setup, 130 after an interruption. The synthesis and the device are chosen once, before the first
// file opens, and serve the whole list.
int main(int argc, char** argv) {
    InstallSignalHandlers();
    Options o;
    std::string error;
    if (!ParseOptions(argc, argv, o, error)) {
        std::fprintf(stderr, "qvrplay: %s (try 'qvrplay --help')\n", error.c_str());
        return 2;
    }
    if (o.help) {
        PrintUsage();
        return 0;
    }
    if (o.version) {
        std::printf("%s\n", kVersion);
        return 0;
    }
    if (o.output == Output::Stdout && StdoutIsTerminal()) {
        std::fprintf(stderr, "qvrplay: -s writes raw PCM; send it to a file or a pipe\n");
        return 2;
    }
    // A negative value means --cpu was not given, which leaves the library's own choice in place.
    if (o.synthesis >= 0 && !qvraudio_set_synthesis(o.synthesis)) {
        std::fprintf(stderr, "qvrplay: cannot select the %s synthesis\n", o.synthesis ? "mmx" : "float");
        return 2;
    }
    if (!ChooseDevice(o, error)) {
        std::fprintf(stderr, "qvrplay: %s\n", error.c_str());
        return 2;
    }

    // The status goes to stderr, so it is shown only when that is a terminal; redirected logs stay
    // free of it.
    const bool status = o.output == Output::Play && o.verbosity >= 1 && StderrIsTerminal();
    // The output test comes first, so the terminal's key mode is not touched unless something will
    // play.
    const bool keys = o.output == Output::Play && TerminalKeysBegin();
    bool failed = false;
    for (const std::string& file : o.files) {
        // Checked between files too, so that Ctrl-C ends the whole list and not just the current
        // file.
        if (Interrupted) break;
        std::string reason;
        bool ok = true;
        switch (o.output) {
            case Output::Play: {
                const PlayEnd end = PlayFile(file, o, keys, status, reason);
                ok = end != PlayEnd::Failed;
                // Quit leaves the remaining files unplayed. This path returns directly, so it has
                // to restore the terminal itself, and it still reports a failure of an earlier
                // file.
                if (end == PlayEnd::Quit) {
                    TerminalRestore();
                    return failed ? 1 : 0;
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
        if (!ok) {
            failed = true;
            std::fprintf(stderr, "qvrplay: %s: %s\n", file.c_str(), reason.c_str());
        }
    }
    TerminalRestore();
    // An interruption takes precedence over failed files; 130 is the shell's convention of 128
    // plus SIGINT's number, 2.
    if (Interrupted) return 130;
    return failed ? 1 : 0;
}
