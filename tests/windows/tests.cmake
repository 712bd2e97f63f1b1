# SPDX-License-Identifier: MIT
# Tests of the DLLs themselves under Wine: exports and imports, the host over
# every conformance stream against the Linux build, winmm playback, and
# loading and unloading. Each runs in the build's own Wine prefix and home.
set(QVR_LINUX_BUILD_DIR "${CMAKE_SOURCE_DIR}/build" CACHE PATH
  "A Linux build of the same tree, whose qvr_reference_decode gives the PCM the DLLs must match")
set(win ${CMAKE_CURRENT_SOURCE_DIR}/windows)
set(run ${win}/wine_run.sh ${CMAKE_BINARY_DIR})
set(dll_tests)

add_test(NAME Windows.ExportsAndImportsByOrdinalOnly
  COMMAND bash ${win}/exports.sh ${CMAKE_BINARY_DIR} ${CMAKE_OBJDUMP})
add_test(NAME Windows.EntryPointsResolveByNumberOnly COMMAND ${run} ${CMAKE_BINARY_DIR}/qvr_win_loader.exe ordinals)
add_test(NAME Windows.EveryVectorDecodesAsOnLinux
  COMMAND bash ${win}/vectors.sh ${CMAKE_BINARY_DIR} ${QVR_LINUX_BUILD_DIR}/tests/qvr_reference_decode ${QVR_SHARED_DIR}/vectors)
add_executable(qvr_misaligned_host ${win}/misaligned_host.c)
target_include_directories(qvr_misaligned_host PRIVATE ${CMAKE_SOURCE_DIR}/include)
add_dependencies(qvr_misaligned_host qvraudio qvraudio_float)
add_test(NAME Windows.EntryPointsRealignTheStack COMMAND bash ${win}/misaligned.sh ${CMAKE_BINARY_DIR} ${QVR_SHARED_DIR}/vectors)
add_executable(qvr_lifetime_host ${win}/lifetime_host.c)
target_include_directories(qvr_lifetime_host PRIVATE ${CMAKE_SOURCE_DIR}/include)
add_dependencies(qvr_lifetime_host qvraudio)
add_test(NAME Windows.LoadsAndUnloadsLeaveNoHandleOpen
  COMMAND bash ${win}/lifetime.sh ${CMAKE_BINARY_DIR} ${QVR_SHARED_DIR}/vectors handles)
add_test(NAME Windows.SecondThreadPausingTheDeviceNeverHangs
  COMMAND bash ${win}/lifetime.sh ${CMAKE_BINARY_DIR} ${QVR_SHARED_DIR}/vectors ui-thread)
add_test(NAME Windows.PositionInMillisecondsAndRateBeforeAnyStream
  COMMAND bash ${win}/lifetime.sh ${CMAKE_BINARY_DIR} ${QVR_SHARED_DIR}/vectors units)
add_test(NAME Windows.WinmmPlaysEveryByte COMMAND bash ${win}/playback.sh ${CMAKE_BINARY_DIR} ${QVR_SHARED_DIR}/vectors)
add_test(NAME Windows.LoadUnloadAndExitWhilePlaying
  COMMAND bash ${win}/load_unload.sh ${CMAKE_BINARY_DIR} ${QVR_SHARED_DIR}/vectors)
set_tests_properties(Windows.ExportsAndImportsByOrdinalOnly Windows.EntryPointsResolveByNumberOnly
  Windows.EveryVectorDecodesAsOnLinux Windows.EntryPointsRealignTheStack Windows.WinmmPlaysEveryByte Windows.LoadUnloadAndExitWhilePlaying
  Windows.LoadsAndUnloadsLeaveNoHandleOpen Windows.SecondThreadPausingTheDeviceNeverHangs
  Windows.PositionInMillisecondsAndRateBeforeAnyStream
  PROPERTIES RESOURCE_LOCK winmm SKIP_RETURN_CODE 77 TIMEOUT 600)

# qvrplay.exe against qvrplay on Linux: conversions byte for byte, --info,
# names beyond the ANSI code page, no sound device, playback, refusals and
# the remote control.
# The keys: the decoder of console input records, fed records.
set(QVR_LINUX_QVRPLAY "${QVR_LINUX_BUILD_DIR}/qvrplay")
foreach(case convert info names no-device play refusals remote)
  string(REPLACE "-" "" id ${case})
  add_test(NAME Windows.Qvrplay_${id} COMMAND bash ${win}/qvrplay.sh ${case} ${CMAKE_BINARY_DIR} ${QVR_LINUX_QVRPLAY}
    ${QVR_SHARED_DIR}/vectors)
  set_tests_properties(Windows.Qvrplay_${id} PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 600)
endforeach()
# Playing writes the one played.raw of the prefix's home.
set_tests_properties(Windows.Qvrplay_play Windows.Qvrplay_remote PROPERTIES RESOURCE_LOCK winmm)
add_executable(qvr_console_keys_test ${win}/console_keys_test.cpp ${CMAKE_SOURCE_DIR}/qvrplay/console_keys_win32.cpp)
target_include_directories(qvr_console_keys_test PRIVATE ${CMAKE_SOURCE_DIR}/qvrplay)
target_link_libraries(qvr_console_keys_test PRIVATE GTest::gtest_main)
add_test(NAME Windows.QvrplayConsoleKeys COMMAND qvr_console_keys_test --gtest_brief=1)
