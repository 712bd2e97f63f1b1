// SPDX-License-Identifier: MIT
// The batch runner: one re-executed qvrplay per file, their messages
// gathered, and a progress line.
#include "batch.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>

#include "sample_writer.h"
#include "status.h"
#include "terminal.h"

// Converts a list of files by running one child qvrplay per file, several at a time, and relaying
// what each says. RunBatch settles the container and every output name first, so a clash stops the
// batch before any conversion starts. It then loops: start children up to the job limit, poll
// their pipes, and reap a child once its pipe reaches end of file. The loop runs in one thread,
// and a change of Interrupted stops new starts while the running children are still drained.
// Progress and messages share stderr, so the progress line is wiped before other text is written.
extern char** environ;

namespace qvrplay {
namespace {

using Clock = std::chrono::steady_clock;

// One running child. Nothing here releases pid or out: RunBatch closes the pipe and waits for the
// process before it erases the entry.
struct Job {
    pid_t pid = -1;
    int out = -1;  // read end of the process's standard output and error
    size_t file = 0;
    std::string said;
};

// "a/b.tar.mp3" gives "b.tar"; a leading dot is kept, so ".mp3" stays ".mp3".
std::string BaseStem(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) name.erase(dot);
    return name;
}

// The player's own file, so each file's process runs this very build, even
// when the file on disk is replaced while the batch runs.
const char* SelfPath() { return "/proc/self/exe"; }

// On success the caller owns job.out and must reap job.pid; on failure reason is set and both pipe
// ends are closed.
bool Spawn(const std::string& self, const Options& o, const std::string& input, const std::string& output, Job& job,
           std::string& reason) {
    std::vector<std::string> args = {"qvrplay"};
    args.insert(args.end(), o.forwarded.begin(), o.forwarded.end());
    args.insert(args.end(), {"-q", "-w", output, "--", input});
    // argv points into the strings of args, so args must be complete before this and must not
    // change until the spawn returns.
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int ends[2];
    // Close-on-exec keeps these ends out of children started later; an inherited write end would
    // delay end of file on this pipe. The dup2 copies on descriptors 1 and 2 survive the exec.
    if (pipe2(ends, O_CLOEXEC) != 0) {
        reason = std::string("cannot start a process: ") + std::strerror(errno);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDERR_FILENO);
    const int error = posix_spawn(&job.pid, self.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // While the parent held its write end, read would never report end of file and the job would
    // never finish.
    close(ends[1]);
    if (error != 0) {
        close(ends[0]);
        reason = "cannot start " + self + ": " + std::strerror(error);
        return false;
    }
    job.out = ends[0];
    return true;
}

// The processors this process may run on (taskset and containers give fewer than the machine has).
long Processors() {
    // The affinity call can fail, for instance when the kernel's mask is larger than cpu_set_t;
    // the online count then serves, raised to 1 if sysconf returns -1.
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
    return std::max(1L, sysconf(_SC_NPROCESSORS_ONLN));
}

// Redraws a single status line on stderr; shown_ records whether one is there, so Clear writes
// only when there is something to wipe.
class Progress {
public:
    Progress(size_t total, bool line, bool summary) : total_(total), line_(line), summary_(summary) {}
    void Show(size_t done, size_t failed, long long bytes) {
        if (!line_) return;
        // Cut to the width, so that the line never wraps and each redraw replaces it.
        std::string text = Text(done, failed, bytes);
        const int columns = TerminalColumns();
        if (columns > 1 && text.size() >= size_t(columns)) text.resize(size_t(columns - 1));
        std::fprintf(stderr, "\r\033[K%s", text.c_str());
        std::fflush(stderr);
        shown_ = true;
    }
    void Clear() {
        if (shown_) std::fputs("\r\033[K", stderr);
        shown_ = false;
    }
    void Finish(size_t done, size_t failed, long long bytes) {
        Clear();
        if (summary_) std::fprintf(stderr, "qvrplay: %s\n", Text(done, failed, bytes).c_str());
    }

private:
    // done includes the failures: 10 done with 2 failed reads "converted 8", while files/s counts
    // all 10. The time runs from construction.
    std::string Text(size_t done, size_t failed, long long bytes) const {
        const double s = std::chrono::duration<double>(Clock::now() - start_).count();
        char text[200];
        std::snprintf(text, sizeof text, "converted %zu of %zu files in %s%s: %.1f files/s, %.1f MB/s of input",
                      done - failed, total_, FormatPrecise(s).c_str(),
                      failed ? (" (" + std::to_string(failed) + " failed)").c_str() : "",
                      s > 0 ? double(done) / s : 0.0, s > 0 ? double(bytes) / s / 1e6 : 0.0);
        return text;
    }
    size_t total_;
    bool line_, summary_, shown_ = false;
    Clock::time_point start_ = Clock::now();
};

}  // namespace

// With out_dir "out", "/m/a.mp3" becomes "out/a." plus the container's extension; with out_path
// "x/%n.wav" it becomes "x/a.wav".
std::string BatchOutputName(const Options& o, const std::string& input) {
    const std::string stem = BaseStem(input);
    if (!o.out_dir.empty())
        return o.out_dir + (o.out_dir.back() == '/' ? "" : "/") + stem + "." + ContainerExtension(o.container);
    std::string name = o.out_path;
    // Stepping past the inserted stem keeps a stem that itself contains "%n" from being replaced
    // again without end.
    for (size_t at = 0; (at = name.find("%n", at)) != std::string::npos; at += stem.size()) name.replace(at, 2, stem);
    return name;
}

// Returns 0 when no conversion failed, 1 when some did, 2 when the batch is refused before it
// starts, and the interrupt's status after an interrupt.
int RunBatch(const std::vector<std::string>& files, const Options& given) {
    Options o = given;
    std::string reason;
    if (!o.out_dir.empty() && o.out_path.size()) {
        std::fprintf(stderr, "qvrplay: -W and -w both name the output; give one\n");
        return 2;
    }
    // With an output folder there is no file name to judge the container by, so one is made up:
    // format "flac" gives "batch.flac". This precedes the naming loop because BatchOutputName
    // reads o.container.
    const std::string model = o.out_dir.empty() ? o.out_path : "batch." + (o.format.empty() ? "wav" : o.format);
    if (!ChooseContainer(model, o.format, o.sample_format, o.container, reason)) {
        std::fprintf(stderr, "qvrplay: %s\n", reason.c_str());
        return 2;
    }
    std::vector<std::string> outputs;
    // Maps each output name to the first input that claimed it; under one folder, "a/x.mp3" and
    // "b/x.mp3" collide.
    std::map<std::string, size_t> taken;
    for (size_t i = 0; i < files.size(); ++i) {
        if (files[i] == "-") {
            std::fprintf(stderr, "qvrplay: standard input cannot be one of a batch; name the files\n");
            return 2;
        }
        outputs.push_back(BatchOutputName(o, files[i]));
        const auto [at, fresh] = taken.emplace(outputs.back(), i);
        if (!fresh) {
            std::fprintf(stderr, "qvrplay: %s and %s would both be written to %s; nothing is converted\n",
                         TerminalSafe(files[at->second]).c_str(), TerminalSafe(files[i]).c_str(),
                         TerminalSafe(outputs.back()).c_str());
            return 2;
        }
    }
    if (!o.out_dir.empty() && mkdir(o.out_dir.c_str(), 0777) != 0) {
        struct stat st {};
        // Saved because stat may overwrite errno. An existing directory is accepted; something
        // else of that name is reported as ENOTDIR.
        const int error = errno;
        if (error != EEXIST || stat(o.out_dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            std::fprintf(stderr, "qvrplay: cannot make the folder %s: %s\n", TerminalSafe(o.out_dir).c_str(),
                         std::strerror(error == EEXIST ? ENOTDIR : error));
            return 2;
        }
    }

    const size_t jobs = std::min(files.size(), size_t(o.jobs > 0 ? o.jobs : Processors()));
    const std::string self = SelfPath();
    Progress progress(files.size(), o.verbosity >= 1 && StderrIsTerminal(), o.verbosity >= 1);
    std::vector<Job> running;
    size_t next = 0, done = 0, failed = 0;
    long long bytes = 0;
    bool signalled = false;
    auto say = [&](const std::string& text) {
        progress.Clear();
        std::fputs(text.c_str(), stderr);
        if (!text.empty() && text.back() != '\n') std::fputc('\n', stderr);
    };
    while ((next < files.size() && !Interrupted) || !running.empty()) {
        while (running.size() < jobs && next < files.size() && !Interrupted) {
            Job job;
            job.file = next;
            if (Spawn(self, o, files[next], outputs[next], job, reason)) {
                running.push_back(job);
            } else {
                say("qvrplay: " + TerminalSafe(files[next]) + ": " + reason);
                ++done, ++failed;
            }
            ++next;
        }
        if (Interrupted && !signalled) {
            // Ctrl-C reaches every process of the terminal; a signal to this one alone is passed on.
            for (const Job& j : running) kill(j.pid, SIGINT);
            signalled = true;
        }
        std::vector<pollfd> watch;
        for (const Job& j : running) watch.push_back({j.out, POLLIN, 0});
        // Reached when the last starts all failed or an interrupt came with nothing running.
        if (watch.empty()) break;
        // The timeout lets the loop notice Interrupted and refresh the rates while children are
        // silent. If poll fails, revents stay 0 and no job is touched.
        poll(watch.data(), watch.size(), 250);
        // Going backwards keeps watch[k] and running[k] paired, since an erase shifts only entries
        // already visited.
        for (size_t k = running.size(); k-- > 0;) {
            if (!(watch[k].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            Job& j = running[k];
            char buf[4096];
            const ssize_t n = read(j.out, buf, sizeof buf);
            if (n > 0) {
                // Past 64 KiB the text is dropped but still read, or the child would block on a
                // full pipe.
                if (j.said.size() < 64 * 1024) j.said.append(buf, size_t(n));
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            close(j.out);
            int status = 0;
            while (waitpid(j.pid, &status, 0) < 0 && errno == EINTR) {}
            ++done;
            const bool ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
            // Statuses from 128 up, such as 130 for SIGINT by shell convention, count as
            // interrupted, not failed.
            const bool interrupted = WIFEXITED(status) && WEXITSTATUS(status) >= 128;
            if (!ok && !interrupted && !(WIFSIGNALED(status) && Interrupted)) ++failed;
            if (!j.said.empty()) say(j.said);
            // Ctrl-C reaches a process before its handlers are in place: its end by that signal is the interrupt.
            const bool stopped =
                WIFSIGNALED(status) && Interrupted &&
                (WTERMSIG(status) == SIGINT || WTERMSIG(status) == SIGTERM || WTERMSIG(status) == SIGHUP);
            if (WIFSIGNALED(status) && !stopped)
                say("qvrplay: " + TerminalSafe(files[j.file]) + ": its conversion ended by signal " +
                    std::to_string(WTERMSIG(status)));
            else if (!ok && !interrupted && j.said.empty())
                say("qvrplay: " + TerminalSafe(files[j.file]) + ": its conversion failed (exit status " +
                    std::to_string(WEXITSTATUS(status)) + ")");
            struct stat st {};
            if (ok && stat(files[j.file].c_str(), &st) == 0) bytes += st.st_size;
            // This ends the life of j, so it must stay the last step.
            running.erase(running.begin() + long(k));
        }
        progress.Show(done, failed, bytes);
    }
    if (Interrupted) {
        progress.Clear();
        return InterruptExitStatus();
    }
    progress.Finish(done, failed, bytes);
    return failed ? 1 : 0;
}

}  // namespace qvrplay
