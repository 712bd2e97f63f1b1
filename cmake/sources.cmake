# SPDX-License-Identifier: MIT
# The source files of the libraries and the player, listed: a new file is
# added here. Paths are absolute, so the fuzz build can use the lists too.
set(QVR_ROOT ${CMAKE_CURRENT_LIST_DIR}/..)

# The decoder, by folder from the top of the include graph down; its
# platform twins are below.
set(QVR_PORTABLE_SOURCES
  ${QVR_ROOT}/src/interface/control_command.cpp
  ${QVR_ROOT}/src/interface/decoder_state.cpp
  ${QVR_ROOT}/src/interface/entry_points.cpp
  ${QVR_ROOT}/src/interface/load_unload.cpp
  ${QVR_ROOT}/src/interface/playback_control.cpp
  ${QVR_ROOT}/src/interface/stream_lib.cpp
  ${QVR_ROOT}/src/playback/benchmark.cpp
  ${QVR_ROOT}/src/playback/capture_dump.cpp
  ${QVR_ROOT}/src/playback/chain.cpp
  ${QVR_ROOT}/src/playback/decode_into_buffer.cpp
  ${QVR_ROOT}/src/playback/device.cpp
  ${QVR_ROOT}/src/playback/echo.cpp
  ${QVR_ROOT}/src/playback/free_ring.cpp
  ${QVR_ROOT}/src/playback/monitoring.cpp
  ${QVR_ROOT}/src/playback/wave_buffers.cpp
  ${QVR_ROOT}/src/playback/worker.cpp
  ${QVR_ROOT}/src/frame/decode_routines.cpp
  ${QVR_ROOT}/src/frame/frame_start.cpp
  ${QVR_ROOT}/src/layer12/layer12_forms.cpp
  ${QVR_ROOT}/src/layer12/layer12_frame.cpp
  ${QVR_ROOT}/src/layer12/layer12_tables.cpp
  ${QVR_ROOT}/src/layer12/layer1_decode.cpp
  ${QVR_ROOT}/src/layer12/layer1_reader_bmi2.cpp
  ${QVR_ROOT}/src/layer12/layer1_requantise_avx2.cpp
  ${QVR_ROOT}/src/layer12/layer2_decode.cpp
  ${QVR_ROOT}/src/layer12/layer2_reader_bmi2.cpp
  ${QVR_ROOT}/src/layer12/layer2_requantise_avx2.cpp
  ${QVR_ROOT}/src/layer12/layer2_table_choice.cpp
  ${QVR_ROOT}/src/layer12/layer2_tables.cpp
  ${QVR_ROOT}/src/layer3/huffman.cpp
  ${QVR_ROOT}/src/layer3/huffman_tables.cpp
  ${QVR_ROOT}/src/layer3/hybrid.cpp
  ${QVR_ROOT}/src/layer3/imdct_avx2.cpp
  ${QVR_ROOT}/src/layer3/layer3_decode.cpp
  ${QVR_ROOT}/src/layer3/layer3_forms.cpp
  ${QVR_ROOT}/src/layer3/layer3_math_tables.cpp
  ${QVR_ROOT}/src/layer3/layer3_tables.cpp
  ${QVR_ROOT}/src/layer3/requantise.cpp
  ${QVR_ROOT}/src/layer3/requantise_avx2.cpp
  ${QVR_ROOT}/src/layer3/reservoir.cpp
  ${QVR_ROOT}/src/layer3/scale_factors.cpp
  ${QVR_ROOT}/src/layer3/side_info.cpp
  ${QVR_ROOT}/src/layer3/stereo.cpp
  ${QVR_ROOT}/src/synthesis/equalizer.cpp
  ${QVR_ROOT}/src/synthesis/interpolate.cpp
  ${QVR_ROOT}/src/synthesis/output_router.cpp
  ${QVR_ROOT}/src/synthesis/synth_dispatch.cpp
  ${QVR_ROOT}/src/synthesis/synth_float.cpp
  ${QVR_ROOT}/src/synthesis/synth_float_avx2.cpp
  ${QVR_ROOT}/src/synthesis/synth_float_sse2.cpp
  ${QVR_ROOT}/src/synthesis/synth_float_tables.cpp
  ${QVR_ROOT}/src/synthesis/synth_mmx.cpp
  ${QVR_ROOT}/src/synthesis/synth_mmx_avx2.cpp
  ${QVR_ROOT}/src/synthesis/synth_mmx_scalar.cpp
  ${QVR_ROOT}/src/synthesis/synth_mmx_sse2.cpp
  ${QVR_ROOT}/src/synthesis/synth_mmx_tables.cpp
  ${QVR_ROOT}/src/synthesis/synth_precise.cpp
  ${QVR_ROOT}/src/synthesis/synth_precise_avx2.cpp
  ${QVR_ROOT}/src/synthesis/synth_precise_tables.cpp
  ${QVR_ROOT}/src/synthesis/synth_restart.cpp
  ${QVR_ROOT}/src/bitstream/bit_reader.cpp
  ${QVR_ROOT}/src/bitstream/frame_header.cpp
  ${QVR_ROOT}/src/bitstream/header_tables.cpp
  ${QVR_ROOT}/src/bitstream/stream_read.cpp
  ${QVR_ROOT}/src/bitstream/sync_search.cpp
  ${QVR_ROOT}/src/platform/cpu_features.cpp
  ${QVR_ROOT}/src/platform/stream_lib.cpp
)

