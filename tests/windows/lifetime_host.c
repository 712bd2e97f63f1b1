// SPDX-License-Identifier: MIT
/* A host that loads QVRAUDIO.dll at run time, for what a load, a second host
 * thread and the device's answers leave behind.
 *
 *   lifetime_host handles N [FILE]  N loads and unloads (each playing FILE,
 *                                   then AudioClose): no handle more open
 *   lifetime_host ui-thread N FILE  a second thread pauses and restarts the
 *                                   device (commands 21, 22) while this one
 *                                   plays, stops and changes modes N times
 *   lifetime_host units FILE        command 15 before any stream, and the
 *                                   position in milliseconds while FILE plays
 */
#include <windows.h>
#include <mmsystem.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <qvraudio.h>

static HMODULE module;

static FARPROC Entry(int ordinal) { return GetProcAddress(module, MAKEINTRESOURCEA(ordinal)); }

#define CALL(n, type) ((type)Entry(n))

static int Load(void) {
    module = LoadLibraryA("QVRAUDIO.dll");
    if (!module) fprintf(stderr, "QVRAUDIO.dll does not load (error %lu)\n", GetLastError());
    return module != NULL;
}

static int Unload(void) {
    if (!FreeLibrary(module)) {
        fprintf(stderr, "FreeLibrary failed\n");
        return 0;
    }
    module = NULL;
    if (GetModuleHandleA("QVRAUDIO.dll") || GetModuleHandleA("QVRSYS.dll")) {
        fprintf(stderr, "a library stays loaded after FreeLibrary\n");
        return 0;
    }
    return 1;
}

static int Start(const char* file) {
    if (CALL(67, QvrAudioOpenStreamFn)(file) == 0 || !CALL(62, QvrAudioInitialiseFn)(0) ||
        !CALL(64, QvrAudioPlayFn)()) {
        fprintf(stderr, "%s: does not play\n", file);
        return 0;
    }
    return 1;
}

/* Every open handle of the process, by asking each handle value. */
static int OpenHandles(void) {
    int n = 0;
    ULONG_PTR v;
    for (v = 4; v < 0x20000; v += 4) {
        DWORD flags;
        if (GetHandleInformation((HANDLE)v, &flags)) ++n;
    }
    return n;
}

static int Cycle(const char* file) {
    if (!Load()) return 0;
    if (file) {
        if (!Start(file)) return 0;
        Sleep(20); /* buffers reach the device and come back */
        CALL(68, QvrAudioCloseFn)();
    }
    return Unload();
}

static int Handles(int times, const char* file) {
    int before, after, i;
    /* The first load starts what the system keeps for the process (the
     * audio stack's threads among them). */
    if (!Cycle(file)) return 1;
    before = OpenHandles();
    for (i = 0; i < times; ++i)
        if (!Cycle(file)) return 1;
    after = OpenHandles();
    printf("%d loads and unloads%s: %d handles open before, %d after\n", times, file ? " with playback" : "", before,
           after);
    if (after > before) {
        fprintf(stderr, "%d handles left open by %d loads\n", after - before, times);
        return 1;
    }
    return 0;
}

static volatile LONG ui_stop;
static volatile LONG ui_calls;

static DWORD WINAPI UiThread(LPVOID unused) {
    QvrAudioControlFn control = CALL(82, QvrAudioControlFn);
    (void)unused;
    while (!ui_stop) {
        if (!control(QVR_CMD_WAVE_OUT, 0)) {
            Sleep(0);
            continue;
        }
        control(QVR_CMD_DEVICE_PAUSE, 0);
        control(QVR_CMD_DEVICE_RESTART, 0);
        InterlockedIncrement(&ui_calls);
    }
    return 0;
}

