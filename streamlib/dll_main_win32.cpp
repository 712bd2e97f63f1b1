// SPDX-License-Identifier: MIT
// The DLL's entry function: the callback thread ends at FreeLibrary without
// a join, and is left alone when the process ends.
#include <windows.h>

#include "buffer_queue.h"
#include "thread_end.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_DETACH) {
        qvr::sys::BufferQueueUnload(reserved != nullptr);
        if (!reserved) qvr::sys::ThreadRecordsRelease();  // the unloading thread lives on
    }
    return TRUE;
}