# The kernel services on POSIX.
set(QVR_POSIX_KERNEL_SOURCES
  ${QVR_ROOT}/src/platform/clock_sleep.cpp
  ${QVR_ROOT}/src/platform/events.cpp
  ${QVR_ROOT}/src/platform/global_memory.cpp
  ${QVR_ROOT}/src/platform/host_file.cpp
  ${QVR_ROOT}/src/platform/lock.cpp
  ${QVR_ROOT}/src/platform/stream_lib_import.cpp
  ${QVR_ROOT}/src/platform/threads.cpp
)
# What a shared object or a program has, on Linux and in the Windows test
# programs: the virtual device (and ALSA), load hooks, the exit hook, CPUID.
set(QVR_PROGRAM_SOURCES
  ${QVR_ROOT}/src/interface/load_hooks.cpp
  ${QVR_ROOT}/src/platform/cpu_probe.cpp
  ${QVR_ROOT}/src/platform/process_exit.cpp
  ${QVR_ROOT}/src/platform/wave_out.cpp
  ${QVR_ROOT}/src/platform/wave_out_alsa.cpp
  ${QVR_ROOT}/src/platform/wave_out_virtual.cpp
)
# Linux: the shared object exports the ordinal table and the settings.
# Linux: the shared object exports the ordinal table, the two settings and
# the version.
set(QVR_SOURCES ${QVR_PORTABLE_SOURCES} ${QVR_POSIX_KERNEL_SOURCES} ${QVR_PROGRAM_SOURCES}
  ${QVR_ROOT}/src/interface/ordinal_table.cpp
  ${QVR_ROOT}/src/interface/platform_settings.cpp
  ${QVR_ROOT}/src/interface/version.cpp
)

# 32-bit Windows: the kernel services, and what the DLL has (winmm, DllMain,
# the exports) beside the processor probe of its variant.
set(QVR_WIN32_KERNEL_SOURCES
  ${QVR_ROOT}/src/platform/clock_sleep_win32.cpp
  ${QVR_ROOT}/src/platform/events_win32.cpp
  ${QVR_ROOT}/src/platform/global_memory_win32.cpp
  ${QVR_ROOT}/src/platform/host_file_win32.cpp
  ${QVR_ROOT}/src/platform/lock_win32.cpp
  ${QVR_ROOT}/src/platform/stream_lib_import_win32.cpp
  ${QVR_ROOT}/src/platform/threads_win32.cpp
)
set(QVR_WIN32_DLL_SOURCES
  ${QVR_ROOT}/src/interface/dll_main_win32.cpp
  ${QVR_ROOT}/src/interface/exports_win32.cpp
  ${QVR_ROOT}/src/interface/version.cpp
  ${QVR_ROOT}/src/platform/process_exit_dll_win32.cpp
  ${QVR_ROOT}/src/platform/wave_out_winmm_win32.cpp
)

