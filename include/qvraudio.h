// SPDX-License-Identifier: MIT
/* qvraudio: MPEG audio (Layers I, II, III; MPEG-1 and the low sampling
 * frequencies) decoding and playback, driven through numbered entry points.
 *
 * Linux: the library exports only qvraudio_ordinal(), the two platform
 * settings and qvraudio_version(); hosts reach the 23 entry points (ordinals
 * 61..83) by number. The inline wrappers below do that lookup for C and C++
 * hosts.
 *
 * 32-bit Windows: QVRAUDIO.dll exports the 23 entry points by ordinal only
 * (61..83, no names), all __stdcall (QVRAUDIO_CALL), and beside them by name
 * qvraudio_version and the setting qvraudio_set_synthesis (below). A host
 * links the import library QVRAUDIO.lib, which gives the names below and
 * imports them by ordinal, or loads the DLL and asks GetProcAddress(module,
 * MAKEINTRESOURCEA(n)), calling the result as a QVRAUDIO_CALL function of the
 * type declared here. The DLL needs a processor with SSE2. */
#ifndef QVRAUDIO_H
#define QVRAUDIO_H

#include <stdint.h>

#include "qvraudio_version.h" /* QVRAUDIO_VERSION_MAJOR .. _STRING */

#ifdef __cplusplus
extern "C" {
#endif

#if !defined(_WIN32)
#define QVRAUDIO_API __attribute__((visibility("default")))

/* The entry point of ordinal 61..83; null for every other number. */
QVRAUDIO_API void* qvraudio_ordinal(int ordinal);

/* Which wave device stands for the system's default: "default" (the sound
 * device when one opens, else the virtual device), "virtual" (paced at the
 * real-time rate of the format), "virtual-fast" (unpaced), "none" (no device),
 * "alsa:NAME" (that ALSA PCM). Returns 1 when taken, 0 when refused. */
QVRAUDIO_API int qvraudio_set_output_device(const char* spec);

/* The specs qvraudio_set_output_device takes, "default" first, then the
 * virtual devices and every ALSA PCM that the system's name hints offer for
 * playback: one "SPEC<tab>DESCRIPTION<newline>" line each, copied into buffer
 * (at most bytes, always ended with a zero, cut where it does not fit).
 * Returns the bytes the whole list needs with its zero, as a size for a
 * second call. */
QVRAUDIO_API int qvraudio_list_output_devices(char* buffer, int bytes);

/* 1 the MMX (16-bit fixed-point) synthesis, 0 the floating-point one, as on a
 * processor with or without MMX; 2 the precise synthesis for conversions
 * (exact filter bank, each sample rounded once at full scale), which the
 * processor itself never chooses. Honoured only before the first stream entry
 * point; returns 1 when taken, 0 when refused. */
QVRAUDIO_API int qvraudio_set_synthesis(int mmx);

/* Gapless playback, beside the entry points.
 * qvraudio_set_trim: of the stream decoding, from the worker's next decode
 * pass, drop `skip` sample frames of the output, then keep `keep` (-1: all)
 * and end the stream there. Set it after AudioInitialise, or between
 * AudioHalt and AudioFlush around a seek; a stream entry point or
 * AudioInitialise clears it. 1 when taken.
 * qvraudio_queue_next: a stream to go on with when the one playing ends
 * (or ends its kept samples): the worker opens it through the stream library
 * and decodes it into the same buffers on the same device, nothing heard
 * between, when its output has the same rate and channels; otherwise the
 * playing stream ends as usual (QVR_CMD_END_OF_DATA) with the queued one
 * opened, and the host opens it anew. gapless 1: trimmed to what the encoder
 * took in, from the encoder delay and padding of its LAME header (Layer III).
 * Up to 4 wait in order; null or "" clears them. Cleared as the trim is. 1
 * when taken, 0 when the queue is full.
 * qvraudio_joins: how many queued streams went on so far; *join_ms (when not
 * null) receives the device position (as AudioGetPosition counts it) where
 * the newest one's first sample sounds, or -1 once the device was reset or
 * reopened since. */
QVRAUDIO_API int qvraudio_set_trim(int64_t skip, int64_t keep);
QVRAUDIO_API int qvraudio_queue_next(const char* name, int gapless);
QVRAUDIO_API int32_t qvraudio_joins(int64_t* join_ms);

/* The wide output of conversions: while set, each QVR_CMD_DECODE_BUFFER also
 * writes its samples as floats into buffer, at the index of each 16-bit
 * sample in the area the command returns, full scale 1.0. With the precise
 * synthesis they are the samples before rounding, not clipped (24-bit, 32-bit
 * or float output); with the other forms, the 16-bit samples scaled. The echo
 * reaches the 16-bit samples only; playback never writes the buffer. buffer
 * holds at least QVR_WIDE_OUTPUT_SAMPLES floats; null turns it off. Returns 1
 * when taken, 0 when the buffer is too small. */
#define QVR_WIDE_OUTPUT_SAMPLES 6912
QVRAUDIO_API int qvraudio_set_wide_output(float* buffer, int samples);

/* The loaded library's release, "MAJOR.MINOR.PATCH" (QVRAUDIO_VERSION_STRING
 * of the headers it was built with). */
QVRAUDIO_API const char* qvraudio_version(void);
#endif

typedef struct BenchmarkResult {
    int32_t PassesDecoded;
    int32_t TotalMs;
    int32_t ReadMs;
    int32_t DecodeMs;
    int32_t WriteMs;
} BenchmarkResult;

/* Channel modes of AudioSetChannelMode. */
enum { QVR_CHANNEL_LEFT = 0, QVR_CHANNEL_RIGHT = 1, QVR_CHANNEL_STEREO = 2, QVR_CHANNEL_MIX = 3 };
/* Rate modes of AudioSetRateMode: -1 full, 0 interpolated, any other half. */
enum { QVR_RATE_FULL = -1, QVR_RATE_INTERPOLATED = 0, QVR_RATE_HALF = 1 };

/* Commands of AudioControl (ordinal 82), with the argument and the result
 * where there is one. Any other command does nothing and returns 0. The
 * decode-only commands (4, 11, 12, 13) need a stream and AudioInitialise but
 * no wave device: AudioInitialise readies the decoder before it looks for a
 * device, so its 0 on a machine without one only says that nothing plays. */
enum {
    QVR_CMD_END_OF_DATA = 1,   /* result: 1 when a fill found no more frames */
    QVR_CMD_CAPTURE_START = 2, /* file handle, or -1: WAV capture of what plays */
    QVR_CMD_CAPTURE_END = 3,   /* ends the capture and finishes its header; result: 1 when
                                  the file stopped at the 4 GiB WAV limit, 2 when it stopped
                                  where the output's channels or rate changed (a WAV holds one
                                  format; the header is exact for what was written), else 0 */
    QVR_CMD_DECODE_BUFFER = 4, /* int32_t* byte count, or null; result: the PCM */
    QVR_CMD_PLAY = 5,          /* result: 1 when the device is open */
    QVR_CMD_STOP = 6,
    QVR_CMD_DEVICE_SUPPORTS_RATE = 7,   /* rate in Hz */
    QVR_CMD_DEVICE_RATE_CHANNELS = 8,   /* rate in Hz */
    QVR_CMD_DUMP_STREAM = 9,            /* file handle; result: bytes written */
    QVR_CMD_DUMP_STREAM_FROM_SYNC = 10, /* file handle; result: bytes written */
    QVR_CMD_CAPTURE_WRITE_HEADER = 11,  /* file handle */
    QVR_CMD_DECODE_BUFFER_TO_FILE = 12, /* file handle; result: bytes written (0 once the file is
                                           at the 4 GiB WAV limit or the format changed) */
    QVR_CMD_CAPTURE_FINISH = 13,        /* file handle; result: as command 3 */
    QVR_CMD_LAYER = 14,                 /* result: the header's layer */
    QVR_CMD_SAMPLING_FREQUENCY = 15,    /* int32_t* rate in Hz, or null; result: the index */
    QVR_CMD_MODE = 16,                  /* result: the header's mode, 0..3 */
    QVR_CMD_WAVE_OUT = 17,              /* result: the open device, 0 when none */
    QVR_CMD_SNAPSHOT = 18,              /* int32_t[2]: the sample frame playing now */
    QVR_CMD_BITS_PER_SAMPLE = 19,       /* result: 16 */
    QVR_CMD_FRAMES_PER_BUFFER = 20,     /* decode passes per wave buffer, 1 or 2 */
    QVR_CMD_DEVICE_PAUSE = 21,
    QVR_CMD_DEVICE_RESTART = 22,
    QVR_CMD_ECHO = 23,              /* delay in decode passes, 0 off, at most 8 */
    QVR_CMD_FINISHED = 24,          /* result: 1 when what was queued has played */
    QVR_CMD_BENCHMARK = 25,         /* BenchmarkResult*; result: decode milliseconds */
    QVR_CMD_DISCARD_THRESHOLD = 26, /* input level a flush discards down to */
    QVR_CMD_EQUALIZER_GET = 27,     /* float[32] gains */
    QVR_CMD_EQUALIZER_SET = 28,     /* float[32] gains */
    QVR_CMD_QUEUE_DEPTH = 29        /* device queue depth aimed at, 1..40 */
};

/* Pausing: AudioPause(1) closes the device, and AudioPause(0) reopens it and
 * goes on from the current input position (AudioFlush): what was queued at
 * the pause and the passes read ahead (up to three, about 78 ms) are never
 * heard. QVR_CMD_DEVICE_PAUSE and QVR_CMD_DEVICE_RESTART pause the device
 * with what it holds and lose nothing; so do AudioStop and then AudioPlay. */

/* The calling convention of the entry points: __stdcall on 32-bit Windows. */
#if defined(_WIN32)
#define QVRAUDIO_CALL __stdcall
#else
#define QVRAUDIO_CALL
#endif

/* The type of each entry point as qvraudio_ordinal() hands it out, or on
 * Windows GetProcAddress(module, MAKEINTRESOURCEA(n)). */
/* AudioGetPosition (66) is in milliseconds on every build: the time the
 * device has played since playback started (or restarted, or was flushed),
 * whatever form the device itself counts in; 0 when no device is open. */
typedef int32_t(QVRAUDIO_CALL* QvrAudioSetChannelModeFn)(int32_t);            /* 61 */
typedef int32_t(QVRAUDIO_CALL* QvrAudioInitialiseFn)(int32_t);                /* 62 */
typedef void(QVRAUDIO_CALL* QvrAudioStopFn)(void);                            /* 63 */
typedef int32_t(QVRAUDIO_CALL* QvrAudioPlayFn)(void);                         /* 64 */
typedef intptr_t(QVRAUDIO_CALL* QvrAudioStreamCommandFn)(intptr_t, intptr_t); /* 65 */
typedef int32_t(QVRAUDIO_CALL* QvrAudioGetPositionFn)(void);                  /* 66 */
typedef int32_t(QVRAUDIO_CALL* QvrAudioOpenStreamFn)(const char*);            /* 67 */
typedef void(QVRAUDIO_CALL* QvrAudioCloseFn)(void);                           /* 68 */
typedef void(QVRAUDIO_CALL* QvrAudioResetStreamFn)(int32_t);                  /* 69 */
typedef void(QVRAUDIO_CALL* QvrAudioAttachSystemStreamFn)(void);              /* 70 */
typedef void(QVRAUDIO_CALL* QvrAudioFlushFn)(void);                           /* 71 */
typedef void(QVRAUDIO_CALL* QvrAudioHaltFn)(void);                            /* 72 */
typedef int32_t(QVRAUDIO_CALL* QvrAudioCheckDeviceFn)(void);                  /* 73 */
typedef int32_t(QVRAUDIO_CALL* QvrAudioPauseFn)(int32_t);                     /* 74 */
typedef uint32_t(QVRAUDIO_CALL* QvrAudioGetVolumeFn)(void);                   /* 75 */
typedef uint32_t(QVRAUDIO_CALL* QvrAudioSetVolumeFn)(uint32_t);               /* 76 */
typedef void(QVRAUDIO_CALL* QvrAudioWaitForDecoderFn)(int32_t);               /* 77 */
typedef int32_t(QVRAUDIO_CALL* QvrAudioScheduleBufferFn)(void*);              /* 78 */
typedef int32_t(QVRAUDIO_CALL* QvrAudioSetRateModeFn)(int32_t);               /* 79 */
typedef void(QVRAUDIO_CALL* QvrAudioSetFlagFn)(int32_t);                      /* 80 */
typedef int32_t(QVRAUDIO_CALL* QvrAudioGetBitRateFn)(void);                   /* 81 */
typedef intptr_t(QVRAUDIO_CALL* QvrAudioControlFn)(int32_t, intptr_t);        /* 82 */
typedef void(QVRAUDIO_CALL* QvrAudioGetSnapshotFn)(int32_t*, int32_t);        /* 83 */

#if defined(_WIN32)
#if defined(QVRAUDIO_LINK_DIRECT) /* the library itself */
#define QVRAUDIO_IMPORT
#else
#define QVRAUDIO_IMPORT __declspec(dllimport)
#endif
/* The loaded DLL's release, "MAJOR.MINOR.PATCH": exported by name (not in the
 * ordinal table), GetProcAddress(module, "qvraudio_version"). */
QVRAUDIO_IMPORT const char* qvraudio_version(void);
#define QVRAUDIO_API QVRAUDIO_IMPORT
QVRAUDIO_IMPORT int32_t QVRAUDIO_CALL AudioSetChannelMode(int32_t mode);                 /* 61 */
QVRAUDIO_IMPORT int32_t QVRAUDIO_CALL AudioInitialise(int32_t value);                    /* 62 */
QVRAUDIO_IMPORT void QVRAUDIO_CALL AudioStop(void);                                      /* 63 */
QVRAUDIO_IMPORT int32_t QVRAUDIO_CALL AudioPlay(void);                                   /* 64 */
QVRAUDIO_IMPORT intptr_t QVRAUDIO_CALL AudioStreamCommand(intptr_t a, intptr_t b);       /* 65 */
QVRAUDIO_IMPORT int32_t QVRAUDIO_CALL AudioGetPosition(void);                            /* 66 */
QVRAUDIO_IMPORT int32_t QVRAUDIO_CALL AudioOpenStream(const char* name);                 /* 67 */
QVRAUDIO_IMPORT void QVRAUDIO_CALL AudioClose(void);                                     /* 68 */
QVRAUDIO_IMPORT void QVRAUDIO_CALL AudioResetStream(int32_t value);                      /* 69 */
QVRAUDIO_IMPORT void QVRAUDIO_CALL AudioAttachSystemStream(void);                        /* 70 */
QVRAUDIO_IMPORT void QVRAUDIO_CALL AudioFlush(void);                                     /* 71 */
QVRAUDIO_IMPORT void QVRAUDIO_CALL AudioHalt(void);                                      /* 72 */
QVRAUDIO_IMPORT int32_t QVRAUDIO_CALL AudioCheckDevice(void);                            /* 73 */
QVRAUDIO_IMPORT int32_t QVRAUDIO_CALL AudioPause(int32_t pause);                         /* 74 */
QVRAUDIO_IMPORT uint32_t QVRAUDIO_CALL AudioGetVolume(void);                             /* 75 */
QVRAUDIO_IMPORT uint32_t QVRAUDIO_CALL AudioSetVolume(uint32_t volume);                  /* 76 */
QVRAUDIO_IMPORT void QVRAUDIO_CALL AudioWaitForDecoder(int32_t value);                   /* 77 */
QVRAUDIO_IMPORT int32_t QVRAUDIO_CALL AudioScheduleBuffer(void* buffer);                 /* 78 */
QVRAUDIO_IMPORT int32_t QVRAUDIO_CALL AudioSetRateMode(int32_t mode);                    /* 79 */
QVRAUDIO_IMPORT void QVRAUDIO_CALL AudioSetFlag(int32_t value);                          /* 80 */
QVRAUDIO_IMPORT int32_t QVRAUDIO_CALL AudioGetBitRate(void);                             /* 81 */
QVRAUDIO_IMPORT intptr_t QVRAUDIO_CALL AudioControl(int32_t command, intptr_t argument); /* 82 */
QVRAUDIO_IMPORT void QVRAUDIO_CALL AudioGetSnapshot(int32_t* pairs, int32_t count);      /* 83 */
/* Beside the ordinal table, exported by name: 1 the MMX (16-bit
 * fixed-point) synthesis, 0 the floating-point one, 2 the precise one of
 * conversions, whatever the processor has. Honoured only before the first stream entry point; returns 1 when
 * taken, 0 when refused. */
QVRAUDIO_IMPORT int qvraudio_set_synthesis(int mmx);
/* Also by name, as on Linux: the samples of each QVR_CMD_DECODE_BUFFER before
 * rounding, QVR_WIDE_OUTPUT_SAMPLES floats at full scale 1.0. */
#define QVR_WIDE_OUTPUT_SAMPLES 6912
QVRAUDIO_IMPORT int qvraudio_set_wide_output(float* buffer, int samples);
#else

#define QVR_CALL(ordinal, type) ((type)qvraudio_ordinal(ordinal))

static inline int32_t AudioSetChannelMode(int32_t mode) { return QVR_CALL(61, QvrAudioSetChannelModeFn)(mode); }
static inline int32_t AudioInitialise(int32_t value) { return QVR_CALL(62, QvrAudioInitialiseFn)(value); }
static inline void AudioStop(void) { QVR_CALL(63, QvrAudioStopFn)(); }
static inline int32_t AudioPlay(void) { return QVR_CALL(64, QvrAudioPlayFn)(); }
static inline intptr_t AudioStreamCommand(intptr_t a, intptr_t b) {
    return QVR_CALL(65, QvrAudioStreamCommandFn)(a, b);
}
static inline int32_t AudioGetPosition(void) { return QVR_CALL(66, QvrAudioGetPositionFn)(); }
static inline int32_t AudioOpenStream(const char* name) { return QVR_CALL(67, QvrAudioOpenStreamFn)(name); }
static inline void AudioClose(void) { QVR_CALL(68, QvrAudioCloseFn)(); }
static inline void AudioResetStream(int32_t value) { QVR_CALL(69, QvrAudioResetStreamFn)(value); }
static inline void AudioAttachSystemStream(void) { QVR_CALL(70, QvrAudioAttachSystemStreamFn)(); }
static inline void AudioFlush(void) { QVR_CALL(71, QvrAudioFlushFn)(); }
static inline void AudioHalt(void) { QVR_CALL(72, QvrAudioHaltFn)(); }
static inline int32_t AudioCheckDevice(void) { return QVR_CALL(73, QvrAudioCheckDeviceFn)(); }
static inline int32_t AudioPause(int32_t pause) { return QVR_CALL(74, QvrAudioPauseFn)(pause); }
static inline uint32_t AudioGetVolume(void) { return QVR_CALL(75, QvrAudioGetVolumeFn)(); }
static inline uint32_t AudioSetVolume(uint32_t volume) { return QVR_CALL(76, QvrAudioSetVolumeFn)(volume); }
static inline void AudioWaitForDecoder(int32_t value) { QVR_CALL(77, QvrAudioWaitForDecoderFn)(value); }
static inline int32_t AudioScheduleBuffer(void* buffer) { return QVR_CALL(78, QvrAudioScheduleBufferFn)(buffer); }
static inline int32_t AudioSetRateMode(int32_t mode) { return QVR_CALL(79, QvrAudioSetRateModeFn)(mode); }
static inline void AudioSetFlag(int32_t value) { QVR_CALL(80, QvrAudioSetFlagFn)(value); }
static inline int32_t AudioGetBitRate(void) { return QVR_CALL(81, QvrAudioGetBitRateFn)(); }
static inline intptr_t AudioControl(int32_t command, intptr_t argument) {
    return QVR_CALL(82, QvrAudioControlFn)(command, argument);
}
static inline void AudioGetSnapshot(int32_t* pairs, int32_t count) {
    QVR_CALL(83, QvrAudioGetSnapshotFn)(pairs, count);
}

#undef QVR_CALL
#endif

#ifdef __cplusplus
}
#endif

#endif /* QVRAUDIO_H */
