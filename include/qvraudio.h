/* qvraudio: MPEG audio (Layers I, II, III; MPEG-1 and the low sampling
 * frequencies) decoding and playback, driven through numbered entry points.
 *
 * Linux: the library exports only qvraudio_ordinal() and the two platform
 * settings; hosts reach the 23 entry points (ordinals 61..83) by number. The
 * inline wrappers below do that lookup for C and C++ hosts.
 *
 * 32-bit Windows: QVRAUDIO.dll exports the 23 entry points by ordinal only
 * (61..83, no names), all __stdcall (QVRAUDIO_CALL). A host links the import
 * library QVRAUDIO.lib, which gives the names below and imports them by
 * ordinal, or loads the DLL and asks GetProcAddress(module,
 * MAKEINTRESOURCEA(n)), calling the result as a QVRAUDIO_CALL function of the
 * type declared here. The DLL needs a processor with SSE2. */
#ifndef QVRAUDIO_H
#define QVRAUDIO_H

#include <stdint.h>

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

/* 1 the MMX (16-bit fixed-point) synthesis, 0 the floating-point one, as on a
 * processor with or without MMX. Honoured only before the first stream entry
 * point; returns 1 when taken, 0 when refused. */
QVRAUDIO_API int qvraudio_set_synthesis(int mmx);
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

#if defined(_WIN32)
#define QVRAUDIO_CALL __stdcall
#if defined(QVRAUDIO_LINK_DIRECT) /* the library itself */
#define QVRAUDIO_IMPORT
#else
#define QVRAUDIO_IMPORT __declspec(dllimport)
#endif
QVRAUDIO_IMPORT int32_t QVRAUDIO_CALL AudioSetChannelMode(int32_t mode);             /* 61 */
QVRAUDIO_IMPORT int32_t QVRAUDIO_CALL AudioInitialise(int32_t value);                /* 62 */
QVRAUDIO_IMPORT void QVRAUDIO_CALL AudioStop(void);                                  /* 63 */
QVRAUDIO_IMPORT int32_t QVRAUDIO_CALL AudioPlay(void);                               /* 64 */
QVRAUDIO_IMPORT intptr_t QVRAUDIO_CALL AudioStreamCommand(intptr_t a, intptr_t b);   /* 65 */
QVRAUDIO_IMPORT int32_t QVRAUDIO_CALL AudioGetPosition(void);                        /* 66 */
QVRAUDIO_IMPORT int32_t QVRAUDIO_CALL AudioOpenStream(const char* name);             /* 67 */
QVRAUDIO_IMPORT void QVRAUDIO_CALL AudioClose(void);                                 /* 68 */
QVRAUDIO_IMPORT void QVRAUDIO_CALL AudioResetStream(int32_t value);                  /* 69 */
QVRAUDIO_IMPORT void QVRAUDIO_CALL AudioAttachSystemStream(void);                    /* 70 */
QVRAUDIO_IMPORT void QVRAUDIO_CALL AudioFlush(void);                                 /* 71 */
QVRAUDIO_IMPORT void QVRAUDIO_CALL AudioHalt(void);                                  /* 72 */
QVRAUDIO_IMPORT int32_t QVRAUDIO_CALL AudioCheckDevice(void);                        /* 73 */
QVRAUDIO_IMPORT int32_t QVRAUDIO_CALL AudioPause(int32_t pause);                     /* 74 */
QVRAUDIO_IMPORT uint32_t QVRAUDIO_CALL AudioGetVolume(void);                         /* 75 */
QVRAUDIO_IMPORT uint32_t QVRAUDIO_CALL AudioSetVolume(uint32_t volume);              /* 76 */
QVRAUDIO_IMPORT void QVRAUDIO_CALL AudioWaitForDecoder(int32_t value);               /* 77 */
QVRAUDIO_IMPORT int32_t QVRAUDIO_CALL AudioScheduleBuffer(void* buffer);             /* 78 */
QVRAUDIO_IMPORT int32_t QVRAUDIO_CALL AudioSetRateMode(int32_t mode);                /* 79 */
QVRAUDIO_IMPORT void QVRAUDIO_CALL AudioSetFlag(int32_t value);                      /* 80 */
QVRAUDIO_IMPORT int32_t QVRAUDIO_CALL AudioGetBitRate(void);                         /* 81 */
QVRAUDIO_IMPORT intptr_t QVRAUDIO_CALL AudioControl(int32_t command, intptr_t argument); /* 82 */
QVRAUDIO_IMPORT void QVRAUDIO_CALL AudioGetSnapshot(int32_t* pairs, int32_t count);  /* 83 */
#else

#define QVR_CALL(ordinal, type) ((type)qvraudio_ordinal(ordinal))

static inline int32_t AudioSetChannelMode(int32_t mode) { return QVR_CALL(61, int32_t (*)(int32_t))(mode); }
static inline int32_t AudioInitialise(int32_t value) { return QVR_CALL(62, int32_t (*)(int32_t))(value); }
static inline void AudioStop(void) { QVR_CALL(63, void (*)(void))(); }
static inline int32_t AudioPlay(void) { return QVR_CALL(64, int32_t (*)(void))(); }
static inline intptr_t AudioStreamCommand(intptr_t a, intptr_t b) { return QVR_CALL(65, intptr_t (*)(intptr_t, intptr_t))(a, b); }
static inline int32_t AudioGetPosition(void) { return QVR_CALL(66, int32_t (*)(void))(); }
static inline int32_t AudioOpenStream(const char* name) { return QVR_CALL(67, int32_t (*)(const char*))(name); }
static inline void AudioClose(void) { QVR_CALL(68, void (*)(void))(); }
static inline void AudioResetStream(int32_t value) { QVR_CALL(69, void (*)(int32_t))(value); }
static inline void AudioAttachSystemStream(void) { QVR_CALL(70, void (*)(void))(); }
static inline void AudioFlush(void) { QVR_CALL(71, void (*)(void))(); }
static inline void AudioHalt(void) { QVR_CALL(72, void (*)(void))(); }
static inline int32_t AudioCheckDevice(void) { return QVR_CALL(73, int32_t (*)(void))(); }
static inline int32_t AudioPause(int32_t pause) { return QVR_CALL(74, int32_t (*)(int32_t))(pause); }
static inline uint32_t AudioGetVolume(void) { return QVR_CALL(75, uint32_t (*)(void))(); }
static inline uint32_t AudioSetVolume(uint32_t volume) { return QVR_CALL(76, uint32_t (*)(uint32_t))(volume); }
static inline void AudioWaitForDecoder(int32_t value) { QVR_CALL(77, void (*)(int32_t))(value); }
static inline int32_t AudioScheduleBuffer(void* buffer) { return QVR_CALL(78, int32_t (*)(void*))(buffer); }
static inline int32_t AudioSetRateMode(int32_t mode) { return QVR_CALL(79, int32_t (*)(int32_t))(mode); }
static inline void AudioSetFlag(int32_t value) { QVR_CALL(80, void (*)(int32_t))(value); }
static inline int32_t AudioGetBitRate(void) { return QVR_CALL(81, int32_t (*)(void))(); }
static inline intptr_t AudioControl(int32_t command, intptr_t argument) { return QVR_CALL(82, intptr_t (*)(int32_t, intptr_t))(command, argument); }
static inline void AudioGetSnapshot(int32_t* pairs, int32_t count) { QVR_CALL(83, void (*)(int32_t*, int32_t))(pairs, count); }

#undef QVR_CALL
#endif

#ifdef __cplusplus
}
#endif

#endif /* QVRAUDIO_H */
