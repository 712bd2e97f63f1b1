// SPDX-License-Identifier: MIT
// The DLL's entry function. Attach starts the worker without waiting for it:
// the loader lock holds a new thread until the entry function returns. At
// FreeLibrary detach stops playback and ends the worker without a join (a
// thread's end waits for the loader lock too). When the process ends, the
// system has already ended every other thread, perhaps inside the device or
// the stream library: nothing is stopped or waited for then.
#include "interface/decoder_state.h"
#include "interface/entry_points.h"
#include "platform/thread_records_win32.h"

// After our headers: the system's define some of their names as macros.
#include <windows.h>

namespace {

// winmm stays loaded once we have loaded it: each unload of it leaves
// registry keys of the audio stack open (Wine), and a host that loads us
// again would load it again.
void AudioStackPin() {
    HMODULE winmm = nullptr;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_PIN, "winmm.dll", &winmm);
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
    qvr::Decoder.shared.load.HostModule = reinterpret_cast<uintptr_t>(GetModuleHandleA(nullptr));
    if (reason == DLL_PROCESS_ATTACH) {
        AudioStackPin();
        qvr::LibraryAttach();
    }
    if (reason == DLL_PROCESS_DETACH && reserved == nullptr) {
        qvr::LibraryDetach();
        qvr::ThreadRecordsRelease();  // the unloading thread lives on
    }
    return TRUE;
}
