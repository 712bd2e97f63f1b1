// SPDX-License-Identifier: MIT
// What a wave-output backend supplies to the device layer. The queue of
// headers, the device thread, callbacks, volume and position live in
// wave_out.cpp; a backend only takes bytes at its own pace and says how many
// of them have been heard.
#pragma once

#include <cstdint>

#include "platform/wave_out.h"

namespace qvr {

struct WaveBackend {
    const char* name;
    uint32_t (*device_count)();
    void (*caps)(WaveOutCaps* caps);  // caps already zeroed
    // MMSYSERR_NOERROR when the (already well-formed) format plays.
    uint32_t (*query)(const WaveFormatEx& format);
    // Opens the output; *chunk_bytes is how much one write should carry
    // (whole frames).
    uint32_t (*open)(const WaveFormatEx& format, void** sink, uint32_t* chunk_bytes);
    // Takes the bytes, blocking as long as the device needs. Never fails: a
    // device that breaks swallows what it is given.
    void (*write)(void* sink, const uint8_t* data, uint32_t bytes);
    // Bytes heard since open or the last drop; never more than written.
    uint64_t (*played)(void* sink);
    // Nothing more to write for now: play out what is held.
    void (*drain)(void* sink);
    // Pauses or resumes; returns the bytes the sink now counts as written
    // (less than before when paused output had to be discarded).
    uint64_t (*pause)(void* sink, bool on, uint64_t written);
    // Discards everything; counting starts again at 0.
    void (*drop)(void* sink);
    void (*close)(void* sink);
    // While the device plays out held bytes, the longest wait before the
    // position is looked at again (0: played always equals written).
    uint32_t poll_ms;
};

// The format checks every backend shares: 16-bit PCM, one or two channels,
// consistent block alignment and byte rate.
bool WaveFormatWellFormed(const WaveFormatEx& format);
// The dwFormats bit of a 16-bit format at 11.025, 22.05 or 44.1 kHz, else 0.
uint32_t WaveFormatCapsBit(const WaveFormatEx& format);

extern const WaveBackend kVirtualBackend;
void VirtualDeviceSetPaced(bool paced);
// The virtual device answers positions in bytes only (its test setting).
bool VirtualDevicePositionInBytes();
// Makes the virtual device the one in use (its configuration sets the pace).
void WaveOutSelectVirtual(bool paced);

// ALSA: present only when built with it.
extern const WaveBackend* const kAlsaBackend;  // null without ALSA
// Probes the PCM and makes it the one kAlsaBackend opens; 0 when it cannot
// be opened (or ALSA is absent).
int AlsaSelect(const char* pcm_name);
// Calls each(name, description) for every PCM that ALSA's name hints offer for playback.
void AlsaListPcms(void (*each)(const char* name, const char* description, void* context), void* context);

}  // namespace qvr