# The stream library.
set(QVRSYS_PORTABLE_SOURCES
  ${QVR_ROOT}/streamlib/buffer_queue.cpp
  ${QVR_ROOT}/streamlib/file_source.cpp
  ${QVR_ROOT}/streamlib/frame_scan.cpp
  ${QVR_ROOT}/streamlib/frame_sniff.cpp
  ${QVR_ROOT}/streamlib/net_url.cpp
  ${QVR_ROOT}/streamlib/operations.cpp
  ${QVR_ROOT}/streamlib/riff_wave.cpp
  ${QVR_ROOT}/streamlib/replay_gain.cpp
  ${QVR_ROOT}/streamlib/stream_source.cpp
  ${QVR_ROOT}/streamlib/system_demux.cpp
  ${QVR_ROOT}/streamlib/tag_scan.cpp
  ${QVR_ROOT}/streamlib/tag_text.cpp
  ${QVR_ROOT}/streamlib/vbr_header.cpp
)
set(QVRSYS_SOURCES ${QVRSYS_PORTABLE_SOURCES}
  ${QVR_ROOT}/streamlib/file_system.cpp
  ${QVR_ROOT}/streamlib/thread_end.cpp
  ${QVR_ROOT}/streamlib/ordinal_table.cpp
)
# Windows: DllMain (streamlib/dll_main_win32.cpp) goes into QVRSYS.dll only;
# static test links have none.
set(QVRSYS_WIN32_SOURCES ${QVRSYS_PORTABLE_SOURCES} ${QVR_ROOT}/streamlib/file_system_win32.cpp
  ${QVR_ROOT}/streamlib/net_source_none.cpp
  ${QVR_ROOT}/streamlib/thread_end_win32.cpp)

# The player: what every system shares, then its twins (the batch runner,
# the terminal, files and the standard streams, the libraries' settings).
set(QVRPLAY_PORTABLE_SOURCES
  ${QVR_ROOT}/qvrplay/clean_text.cpp
  ${QVR_ROOT}/qvrplay/convert.cpp
  ${QVR_ROOT}/qvrplay/equalizer_curves.cpp
  ${QVR_ROOT}/qvrplay/loudness.cpp
  ${QVR_ROOT}/qvrplay/main.cpp
  ${QVR_ROOT}/qvrplay/options.cpp
  ${QVR_ROOT}/qvrplay/play.cpp
  ${QVR_ROOT}/qvrplay/playlist.cpp
  ${QVR_ROOT}/qvrplay/sample_writer.cpp
  ${QVR_ROOT}/qvrplay/remote.cpp
  ${QVR_ROOT}/qvrplay/seek_plan.cpp
  ${QVR_ROOT}/qvrplay/small_file.cpp
  ${QVR_ROOT}/qvrplay/status.cpp
  ${QVR_ROOT}/qvrplay/stream_open.cpp
)
set(QVRPLAY_SOURCES ${QVRPLAY_PORTABLE_SOURCES}
  ${QVR_ROOT}/qvrplay/batch.cpp
  ${QVR_ROOT}/qvrplay/library_link.cpp
  ${QVR_ROOT}/qvrplay/system.cpp
  ${QVR_ROOT}/qvrplay/terminal.cpp
)
set(QVRPLAY_WIN32_SOURCES ${QVRPLAY_PORTABLE_SOURCES}
  ${QVR_ROOT}/qvrplay/batch_win32.cpp
  ${QVR_ROOT}/qvrplay/console_keys_win32.cpp
  ${QVR_ROOT}/qvrplay/library_link_win32.cpp
  ${QVR_ROOT}/qvrplay/system_win32.cpp
  ${QVR_ROOT}/qvrplay/terminal_win32.cpp
)
