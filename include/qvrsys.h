// SPDX-License-Identifier: MIT
/* libqvrsys: the stream library. It opens a file, tells what kind of source
 * it is, delivers the MPEG audio elementary stream in order, and queues the
 * decoder's buffers, calling each back from its own thread. Its operations
 * are reached by ordinal, as the decoder imports them:
 *
 *   46 classify  int32_t (const char* name, int32_t zero)   see QVRSYS_KIND_*
 *        -1 the name cannot be opened and read (missing, directory, device...);
 *         0 plain MPEG audio; 1 a system stream without MPEG audio;
 *         2 a system (program) stream with MPEG audio; 3 not MPEG audio.
 *   51 query     intptr_t (int32_t what, int32_t zero)   see QVRSYS_QUERY_*
 *   32 setstate  int32_t (int32_t code)   returns the previous code; see
 *        QVRSYS_STATE_*
 *   38 open      int32_t (const char* name, uint32_t selector)
 *        a handle value (1 and up), or -1 when the file cannot be opened or
 *        has no audio to deliver. Whatever the selector, a system stream is
 *        demultiplexed and a plain stream delivered as it is.
 *   39 read      int32_t (void* buffer, int32_t bytes)
 *        only audio frames: no tags, no Xing/Info/VBRI frame, no packet
 *        headers. Fills the request unless the stream ends; 0 at the end.
 *   31 close     int32_t (void)   1 when a stream was open
 *   43 queue     int32_t (void (*callback)(void* buffer), void* buffer)
 *        1 when kept: callback(buffer) then runs once, in order, on the
 *        library's thread. 0 for a null callback, a full queue (1024) or
 *        after shutdown. Pairs still queued when the library is unloaded are
 *        dropped.
 *   42 busy      int32_t (void)   always 0
 *   34 buffered  uint32_t (void)  audio bytes read ahead into memory
 *   41 command   intptr_t (intptr_t a, intptr_t b)   see QVRSYS_CMD_*
 *        a = 1: seek to audio byte b (0..total), 1 done, 0 refused;
 *        a = 2: total audio bytes (-1 on a pipe until its end is read);
 *        a = 3: audio bytes read so far;
 *        a = 4: the audio byte where frame b (0 = the first audio frame)
 *        starts, for a seek with a = 1; -1 when not known (a pipe, b out of
 *        range).
 *        a = 5, b != 0: ends every wait for a pipe's bytes, from now until
 *        a = 5, b = 0: a read waiting on a stalled pipe returns what it
 *        holds within 50 ms and the stream ends there; a classify or open
 *        waiting on one fails ("interrupted while waiting for the pipe").
 *        Takes no lock, so a signal handler may call it, with a stream open
 *        or not. Returns 1.
 *        0 when no stream is open (a = 1 to 4).
 *
 * A pipe, FIFO or socket (e.g. "/dev/stdin") is read once, in order: what
 * classify read of it is kept and delivered by the open of the same pipe
 * that follows. Seeks (commands 1 and 4) are refused there; a FIFO with no
 * writer yet is waited for; a system stream cannot come through a pipe.
 * The frame scan behind facts and command 4 runs once, at the first call
 * that needs it, never at open. */
#ifndef QVRSYS_H
#define QVRSYS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* On 32-bit Windows the operations are __stdcall and QVRSYS.dll exports them
 * by ordinal only (no names); its import library maps the names below to the
 * ordinals, or a host asks GetProcAddress(module, MAKEINTRESOURCEA(n)). The
 * buffer callback is __stdcall too. Elsewhere: qvrsys_ordinal(). */
#if defined(_WIN32)
#define QVRSYS_CALL __stdcall
#if defined(QVRSYS_LINK_DIRECT) /* no dllimport: the library itself, static links */
#define QVRSYS_API
#else
#define QVRSYS_API __declspec(dllimport)
#endif
#else
#define QVRSYS_CALL
#define QVRSYS_API __attribute__((visibility("default")))
#endif

/* Query 7: the 16-bit synchronisation word (first 16 bits of the first
 * audio frame header) of the last system stream classified or opened; 0 for
 * plain audio or when it has none. */
#define QVRSYS_QUERY_SYNC_WORD 7
/* Query 100: a const char* (cast from the result) naming why the last
 * classify, open or seek was refused, e.g. "no such file", "not an MPEG
 * audio stream", "no MPEG audio in this system stream"; "" after a success.
 * The text is static: it stays valid for the life of the process. */
#define QVRSYS_QUERY_LAST_ERROR 100

/* Query 8: a const QvrsysFacts* (cast from the result) holding what the
 * library learnt of the stream opened last: from its Xing/Info or VBRI
 * frame, its LAME extension, its ID3v2 and ID3v1 tags and, where no
 * Xing/VBRI frame counts the frames, from one scan of the frame headers.
 * Null when no stream is open. The record stays valid until the next open
 * or close; a hostile tag or table leaves its fields unknown, never wrong.
 * A Xing/VBRI count is a hint for time and seeking: reads deliver every
 * frame there is, whatever it says. A count whose frames would average a
 * length the stream's frames cannot have, or that does not fit the file's
 * size, is not believed: the scan counts instead. On a pipe there is no scan
 * and no ID3v1: frames come only from a Xing/VBRI frame that also gives its
 * byte count (otherwise -1), tags only from the leading ID3v2. Text is cut at a
 * character boundary to fit; control characters become spaces. */
