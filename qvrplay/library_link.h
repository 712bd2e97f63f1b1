// SPDX-License-Identifier: MIT
// The settings and queries beside the entry points, as each system's build
// of the libraries offers them: library_link.cpp (the Linux shared objects)
// and library_link_win32.cpp (QVRAUDIO.dll and QVRSYS.dll).
#pragma once

#include <cstdint>

namespace qvrplay {

// 1 when the device spec was taken (qvraudio_set_output_device).
int SelectOutputDevice(const char* spec);
// The devices SelectOutputDevice takes, as qvraudio_list_output_devices gives them.
int ListOutputDevices(char* buffer, int bytes);
// 1 when the synthesis form was taken: 1 MMX, 0 floating point, 2 precise.
int SelectSynthesis(int mmx);
// 1 when the buffer of QVR_WIDE_OUTPUT_SAMPLES floats is taken for the
// samples before rounding (qvraudio_set_wide_output); null turns it off.
int SetWideOutput(float* buffer, int samples);
// Gapless playback (qvraudio_set_trim, qvraudio_queue_next, qvraudio_joins);
// where the libraries have none, 0 and no joins.
int SetTrim(int64_t skip, int64_t keep);
int QueueNext(const char* name);
int32_t StreamJoins(int64_t* join_ms);
// Ends the stream library's waits for a pipe (QVRSYS_CMD_INTERRUPT): safe
// from a signal handler.
void InterruptStreamWaits();
// The stream library's query (ordinal 51).
intptr_t StreamLibraryQuery(int32_t what);

}  // namespace qvrplay
