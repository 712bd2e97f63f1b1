// SPDX-License-Identifier: MIT
// The thread runtime's records of threads that leave this DLL for good.
#pragma once

namespace qvr {

// The thread runtime linked into the DLL keeps a record (a thread handle and
// an event) for each thread that entered it, released when the thread ends.
// A thread whose end this DLL will not see (it ends after the unload, or
// lives on after it) releases its record here: the DLL's TLS callbacks are
// run as at the calling thread's end. The module is found by its own image
// base, so this never waits for the loader lock.
void ThreadRecordsRelease();

}  // namespace qvr
