// SPDX-License-Identifier: MIT
// The terminal: key input in raw mode, always restored, and the interrupt
// flag set by Ctrl-C (or SIGTERM/SIGHUP) so every exit path is a clean one.
#pragma once

#include <atomic>

namespace qvrplay {

// Next n or f, Previous d, Restart b (mpg123's letters), Help h or ?.
enum class Key { None, Space, Left, Right, Up, Down, Next, Previous, Restart, Help, Quit, Channels, Other };

extern std::atomic<bool> Interrupted;
// 128 + the signal that interrupted: 130 for Ctrl-C.
int InterruptExitStatus();

// Installs the signal handlers (interrupt flag, SIGPIPE ignored).
void InstallSignalHandlers();
// After an interrupt: the signal again to every other thread, so that one
// of the library's that waits on a stalled pipe gives up its read too.
void InterruptOtherThreads();
// Puts the controlling terminal (standard input when that is it) into raw
// mode for keys, when this process is in its foreground; false otherwise.
bool TerminalKeysBegin();
void TerminalRestore();  // safe to call more than once, and from a signal
// Waits up to timeout_ms for a key.
Key TerminalReadKey(int timeout_ms);
bool StdoutIsTerminal();
bool StderrIsTerminal();
int TerminalColumns();

}  // namespace qvrplay
