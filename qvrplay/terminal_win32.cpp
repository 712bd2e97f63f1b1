// SPDX-License-Identifier: MIT
// The console on Windows: keys from the console's input records, Ctrl-C,
// Ctrl-Break and closing the window as the interrupts of POSIX.
#include <windows.h>

#include <csignal>
#include <cstdlib>

#include "console_keys_win32.h"
#include "terminal.h"

#include "library_link.h"

namespace qvrplay {

std::atomic<bool> Interrupted{false};
std::atomic<int> InterruptSignal{0};

namespace {

// The exit statuses of POSIX: 130 for Ctrl-C, 129 for a console that went away.
constexpr int kHangup = 1;

HANDLE console_in = INVALID_HANDLE_VALUE;  // the console keys come from
DWORD saved_mode = 0;
std::atomic<bool> raw_active{false};
HANDLE main_thread = nullptr;

BOOL WINAPI OnConsoleEvent(DWORD event) {
    const bool closing = event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT;
    if (!closing && event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
    InterruptSignal = closing ? kHangup : SIGINT;
    Interrupted = true;
    // A read that waits on a stalled pipe gives way.
    InterruptStreamWaits();
    if (main_thread) CancelSynchronousIo(main_thread);
    // The process ends when this returns from a close: the main thread
    // finishes its files first, and its exit ends this wait.
    if (closing) Sleep(INFINITE);
    return TRUE;
}

}  // namespace

void InstallSignalHandlers() {
    DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &main_thread, 0, FALSE,
                    DUPLICATE_SAME_ACCESS);
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
    std::atexit(TerminalRestore);
}

void InterruptOtherThreads() {}

// Keys come from the console itself, not from standard input: playing from
// a pipe (type f.mp3 | qvrplay -) keeps its keys.
bool TerminalKeysBegin() {
    if (console_in == INVALID_HANDLE_VALUE)
        console_in = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, 0, nullptr);
    if (console_in == INVALID_HANDLE_VALUE || !GetConsoleMode(console_in, &saved_mode)) return false;
    // Keys one at a time, unechoed; Ctrl-C stays an interrupt.
    const DWORD raw = (saved_mode & ~DWORD(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT)) | ENABLE_PROCESSED_INPUT;
    if (!SetConsoleMode(console_in, raw)) return false;
    FlushConsoleInputBuffer(console_in);
    raw_active = true;
    return true;
}

void TerminalRestore() {
    if (raw_active.exchange(false)) SetConsoleMode(console_in, saved_mode);
}

Key TerminalReadKey(int timeout_ms) {
    if (!raw_active) {
        if (timeout_ms > 0) Sleep(DWORD(timeout_ms));
        return Key::None;
    }
    const ULONGLONG until = GetTickCount64() + ULONGLONG(timeout_ms > 0 ? timeout_ms : 0);
    for (;;) {
        const ULONGLONG now = GetTickCount64();
        const DWORD wait = now < until ? DWORD(until - now) : 0;
        if (WaitForSingleObject(console_in, wait) != WAIT_OBJECT_0) return Key::None;
        INPUT_RECORD record{};
        DWORD got = 0;
        if (!ReadConsoleInputW(console_in, &record, 1, &got) || got != 1) return Key::None;
        if (record.EventType != KEY_EVENT) continue;  // mouse, focus, resizing
        const Key key = ConsoleKey(record.Event.KeyEvent);
        if (key != Key::None) return key;
        if (wait == 0) return Key::None;
    }
}

namespace {

bool IsConsole(DWORD which) {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(which), &mode) != 0;
}

}  // namespace

bool StdoutIsTerminal() { return IsConsole(STD_OUTPUT_HANDLE); }
bool StderrIsTerminal() { return IsConsole(STD_ERROR_HANDLE); }

int TerminalColumns() {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &info) && info.srWindow.Right > info.srWindow.Left)
        return info.srWindow.Right - info.srWindow.Left + 1;
    const char* columns = std::getenv("COLUMNS");
    const int n = columns ? std::atoi(columns) : 0;
    return n > 0 ? n : 80;
}

int InterruptExitStatus() { return 128 + (InterruptSignal ? InterruptSignal.load() : SIGINT); }

}  // namespace qvrplay
