// SPDX-License-Identifier: MIT
/* A Windows host that loads QVRAUDIO.dll at run time and looks its entry
 * points up by number, as hosts without the import library do.
 *
 *   qvr_win_loader ordinals          61..83 resolve; 60, 84 and names but
 *                                    qvraudio_version do not
 *   qvr_win_loader cycle N [FILE]    load and unload N times, idle or while
 *                                    FILE plays
 *
 * An open device keeps the DLL loaded (it cannot be closed from DllMain):
 * freed while playing, it stays until a later load closes the device.
 */
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <qvraudio.h>

static FARPROC Entry(HMODULE module, int ordinal) { return GetProcAddress(module, MAKEINTRESOURCEA(ordinal)); }

static HMODULE Load(void) {
    HMODULE module = LoadLibraryA("QVRAUDIO.dll");
    if (!module) fprintf(stderr, "QVRAUDIO.dll does not load (error %lu)\n", GetLastError());
    return module;
}

static int CheckOrdinals(void) {
    static const char* names[] = {"AudioOpenStream", "AudioPlay", "qvraudio_ordinal", "DllMain"};
    HMODULE module = Load();
    FARPROC version;
    int failures = 0;
    int n;
    size_t i;
    if (!module) return 1;
    for (n = 61; n <= 83; ++n)
        if (!Entry(module, n)) {
            fprintf(stderr, "ordinal %d does not resolve\n", n);
            ++failures;
        }
    /* The one name, outside the table: whatever number it has is its own. */
    version = GetProcAddress(module, "qvraudio_version");
    if (!version) {
        fprintf(stderr, "the name qvraudio_version does not resolve\n");
        ++failures;
    } else {
        /* A plain C function, not __stdcall like the entry points. */
        const char* (*dll_version)(void) = (const char* (*)(void))(void (*)(void))version;
        if (strcmp(dll_version(), QVRAUDIO_VERSION_STRING) != 0) {
            fprintf(stderr, "the DLL is version %s, the header %s\n", dll_version(), QVRAUDIO_VERSION_STRING);
            ++failures;
        }
    }
    for (n = 1; n < 200; ++n)
        if ((n < 61 || n > 83) && Entry(module, n) && Entry(module, n) != version) {
            fprintf(stderr, "ordinal %d resolves\n", n);
            ++failures;
        }
    for (i = 0; i < sizeof names / sizeof names[0]; ++i)
        if (GetProcAddress(module, names[i])) {
            fprintf(stderr, "the name %s resolves\n", names[i]);
            ++failures;
        }
    FreeLibrary(module);
    if (!failures) printf("ordinals 61..83 resolve, no others, and of the names only qvraudio_version\n");
    return failures ? 1 : 0;
}

static int Cycle(int times, const char* file) {
    int i;
    for (i = 0; i < times; ++i) {
        HMODULE module = Load();
        if (!module) return 1;
        if (file) {
            if (((QvrAudioOpenStreamFn)Entry(module, 67))(file) == 0 || !((QvrAudioInitialiseFn)Entry(module, 62))(0) ||
                !((QvrAudioPlayFn)Entry(module, 64))()) {
                fprintf(stderr, "%s: does not play (cycle %d)\n", file, i);
                FreeLibrary(module);
                return 1;
            }
            Sleep(20); /* let buffers reach the device and the callbacks */
        }
        if (!FreeLibrary(module)) {
            fprintf(stderr, "FreeLibrary failed (cycle %d)\n", i);
            return 1;
        }
        if (!file && GetModuleHandleA("QVRAUDIO.dll")) {
            fprintf(stderr, "QVRAUDIO.dll still loaded after FreeLibrary (cycle %d)\n", i);
            return 1;
        }
    }
    if (file) {
        /* Closing the device lets the DLL go. */
        HMODULE module = Load();
        if (!module) return 1;
        ((QvrAudioCloseFn)Entry(module, 68))();
        FreeLibrary(module);
        if (GetModuleHandleA("QVRAUDIO.dll")) {
            fprintf(stderr, "QVRAUDIO.dll still loaded after AudioClose and FreeLibrary\n");
            return 1;
        }
    }
    printf("%d loads and unloads%s\n", times, file ? " while playing" : "");
    return 0;
}

int main(int argc, char** argv) {
    if (argc >= 2 && strcmp(argv[1], "ordinals") == 0) return CheckOrdinals();
    if (argc >= 3 && strcmp(argv[1], "cycle") == 0) return Cycle(atoi(argv[2]), argc >= 4 ? argv[3] : NULL);
    fprintf(stderr, "usage: %s ordinals | cycle N [FILE]\n", argv[0]);
    return 2;
}
