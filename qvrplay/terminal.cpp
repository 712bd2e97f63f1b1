// SPDX-License-Identifier: MIT
// The terminal in raw mode for the keys, restored on every exit, and the
// interrupt flag set by the signals.
#include "terminal.h"

#include "library_link.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace qvrplay {

std::atomic<bool> Interrupted{false};
std::atomic<int> InterruptSignal{0};

namespace {

struct termios saved;
volatile sig_atomic_t raw_active = 0;
int key_fd = -1;  // the terminal keys come from
pthread_t main_thread;

void OnSignal(int signal) {
    const int errno_before = errno;
    InterruptSignal = signal;
    Interrupted = true;
    // A stream library read waiting for a stalled pipe gives way.
    InterruptStreamWaits();
    // The main thread may be waiting in a read that only a signal ends (a
    // stalled pipe): when the signal came to another thread, pass it on.
    if (!pthread_equal(pthread_self(), main_thread)) pthread_kill(main_thread, signal);
    errno = errno_before;
}

// The controlling terminal, when this process is in its foreground: a
// background job that took the terminal would be stopped by it.
int ForegroundTerminal() {
    if (isatty(STDIN_FILENO) && tcgetpgrp(STDIN_FILENO) == getpgrp()) return STDIN_FILENO;
    const int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return -1;
    if (tcgetpgrp(fd) != getpgrp()) {
        close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

void InstallSignalHandlers() {
    // No SA_RESTART: a read or open that blocks (a FIFO, a device) returns
    // with EINTR and the flag is seen.
    main_thread = pthread_self();
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
    signal(SIGPIPE, SIG_IGN);
    std::atexit(TerminalRestore);
}

// Keys come from the terminal itself, not from standard input: playing
// from a pipe (cat f.mp3 | qvrplay -) keeps its keys.
void InterruptOtherThreads() {
    const int signal = InterruptSignal ? InterruptSignal.load() : SIGINT;
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks) return;
    const pid_t self = pid_t(syscall(SYS_gettid));
    while (const dirent* e = readdir(tasks)) {
        const pid_t tid = pid_t(std::atoi(e->d_name));
        if (tid > 0 && tid != self) syscall(SYS_tgkill, getpid(), tid, signal);
    }
    closedir(tasks);
}

bool TerminalKeysBegin() {
    if (key_fd < 0) key_fd = ForegroundTerminal();
    if (key_fd < 0 || tcgetattr(key_fd, &saved) != 0) return false;
    struct termios raw = saved;
    raw.c_lflag &= ~tcflag_t(ICANON | ECHO);  // keep ISIG: Ctrl-C stays an interrupt
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(key_fd, TCSANOW, &raw) != 0) return false;
    raw_active = 1;
    return true;
}

void TerminalRestore() {
    if (raw_active) {
        tcsetattr(key_fd, TCSANOW, &saved);
        raw_active = 0;
    }
}

Key TerminalReadKey(int timeout_ms) {
    if (!raw_active) {
        if (timeout_ms > 0) poll(nullptr, 0, timeout_ms);
        return Key::None;
    }
    struct pollfd p = {key_fd, POLLIN, 0};
    if (poll(&p, 1, timeout_ms) <= 0 || !(p.revents & POLLIN)) return Key::None;
    unsigned char c = 0;
    if (read(key_fd, &c, 1) != 1) return Key::None;
    switch (c) {
        case ' ': return Key::Space;
        case 'n':
        case 'N':
        case 'f':
        case 'F': return Key::Next;
        case 'd':
        case 'D': return Key::Previous;
        case 'b':
        case 'B': return Key::Restart;
        case 'h':
        case 'H':
        case '?': return Key::Help;
        case 'q':
        case 'Q': return Key::Quit;
        case 'c':
        case 'C': return Key::Channels;
        case 0x1B: break;
        default: return Key::Other;
    }
    // An escape sequence: ESC [ A..D (or ESC O A..D).
    unsigned char seq[2] = {0, 0};
    for (unsigned char& s : seq) {
        if (poll(&p, 1, 30) <= 0 || read(key_fd, &s, 1) != 1) return Key::Other;
    }
    if (seq[0] != '[' && seq[0] != 'O') return Key::Other;
    switch (seq[1]) {
        case 'A': return Key::Up;
        case 'B': return Key::Down;
        case 'C': return Key::Right;
        case 'D': return Key::Left;
        default: return Key::Other;
    }
}

bool StdoutIsTerminal() { return isatty(STDOUT_FILENO); }
bool StderrIsTerminal() { return isatty(STDERR_FILENO); }

int TerminalColumns() {
    struct winsize w {};
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &w) == 0 && w.ws_col > 0) return w.ws_col;
    const char* columns = std::getenv("COLUMNS");
    const int n = columns ? std::atoi(columns) : 0;
    return n > 0 ? n : 80;
}

int InterruptExitStatus() { return 128 + (InterruptSignal ? InterruptSignal.load() : SIGINT); }

}  // namespace qvrplay
