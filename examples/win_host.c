// SPDX-License-Identifier: MIT
/* A Windows host linked with the import library QVRAUDIO.lib (which imports
 * the entry points by ordinal).
 *
 *   qvr_win_host decode DIR FILE...  each FILE to DIR\NAME.wav, decoded
 *                                    without playback (control commands 11,
 *                                    12 and 13 into a file opened here)
 *   qvr_win_host play FILE...        play each FILE to its end at full volume
 *   qvr_win_host exit-playing FILE   return from main while FILE plays
 */
#include <windows.h>

#include <stdio.h>
#include <string.h>

#include <qvraudio.h>

/* Decoding into a file needs no device: AudioInitialise readies the decoder
 * before it looks for one, and its 0 then only says that nothing can play. */
static int Open(const char* file, int play) {
    if (AudioOpenStream(file) == 0) {
        fprintf(stderr, "%s: not an MPEG audio stream\n", file);
        return 0;
    }
    if (!AudioInitialise(0) && play) {
        fprintf(stderr, "%s: no wave device plays 16-bit PCM\n", file);
        AudioClose();
        return 0;
    }
    return 1;
}

static const char* BaseName(const char* path) {
    const char* base = path;
    const char* p;
    for (p = path; *p; ++p)
        if (*p == '/' || *p == '\\') base = p + 1;
    return base;
}

static int Decode(const char* dir, const char* file) {
    char out[MAX_PATH];
    const char* base = BaseName(file);
    size_t stem = strcspn(base, ".");
    HFILE handle;
    if (snprintf(out, sizeof out, "%s\\%.*s.wav", dir, (int)stem, base) >= (int)sizeof out) return 0;
    if (!Open(file, 0)) return 0;
    handle = _lcreat(out, 0);
    if (handle == HFILE_ERROR) {
        fprintf(stderr, "%s: cannot be written\n", out);
        AudioClose();
        return 0;
    }
    AudioControl(QVR_CMD_CAPTURE_WRITE_HEADER, (intptr_t)handle);
    while (!AudioControl(QVR_CMD_END_OF_DATA, 0)) AudioControl(QVR_CMD_DECODE_BUFFER_TO_FILE, (intptr_t)handle);
    AudioControl(QVR_CMD_CAPTURE_FINISH, (intptr_t)handle);
    _lclose(handle);
    AudioClose();
    return 1;
}

static int Play(const char* file) {
    DWORD start;
    AudioSetVolume(0xFFFFFFFFu);
    if (!Open(file, 1)) return 0;
    if (!AudioPlay()) {
        fprintf(stderr, "%s: the device does not open\n", file);
        AudioClose();
        return 0;
    }
    start = GetTickCount();
    /* Finished: the data has ended and the device has played what it holds
     * (command 24 also answers yes while the position stands still). */
    for (;;) {
        Sleep(50);
        if (AudioControl(QVR_CMD_END_OF_DATA, 0) && AudioControl(QVR_CMD_FINISHED, 0)) break;
        if (GetTickCount() - start > 120000) {
            fprintf(stderr, "%s: playback did not finish\n", file);
            AudioClose();
            return 0;
        }
    }
    AudioClose();
    return 1;
}

int main(int argc, char** argv) {
    int i, ok = 1;
    if (argc >= 4 && strcmp(argv[1], "decode") == 0) {
        for (i = 3; i < argc; ++i) ok &= Decode(argv[2], argv[i]);
        return ok ? 0 : 1;
    }
    if (argc >= 3 && strcmp(argv[1], "play") == 0) {
        for (i = 2; i < argc; ++i) ok &= Play(argv[i]);
        return ok ? 0 : 1;
    }
    if (argc == 3 && strcmp(argv[1], "exit-playing") == 0) {
        if (!Open(argv[2], 1) || !AudioPlay()) return 1;
        Sleep(200);
        return 0;
    }
    fprintf(stderr, "usage: %s decode DIR FILE... | play FILE... | exit-playing FILE\n", argv[0]);
    return 2;
}
