// SPDX-License-Identifier: MIT
// The 23 entry points reached by ordinal (61..83), and the internal
// operations of the interface subsystem that other folders call.
#pragma once

#include <cstdint>

#include "playback/playback.h"

namespace qvr {

// Stream entry points and stream facts.
int32_t AudioOpenStream(const char* name);            // 67
void AudioResetStream(int32_t value);                 // 69
void AudioAttachSystemStream();                       // 70
intptr_t AudioStreamCommand(intptr_t a, intptr_t b);  // 65
int32_t AudioGetBitRate();                            // 81
void AudioSetFlag(int32_t value);                     // 80

// Playback control.
int32_t AudioSetChannelMode(int32_t mode);  // 61
int32_t AudioInitialise(int32_t value);     // 62
void AudioStop();                           // 63
int32_t AudioPlay();                        // 64
void AudioClose();                          // 68
void AudioFlush();                          // 71
void AudioHalt();                           // 72
int32_t AudioPause(int32_t pause);          // 74
uint32_t AudioGetVolume();                  // 75
uint32_t AudioSetVolume(uint32_t volume);   // 76
void AudioWaitForDecoder(int32_t value);    // 77
int32_t AudioScheduleBuffer(void* buffer);  // 78
int32_t AudioSetRateMode(int32_t mode);     // 79

// Control; the device check (73), position (66) and snapshot (83) are
// the playback engine's, in playback/playback.h.
intptr_t AudioControl(int32_t command, intptr_t argument);  // 82

// Internal operations shared with other folders.
void DecoderReset();
void StreamReset();
void Resets();  // DecoderReset, ReservoirReset, EchoClear
int StreamHasTwoChannels();
int32_t SetOutputChannels(int32_t mode);
void SelectDecodeRoutine();
void OutputFormatChoose();
int32_t PlaybackPrepare();
// A pause belongs to the playback it stopped: a stream closed, opened, reset
// or initialised, or playback started other than by resuming, is not paused.
void PauseForget();
int32_t PlaybackStartAnew();  // PauseForget, then PlaybackStart

// Load and unload.
int LibraryAttach();
int LibraryDetach();

}  // namespace qvr
