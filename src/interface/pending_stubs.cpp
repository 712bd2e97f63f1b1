// Placeholders for the playback-control entry points and the control
// command until they land; delete each as it is written.
#include "interface/entry_points.h"

namespace qvr {
int32_t AudioSetChannelMode(int32_t) { return 0; }
int32_t AudioInitialise(int32_t) { return 0; }
void AudioStop() {}
int32_t AudioPlay() { return 0; }
void AudioClose() {}
void AudioFlush() {}
void AudioHalt() {}
int32_t AudioPause(int32_t) { return 0; }
uint32_t AudioGetVolume() { return 0x80008000u; }
uint32_t AudioSetVolume(uint32_t volume) { return volume; }
void AudioWaitForDecoder(int32_t) {}
int32_t AudioScheduleBuffer(void*) { return 0; }
int32_t AudioSetRateMode(int32_t mode) { return mode; }
int32_t SetOutputChannels(int32_t mode) { return mode; }
void SelectDecodeRoutine() {}
void OutputFormatChoose() {}
int32_t PlaybackPrepare() { return 0; }
intptr_t AudioControl(int32_t, intptr_t) { return 0; }
}  // namespace qvr
