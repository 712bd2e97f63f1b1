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
// 1 when the synthesis form was taken: 1 MMX, 0 floating point.
int SelectSynthesis(int mmx);
// The stream library's query (ordinal 51).
intptr_t StreamLibraryQuery(int32_t what);

}  // namespace qvrplay