static int UiThreadRun(int rounds, const char* file) {
    HANDLE ui;
    int i;
    if (!Load()) return 1;
    if (!Start(file)) return 1;
    ui = CreateThread(NULL, 0, UiThread, NULL, 0, NULL);
    if (!ui) return 1;
    for (i = 0; i < rounds; ++i) {
        switch (i % 6) {
            case 0: CALL(63, QvrAudioStopFn)(); break;
            case 1: CALL(64, QvrAudioPlayFn)(); break;
            case 2: CALL(61, QvrAudioSetChannelModeFn)(i % 4); break;
            case 3: CALL(79, QvrAudioSetRateModeFn)(i % 3 - 1); break;
            case 4: CALL(74, QvrAudioPauseFn)(1); break;
            case 5: CALL(74, QvrAudioPauseFn)(0); break;
        }
        Sleep(1);
    }
    ui_stop = 1;
    WaitForSingleObject(ui, INFINITE);
    CloseHandle(ui);
    CALL(68, QvrAudioCloseFn)();
    printf("%d changes with %ld pause and restart pairs from a second thread\n", rounds, (long)ui_calls);
    return Unload() ? 0 : 1;
}

static int Units(const char* file) {
    int32_t hz = -7;
    QvrAudioControlFn control;
    /* winmm as the DLL loaded it: this host links only the kernel. */
    MMRESULT(WINAPI * get_position)(HWAVEOUT, LPMMTIME, UINT);
    MMTIME t;
    HWAVEOUT device;
    int32_t ms, rate = 0;
    unsigned long long byte_rate, want;
    int k;
    if (!Load()) return 1;
    control = CALL(82, QvrAudioControlFn);
    get_position = (MMRESULT(WINAPI*)(HWAVEOUT, LPMMTIME, UINT))GetProcAddress(GetModuleHandleA("winmm.dll"),
                                                                               "waveOutGetPosition");
    if (!get_position) return 1;
    control(QVR_CMD_SAMPLING_FREQUENCY, (intptr_t)&hz);
    if (hz != 22050) {
        fprintf(stderr, "command 15 before any stream gives %d Hz, not 22050\n", (int)hz);
        return 1;
    }
    if (!Start(file)) return 1;
    control(QVR_CMD_SAMPLING_FREQUENCY, (intptr_t)&rate);
    byte_rate = (unsigned long long)rate * (control(QVR_CMD_MODE, 0) == 3 ? 2 : 4);
    device = (HWAVEOUT)control(QVR_CMD_WAVE_OUT, 0);
    memset(&t, 0, sizeof t);
    for (k = 0; k < 5000 && t.u.cb < 44100; ++k) {
        Sleep(1);
        t.wType = TIME_BYTES;
        if (get_position(device, &t, sizeof t) != MMSYSERR_NOERROR || t.wType != TIME_BYTES) {
            fprintf(stderr, "the device gives no position in bytes\n");
            return 1;
        }
    }
    control(QVR_CMD_DEVICE_PAUSE, 0); /* the position holds from here */
    t.wType = TIME_BYTES;
    get_position(device, &t, sizeof t);
    ms = CALL(66, QvrAudioGetPositionFn)();
    control(QVR_CMD_DEVICE_RESTART, 0);
    CALL(68, QvrAudioCloseFn)();
    Unload();
    want = t.u.cb * 1000ull / byte_rate;
    if (t.u.cb == 0 || ms + 1 < (int32_t)want || ms > (int32_t)want + 1) {
        fprintf(stderr, "the position is %d for %lu bytes played, not their milliseconds\n", (int)ms,
                (unsigned long)t.u.cb);
        return 1;
    }
    printf("command 15 gives 22050 Hz before any stream; position %d ms for %lu bytes\n", (int)ms,
           (unsigned long)t.u.cb);
    return 0;
}

int main(int argc, char** argv) {
    if (argc >= 3 && strcmp(argv[1], "handles") == 0) return Handles(atoi(argv[2]), argc >= 4 ? argv[3] : NULL);
    if (argc >= 4 && strcmp(argv[1], "ui-thread") == 0) return UiThreadRun(atoi(argv[2]), argv[3]);
    if (argc >= 3 && strcmp(argv[1], "units") == 0) return Units(argv[2]);
    fprintf(stderr, "usage: %s handles N [FILE] | ui-thread N FILE | units FILE\n", argv[0]);
    return 2;
}