#define QVRSYS_QUERY_FACTS 8

/* Names that start with http:// or https:// are internet streams: fetched
 * (redirects followed) and read as a pipe is, with ICY metadata taken out of
 * the audio. Query 9: a const char* (cast from the result) holding the newest
 * ICY StreamTitle of the stream opened last, UTF-8, "" when none came; valid
 * on the calling thread until its next query 9. Query 10: a const char*
 * saying why the last internet stream ended before the server finished it
 * (e.g. "the server stopped sending (timed out)"), "" when it did not; the
 * text is static. A build without an HTTP client refuses URLs at open, with
 * the reason in query 100. */
#define QVRSYS_QUERY_STREAM_TITLE 9
#define QVRSYS_QUERY_END_REASON 10

/* Where QvrsysFacts.frames comes from. */
enum {
    QVRSYS_FRAMES_UNKNOWN = 0, /* not counted (a pipe, a system stream) */
    QVRSYS_FRAMES_XING = 1,    /* the Xing/Info frame's count */
    QVRSYS_FRAMES_VBRI = 2,    /* the VBRI frame's count */
    QVRSYS_FRAMES_SCAN = 3     /* a scan of every frame header */
};

typedef struct QvrsysFacts {
    uint32_t size;             /* sizeof(QvrsysFacts) */
    int32_t sample_rate;       /* Hz, of the first audio frame; 0 unknown */
    int32_t channels;          /* of the first audio frame: 1 or 2; 0 unknown */
    int32_t samples_per_frame; /* per channel: 384, 576 or 1152; 0 unknown */
    int64_t frames;            /* audio frames, -1 unknown */
    int64_t audio_bytes;       /* bytes the read operation delivers in all, -1 unknown */
    int32_t frames_source;     /* QVRSYS_FRAMES_* */
    int32_t vbr;               /* 1 when the frames' bit rates differ */
    int32_t seekable;          /* 1 when commands 1 and 4 work (a regular file) */
    int32_t encoder_delay;     /* samples the encoder added at the start (LAME); -1 unknown */
    int32_t encoder_padding;   /* samples it added at the end (LAME); -1 unknown */
    /* Tags as UTF-8, "" when absent; ID3v2 (2.2 to 2.4) before ID3v1. */
    char title[256];
    char artist[256];
    char album[256];
    char year[16];
    char track[16];
    char genre[64];
    char comment[256];
    /* Audio bytes from the first frame to the end of the last one counted by
     * the scan; less than audio_bytes when what follows is not frames of the
     * same stream (another layer, ID or sampling frequency). -1 unknown. */
    int64_t frame_bytes;
    /* ReplayGain as recorded: the gain in dB that brings the track (or its
     * album) to the reference loudness, QVRSYS_GAIN_UNKNOWN when not given,
     * and its peak sample magnitude (1.0 full scale), 0 when not given. From
     * ID3v2 TXXX replaygain_* frames, else RVA2, else the LAME extension.
     * Present when size reaches them. */
    float replaygain_track_db;
    float replaygain_track_peak;
    float replaygain_album_db;
    float replaygain_album_peak;
} QvrsysFacts;

#define QVRSYS_GAIN_UNKNOWN (-1000.0f)

/* Kinds of source that classify (46) tells. */
enum {
    QVRSYS_KIND_UNREADABLE = -1,     /* cannot be opened and read */
    QVRSYS_KIND_AUDIO = 0,           /* plain MPEG audio */
    QVRSYS_KIND_SYSTEM_NO_AUDIO = 1, /* a system stream without MPEG audio */
    QVRSYS_KIND_SYSTEM = 2,          /* a system stream with MPEG audio */
    QVRSYS_KIND_NOT_AUDIO = 3        /* not MPEG audio */
};

/* Codes the decoder gives setstate (32). */
enum {
    QVRSYS_STATE_RESUMED = 0,    /* playback goes on after a pause */
    QVRSYS_STATE_PAUSED = 1,     /* playback paused */
    QVRSYS_STATE_NEW_STREAM = 2, /* a new name was classified */
    QVRSYS_STATE_PLAYING = 10    /* playback starts, restarts or was flushed */
};

/* Values of a for command (41). */
enum {
    QVRSYS_CMD_SEEK = 1,         /* to audio byte b */
    QVRSYS_CMD_TOTAL_BYTES = 2,  /* total audio bytes; -1 on a pipe until its end */
    QVRSYS_CMD_BYTES_READ = 3,   /* audio bytes read so far */
    QVRSYS_CMD_FRAME_OFFSET = 4, /* the audio byte where frame b starts */
    QVRSYS_CMD_INTERRUPT = 5     /* b != 0: end waits for a pipe until b = 0 */
};

typedef void(QVRSYS_CALL* QvrSysBufferCallback)(void* buffer);

#if defined(_WIN32)
#include "qvrsys_operations.h"
#else
/* Ordinals 31, 32, 34, 38, 39, 41, 42, 43, 46, 51; null for any other. */
QVRSYS_API void* qvrsys_ordinal(int ordinal);
#endif

#ifdef __cplusplus
}
#endif

#endif
