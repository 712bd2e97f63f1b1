# SPDX-License-Identifier: MIT
# 32-bit Windows: QVRAUDIO.dll and QVRSYS.dll with their import libraries, the
# Windows host examples, and the tests that run under Wine. Included by the
# top-level CMakeLists.txt when cross compiling (cmake/i686-w64-mingw32.cmake).
find_package(Threads REQUIRED)
# SSE2 arithmetic whatever CMAKE_CXX_FLAGS holds: with x87 maths the float
# path rounds differently from the 64-bit build (the DLL needs SSE2). Callers
# on 32-bit Windows keep the stack only 4-byte aligned, so every function
# that spills SSE2 or AVX2 registers realigns its own frame (MinGW's default,
# kept whatever the flags say).
add_compile_options(-msse2 -mfpmath=sse -mstackrealign)
# Programs run under Wine in this build's own prefix and home (tests/windows/wine_run.sh).
if(CMAKE_CROSSCOMPILING_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_SOURCE_DIR}/tests/windows/wine_run.sh ${CMAKE_BINARY_DIR})
endif()
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
set(CMAKE_ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})

# Both libraries declare their exports in .def files; nothing else is exported.
# Each carries a version resource (windres) with the project's version.
enable_language(RC)
function(qvr_windows_dll target name description)
  set_target_properties(${target} PROPERTIES OUTPUT_NAME ${name} PREFIX "" IMPORT_PREFIX "" IMPORT_SUFFIX ".lib")
  qvr_version_resource(${target} ${name}.dll DLL "${description}")
endfunction()
# FILE is the program's file name, TYPE VFT_APP or VFT_DLL's suffix.
function(qvr_version_resource target file type description)
  set(QVR_RC_FILE ${file})
  get_filename_component(QVR_RC_NAME ${file} NAME_WE)
  set(QVR_RC_TYPE VFT_${type})
  set(QVR_RC_DESCRIPTION "${description}")
  configure_file(${CMAKE_SOURCE_DIR}/cmake/version.rc.in ${CMAKE_BINARY_DIR}/rc/${target}.rc @ONLY)
  target_sources(${target} PRIVATE ${CMAKE_BINARY_DIR}/rc/${target}.rc)
endfunction()

include(${CMAKE_CURRENT_LIST_DIR}/sources.cmake)

# The stream library.
add_library(qvrsys_objs OBJECT ${QVRSYS_WIN32_SOURCES})
target_include_directories(qvrsys_objs PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/streamlib)
target_compile_definitions(qvrsys_objs PUBLIC QVRSYS_LINK_DIRECT)
target_link_libraries(qvrsys_objs PUBLIC Threads::Threads)
add_library(qvrsys SHARED $<TARGET_OBJECTS:qvrsys_objs> streamlib/dll_main_win32.cpp streamlib/qvrsys.def)
target_link_libraries(qvrsys PRIVATE Threads::Threads)
target_include_directories(qvrsys PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/include ${CMAKE_CURRENT_SOURCE_DIR}/streamlib)
qvr_windows_dll(qvrsys QVRSYS "qvraudio stream library")

# The decoder: what every Windows build shares, then the twins that differ
# between the DLL (winmm, DllMain) and the test programs (the virtual device,
# constructor and destructor hooks).
set(QVR_CORE_SOURCES ${QVR_PORTABLE_SOURCES} ${QVR_WIN32_KERNEL_SOURCES})
function(qvr_decoder_objects target)
  add_library(${target} OBJECT ${ARGN})
  target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR}/include)
  target_compile_definitions(${target} PUBLIC QVRSYS_LINK_DIRECT)
endfunction()
qvr_decoder_objects(qvraudio_core ${QVR_CORE_SOURCES})

qvr_decoder_objects(qvraudio_dll_objs ${QVR_WIN32_DLL_SOURCES})
target_compile_definitions(qvraudio_dll_objs PRIVATE QVRAUDIO_LINK_DIRECT)

# QVRAUDIO.dll: the processor decides the synthesis form (CPUID). The one in
# float/ takes the floating-point form, as on a processor without MMX: for
# tests, never shipped.
foreach(variant qvraudio qvraudio_float)
  if(variant STREQUAL "qvraudio")
    set(probe src/platform/cpu_probe.cpp)
  else()
    set(probe src/platform/cpu_probe_none.cpp)
  endif()
  add_library(${variant} SHARED $<TARGET_OBJECTS:qvraudio_core> $<TARGET_OBJECTS:qvraudio_dll_objs> ${probe}
    src/interface/qvraudio.def)
  target_include_directories(${variant} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
  target_link_libraries(${variant} PRIVATE qvrsys winmm)
  qvr_windows_dll(${variant} QVRAUDIO "qvraudio MPEG audio decoder")
endforeach()
set_target_properties(qvraudio_float PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/float
  ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/float)

# Hosts that use only the public header and the DLLs: one links the import
# library, one loads the DLL and looks the entry points up by number.
add_executable(qvr_win_host examples/win_host.c)
target_include_directories(qvr_win_host PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/include)
target_link_libraries(qvr_win_host PRIVATE qvraudio)
add_executable(qvr_win_loader examples/win_loader.c)
target_include_directories(qvr_win_loader PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/include)
add_dependencies(qvr_win_loader qvraudio)
# The float/ folder holds the same host and stream library beside the
# floating-point DLL.
foreach(target qvr_win_host qvrsys)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/float
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:${target}> ${CMAKE_BINARY_DIR}/float/)
endforeach()
add_dependencies(qvr_win_host qvraudio_float)

# The Windows archive (make windows-zip).
include(${CMAKE_CURRENT_LIST_DIR}/windows_zip.cmake)

# The objects the test programs link: the virtual device stands for the wave
# device there, selectable as on Linux.
if(QVR_BUILD_TESTS)
  qvr_decoder_objects(qvraudio_test_twins ${QVR_PROGRAM_SOURCES})
  add_library(qvraudio_objs INTERFACE)
  target_sources(qvraudio_objs INTERFACE $<TARGET_OBJECTS:qvraudio_core> $<TARGET_OBJECTS:qvraudio_test_twins>)
  target_link_libraries(qvraudio_objs INTERFACE qvraudio_test_twins Threads::Threads winmm)
  enable_testing()
  add_subdirectory(tests)
endif()

# The player, on the public headers and the import libraries as any host.
# Conversions need no sound device; libsndfile and libcurl are not there, so
# it writes WAV and raw and refuses URLs, saying so.
add_executable(qvrplay ${QVRPLAY_WIN32_SOURCES})
target_include_directories(qvrplay PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/include)
target_link_libraries(qvrplay PRIVATE qvraudio qvrsys shell32)
qvr_version_resource(qvrplay qvrplay.exe APP "qvrplay: plays and converts MPEG audio")
