# SPDX-License-Identifier: MIT
# Cross build for 32-bit Windows on x86 with Debian's mingw-w64 compilers. The
# -posix thread model: the win32 one has no std::thread or std::mutex, which
# the stream library and the tests use.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(QVR_MINGW_PREFIX i686-w64-mingw32)
set(CMAKE_C_COMPILER ${QVR_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QVR_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${QVR_MINGW_PREFIX}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${QVR_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# SSE2 arithmetic: with x87 maths the float path rounds differently from the
# 64-bit build and the PCM would not be bit-identical.
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse -mstackrealign")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse -mstackrealign")
# No MinGW runtime DLLs beside ours.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")

# Test programs run under Wine.
find_program(QVR_WINE wine)
if(QVR_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QVR_WINE})
endif()
