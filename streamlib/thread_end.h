// SPDX-License-Identifier: MIT
// How the callback thread ends when the library is unloaded under it: on
// Windows the unload may unmap the library's code as soon as its entry
// function returns, so the thread must be out of that code by then.
#pragma once

#include <cstdint>

namespace qvr::sys {

// Before the callback thread starts.
void ThreadEndPrepare();
// The thread's last act once it has left its loop for an unload: on Windows
// it signals the unload and ends without returning into this library; where
// a return is safe it just returns.
void ThreadEndForUnload();
// The unload waits, at most timeout_ms, for that signal; true once given.
bool ThreadEndWait(uint32_t timeout_ms);
// The thread runtime's record of the calling thread released, as at its end
// (on Windows, where the thread that unloads the DLL lives on).
void ThreadRecordsRelease();

}  // namespace qvr::sys
