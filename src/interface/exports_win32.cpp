// SPDX-License-Identifier: MIT
// The 23 entry points as QVRAUDIO.dll exports them: __stdcall, by ordinal only
// (qvraudio.def); its import library gives hosts the names. Beside them, by
// name, the synthesis setting.
#include "interface/decoder_state.h"
#include "interface/entry_points.h"
#include "playback/playback_state.h"
#include "qvraudio.h"

extern "C" {

int32_t QVRAUDIO_CALL AudioSetChannelMode(int32_t mode) { return qvr::AudioSetChannelMode(mode); }
int32_t QVRAUDIO_CALL AudioInitialise(int32_t value) { return qvr::AudioInitialise(value); }
void QVRAUDIO_CALL AudioStop(void) { qvr::AudioStop(); }
int32_t QVRAUDIO_CALL AudioPlay(void) { return qvr::AudioPlay(); }
intptr_t QVRAUDIO_CALL AudioStreamCommand(intptr_t a, intptr_t b) { return qvr::AudioStreamCommand(a, b); }
int32_t QVRAUDIO_CALL AudioGetPosition(void) { return qvr::AudioGetPosition(); }
int32_t QVRAUDIO_CALL AudioOpenStream(const char* name) { return qvr::AudioOpenStream(name); }
void QVRAUDIO_CALL AudioClose(void) { qvr::AudioClose(); }
void QVRAUDIO_CALL AudioResetStream(int32_t value) { qvr::AudioResetStream(value); }
void QVRAUDIO_CALL AudioAttachSystemStream(void) { qvr::AudioAttachSystemStream(); }
void QVRAUDIO_CALL AudioFlush(void) { qvr::AudioFlush(); }
void QVRAUDIO_CALL AudioHalt(void) { qvr::AudioHalt(); }
int32_t QVRAUDIO_CALL AudioCheckDevice(void) { return qvr::AudioCheckDevice(); }
int32_t QVRAUDIO_CALL AudioPause(int32_t pause) { return qvr::AudioPause(pause); }
uint32_t QVRAUDIO_CALL AudioGetVolume(void) { return qvr::AudioGetVolume(); }
uint32_t QVRAUDIO_CALL AudioSetVolume(uint32_t volume) { return qvr::AudioSetVolume(volume); }
void QVRAUDIO_CALL AudioWaitForDecoder(int32_t value) { qvr::AudioWaitForDecoder(value); }
int32_t QVRAUDIO_CALL AudioScheduleBuffer(void* buffer) { return qvr::AudioScheduleBuffer(buffer); }
int32_t QVRAUDIO_CALL AudioSetRateMode(int32_t mode) { return qvr::AudioSetRateMode(mode); }
void QVRAUDIO_CALL AudioSetFlag(int32_t value) { qvr::AudioSetFlag(value); }
int32_t QVRAUDIO_CALL AudioGetBitRate(void) { return qvr::AudioGetBitRate(); }
intptr_t QVRAUDIO_CALL AudioControl(int32_t command, intptr_t argument) { return qvr::AudioControl(command, argument); }
void QVRAUDIO_CALL AudioGetSnapshot(int32_t* pairs, int32_t count) { qvr::AudioGetSnapshot(pairs, count); }

}  // extern "C"

// As on Linux: a host may choose the floating-point form on a processor with MMX.

extern "C" int qvraudio_set_synthesis(int mmx) {
    qvr::SharedState& s = qvr::Decoder.shared;
    // The form is fixed once a stream is attached, as the processor would be.
    if (s.settings.SynthesisChosen || mmx < 0 || mmx > 2) return 0;
    s.routing.MmxPresent = uint8_t(mmx == 1);
    s.routing.PreciseSynthesis = uint8_t(mmx == 2);
    return 1;
}

// Conversions' samples before rounding, as on Linux.
extern "C" int qvraudio_set_wide_output(float* buffer, int samples) {
    static_assert(QVR_WIDE_OUTPUT_SAMPLES == qvr::kWaveAreaSamples, "the area a decode-only buffer may fill");
    if (buffer && samples < QVR_WIDE_OUTPUT_SAMPLES) return 0;
    qvr::Decoder.shared.settings.WideOutput = buffer;
    return 1;
}
