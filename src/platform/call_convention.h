// SPDX-License-Identifier: MIT
// The calling convention of functions the system calls back (a waveOutProc is
// CALLBACK, that is __stdcall, on 32-bit Windows). Empty elsewhere.
#pragma once

#if defined(_WIN32)
#define QVR_STDCALL __stdcall
#else
#define QVR_STDCALL
#endif
