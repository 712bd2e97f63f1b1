// SPDX-License-Identifier: MIT
// Wave-output device layer: the waveOut operations the playback engine relies
// on, behind our own names. On Linux (and in the Windows test build) backends
// stand behind them: the virtual device (always present) and ALSA; the engine
// never sees which one is in use. The Windows DLL hands them to winmm.
#pragma once

#include <cstdint>

#include "platform/call_convention.h"

namespace qvr {

// Result codes, as the waveform-audio interface gives them.
constexpr uint32_t MMSYSERR_NOERROR = 0;
constexpr uint32_t MMSYSERR_ERROR = 1;
constexpr uint32_t MMSYSERR_BADDEVICEID = 2;
constexpr uint32_t MMSYSERR_ALLOCATED = 4;
constexpr uint32_t MMSYSERR_INVALHANDLE = 5;
constexpr uint32_t MMSYSERR_NODRIVER = 6;
constexpr uint32_t MMSYSERR_NOMEM = 7;
constexpr uint32_t MMSYSERR_INVALPARAM = 11;
constexpr uint32_t WAVERR_BADFORMAT = 32;
constexpr uint32_t WAVERR_STILLPLAYING = 33;
constexpr uint32_t WAVERR_UNPREPARED = 34;

// Header flags.
constexpr uint32_t WHDR_DONE = 0x01;
constexpr uint32_t WHDR_PREPARED = 0x02;
constexpr uint32_t WHDR_INQUEUE = 0x10;

// Open flags and callback messages.
constexpr uint32_t WAVE_FORMAT_QUERY = 0x0001;
constexpr uint32_t CALLBACK_FUNCTION = 0x00030000;
constexpr uint32_t WOM_OPEN = 0x3BB;
constexpr uint32_t WOM_CLOSE = 0x3BC;
constexpr uint32_t WOM_DONE = 0x3BD;

// dwFormats bits of the device capabilities.
constexpr uint32_t WAVE_FORMAT_1M08 = 0x0001, WAVE_FORMAT_1S08 = 0x0002;
constexpr uint32_t WAVE_FORMAT_1M16 = 0x0004, WAVE_FORMAT_1S16 = 0x0008;
constexpr uint32_t WAVE_FORMAT_2M08 = 0x0010, WAVE_FORMAT_2S08 = 0x0020;
constexpr uint32_t WAVE_FORMAT_2M16 = 0x0040, WAVE_FORMAT_2S16 = 0x0080;
constexpr uint32_t WAVE_FORMAT_4M08 = 0x0100, WAVE_FORMAT_4S08 = 0x0200;
constexpr uint32_t WAVE_FORMAT_4M16 = 0x0400, WAVE_FORMAT_4S16 = 0x0800;

// dwSupport bits of the device capabilities.
constexpr uint32_t WAVECAPS_VOLUME = 0x0004, WAVECAPS_LRVOLUME = 0x0008;
constexpr uint32_t WAVECAPS_SAMPLEACCURATE = 0x0020;

// Position time formats.
constexpr uint32_t TIME_MS = 0x0001;
constexpr uint32_t TIME_SAMPLES = 0x0002;
constexpr uint32_t TIME_BYTES = 0x0004;

struct WaveFormatEx {  // WAVEFORMATEX
    uint16_t wFormatTag;
    uint16_t nChannels;
    uint32_t nSamplesPerSec;
    uint32_t nAvgBytesPerSec;
    uint16_t nBlockAlign;
    uint16_t wBitsPerSample;
    uint16_t cbSize;
};

struct WaveHeader {  // WAVEHDR
    char* lpData;
    uint32_t dwBufferLength;
    uint32_t dwBytesRecorded;
    uintptr_t dwUser;
    uint32_t dwFlags;
    uint32_t dwLoops;
    WaveHeader* lpNext;
    uintptr_t reserved;
};

struct WaveOutCaps {  // WAVEOUTCAPSA
    uint16_t wMid;
    uint16_t wPid;
    uint32_t vDriverVersion;
    char szPname[32];
    uint32_t dwFormats;
    uint16_t wChannels;
    uint16_t wReserved1;
    uint32_t dwSupport;
};

struct WaveTime {  // MMTIME, the three forms used here
    uint32_t wType;
    uint32_t value;
};

struct WaveDevice;  // opaque device handle
using WaveOutHandle = WaveDevice*;
// On Windows a waveOutProc: the system calls it directly.
using WaveOutCallback = void(QVR_STDCALL*)(WaveOutHandle device, uint32_t message, uintptr_t instance, uintptr_t param1,
                                           uintptr_t param2);

constexpr uint32_t WAVE_MAPPER = 0xFFFFFFFFu;

// The size arguments of the header and position calls are not checked
// against our structures (callers pass the 32-bit sizes).
//
// Open the device for the format. With WAVE_FORMAT_QUERY only asks whether the
// format plays (nothing is opened, *device untouched). The callback runs on a
// thread of the device layer, never inside a caller's waveOut call.
uint32_t WaveOutOpen(WaveOutHandle* device, uint32_t device_id, const WaveFormatEx* format, WaveOutCallback callback,
                     uintptr_t instance, uint32_t flags);
// Refused with WAVERR_STILLPLAYING while headers are queued. Once it returns
// no callback runs any more. Close and Reset are refused (MMSYSERR_ERROR)
// from inside the callback, which runs on the thread they wait for. Other
// threads may call in at any time: a call that is inside when the device is
// closed returns (waits in it end, refused with MMSYSERR_INVALHANDLE) before
// the device is destroyed, and calls with a closed handle are refused.
uint32_t WaveOutClose(WaveOutHandle device);
uint32_t WaveOutPrepareHeader(WaveOutHandle device, WaveHeader* header, uint32_t size);
uint32_t WaveOutUnprepareHeader(WaveOutHandle device, WaveHeader* header, uint32_t size);
// Queues a prepared header; the device marks dwFlags atomically (INQUEUE,
// then DONE), so code that watches them from another thread reads them
// through std::atomic_ref.
uint32_t WaveOutWrite(WaveOutHandle device, WaveHeader* header, uint32_t size);
// Stops output, returns every queued header through WOM_DONE (flag WHDR_DONE
// set) before it returns, and sets the position to 0.
uint32_t WaveOutReset(WaveOutHandle device);
// How many resets have been asked of any device: its position restarts at each.
uint64_t WaveOutResets();
uint32_t WaveOutPause(WaveOutHandle device);
uint32_t WaveOutRestart(WaveOutHandle device);
// Position of what the device has played (not what was written), in the form
// asked for in time->wType (TIME_MS, TIME_SAMPLES or TIME_BYTES).
uint32_t WaveOutGetPosition(WaveOutHandle device, WaveTime* time, uint32_t size);
// Volume: low word left, high word right, 0xFFFF full (default 0xFFFFFFFF).
// It belongs to the output, not to one handle, so it holds across opens; it is
// applied to the samples as they are played (mono takes the low word). A null
// handle stands for the output too.
uint32_t WaveOutGetVolume(WaveOutHandle device, uint32_t* volume);
uint32_t WaveOutSetVolume(WaveOutHandle device, uint32_t volume);
uint32_t WaveOutGetDevCaps(uint32_t device_id, WaveOutCaps* caps, uint32_t size);
uint32_t WaveOutGetNumDevs();

// Platform setting behind qvraudio_set_output_device(); 1 taken, 0 refused.
// "default": ALSA's "default" PCM when it opens, else the paced virtual
// device; "virtual", "virtual-fast" (unpaced), "none" (no device at all),
// "alsa:NAME" (refused when built without ALSA or when NAME does not open).
// Until a selection is made, "default" applies on first use. Devices already
// open keep their backend.
int WaveOutSelect(const char* spec);
// The specs WaveOutSelect takes, one "SPEC\tDESCRIPTION\n" line each, the default first, into
// buffer (cut to bytes, always ended); returns the bytes the whole list needs, its end included.
int WaveOutListDevices(char* buffer, int bytes);
// "virtual", "virtual-fast", "none" or "alsa:NAME"; valid until the next
// selection.
const char* WaveOutBackendName();
// 1 when "default" found no ALSA device and took the virtual one.
int WaveOutDefaultFellBack();

// Test hooks of the virtual device.
struct VirtualDeviceConfig {
    uint32_t formats = 0xFFF;  // dwFormats the virtual device reports
    bool paced = true;         // consume at the real-time pace of the format
    int device_count = 1;      // 0: no device at all
    // Every position in bytes whatever form is asked, as drivers that know
    // only that form answer.
    bool position_in_bytes = false;
};
// Takes effect for the next open, and selects the virtual device.
void VirtualDeviceConfigure(const VirtualDeviceConfig& config);
// Test hooks of the device layer: while held, device threads leave pause and
// restart requests unanswered (a caller waits inside WaveOutPause); the calls
// inside a device now, or those of them waiting for its thread's answer (0
// for a handle that is not open).
void WaveOutTestHoldPause(bool hold);
int WaveOutTestCallers(WaveOutHandle device, bool waiting = false);
// Bytes the virtual device has consumed since it was opened, and a copy of
// what it consumed when capture is on (for end-to-end tests).
// Capture(true) empties the copy and starts it; Capture(false) stops it and
// keeps what was taken. Captured() copies up to max_bytes of it (dest may be
// null) and returns the bytes consumed while capture was on, across any
// number of opens: with capture switched on before the device is opened, the
// bytes consumed since then. The copy keeps at most 256 MiB.
void VirtualDeviceCapture(bool on);
uint64_t VirtualDeviceCaptured(uint8_t* dest, uint64_t max_bytes);
// Bytes consumed since the virtual device was last opened, capture or not.
uint64_t VirtualDeviceConsumed();

}  // namespace qvr
