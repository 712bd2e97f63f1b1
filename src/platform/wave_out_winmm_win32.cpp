// SPDX-License-Identifier: MIT
// The wave-output operations on winmm. Our records have the layout of the
// system's (WAVEHDR is shared with the device as it stands); the others are
// copied across. The callback is handed to waveOutOpen as the waveOutProc.
//
// An open device keeps the DLL loaded: closing a device waits for threads of
// the audio stack that cannot end under the loader lock (so it cannot be done
// from DllMain), and it calls the callback back. A host that frees the library
// while playing leaves it resident until the device is closed or the process
// ends.
#include <atomic>
#include <cstddef>
#include <cstring>

#include "platform/wave_out.h"

// After our declarations: the system's headers define the same names as macros.
#include <windows.h>
#include <mmsystem.h>

namespace qvr {

static_assert(sizeof(WaveHeader) == sizeof(WAVEHDR));
static_assert(offsetof(WaveHeader, dwFlags) == offsetof(WAVEHDR, dwFlags));
static_assert(offsetof(WaveHeader, lpNext) == offsetof(WAVEHDR, lpNext));
static_assert(offsetof(WaveHeader, reserved) == offsetof(WAVEHDR, reserved));
static_assert(sizeof(WaveOutCaps) == sizeof(WAVEOUTCAPSA));

namespace {

HWAVEOUT Native(WaveOutHandle device) { return reinterpret_cast<HWAVEOUT>(device); }

// One reference to this module for each open device.
void ModuleHold() {
    HMODULE self = nullptr;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCSTR>(&ModuleHold), &self);
}

void ModuleRelease() {
    HMODULE self = nullptr;
    if (GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           reinterpret_cast<LPCSTR>(&ModuleHold), &self))
        FreeLibrary(self);
}
WAVEHDR* Native(WaveHeader* header) { return reinterpret_cast<WAVEHDR*>(header); }

}  // namespace

uint32_t WaveOutOpen(WaveOutHandle* device, uint32_t device_id, const WaveFormatEx* format, WaveOutCallback callback,
                     uintptr_t instance, uint32_t flags) {
    if (!format) return MMSYSERR_INVALPARAM;
    WAVEFORMATEX f{};
    f.wFormatTag = format->wFormatTag;
    f.nChannels = format->nChannels;
    f.nSamplesPerSec = format->nSamplesPerSec;
    f.nAvgBytesPerSec = format->nAvgBytesPerSec;
    f.nBlockAlign = format->nBlockAlign;
    f.wBitsPerSample = format->wBitsPerSample;
    f.cbSize = 0;
    const bool query = (flags & WAVE_FORMAT_QUERY) != 0;
    HWAVEOUT opened = nullptr;
    const MMRESULT r =
        waveOutOpen(query ? nullptr : &opened, device_id, &f, reinterpret_cast<DWORD_PTR>(callback), instance, flags);
    if (r == MMSYSERR_NOERROR && !query) {
        ModuleHold();
        if (device) *device = reinterpret_cast<WaveOutHandle>(opened);
    }
    return r;
}

uint32_t WaveOutClose(WaveOutHandle device) {
    const MMRESULT r = waveOutClose(Native(device));
    if (r == MMSYSERR_NOERROR) ModuleRelease();
    return r;
}

uint32_t WaveOutPrepareHeader(WaveOutHandle device, WaveHeader* header, uint32_t) {
    return waveOutPrepareHeader(Native(device), Native(header), sizeof(WAVEHDR));
}

uint32_t WaveOutUnprepareHeader(WaveOutHandle device, WaveHeader* header, uint32_t) {
    return waveOutUnprepareHeader(Native(device), Native(header), sizeof(WAVEHDR));
}

uint32_t WaveOutWrite(WaveOutHandle device, WaveHeader* header, uint32_t) {
    return waveOutWrite(Native(device), Native(header), sizeof(WAVEHDR));
}

namespace {
std::atomic<uint64_t> resets{0};
}  // namespace

uint64_t WaveOutResets() { return resets.load(); }

uint32_t WaveOutReset(WaveOutHandle device) {
    resets.fetch_add(1);
    return waveOutReset(Native(device));
}
uint32_t WaveOutPause(WaveOutHandle device) { return waveOutPause(Native(device)); }
uint32_t WaveOutRestart(WaveOutHandle device) { return waveOutRestart(Native(device)); }

uint32_t WaveOutGetPosition(WaveOutHandle device, WaveTime* time, uint32_t) {
    if (!time) return MMSYSERR_INVALPARAM;
    MMTIME t{};
    t.wType = time->wType;
    const MMRESULT r = waveOutGetPosition(Native(device), &t, sizeof t);
    if (r != MMSYSERR_NOERROR) return r;
    time->wType = t.wType;
    time->value = t.u.cb;  // ms, sample and cb share the slot
    return r;
}

uint32_t WaveOutGetVolume(WaveOutHandle device, uint32_t* volume) {
    if (!volume) return MMSYSERR_INVALPARAM;
    DWORD v = 0;
    const MMRESULT r = waveOutGetVolume(Native(device), &v);
    if (r == MMSYSERR_NOERROR) *volume = v;
    return r;
}

uint32_t WaveOutSetVolume(WaveOutHandle device, uint32_t volume) { return waveOutSetVolume(Native(device), volume); }

uint32_t WaveOutGetDevCaps(uint32_t device_id, WaveOutCaps* caps, uint32_t size) {
    if (!caps || size == 0) return MMSYSERR_INVALPARAM;
    WAVEOUTCAPSA c{};
    const MMRESULT r = waveOutGetDevCapsA(device_id, &c, sizeof c);
    if (r == MMSYSERR_NOERROR) std::memcpy(caps, &c, size < sizeof c ? size : sizeof c);
    return r;
}

uint32_t WaveOutGetNumDevs() { return waveOutGetNumDevs(); }

}  // namespace qvr
