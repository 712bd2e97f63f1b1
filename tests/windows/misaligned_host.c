// SPDX-License-Identifier: MIT
/* A host whose stack keeps only the 4-byte alignment that 32-bit Windows
 * promises (code built by other compilers, callbacks of the system): every
 * entry point is called with the stack 4, 8 and 12 bytes off 16. The SSE2 and
 * AVX2 code behind them must realign for itself, so each stream decodes
 * (control commands 11, 12, 13) to the same bytes as with an aligned stack.
 *
 *   qvr_misaligned_host DLL TEMPDIR FILE...
 */
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <qvraudio.h>

struct Call {
    FARPROC function;
    intptr_t args[2];
    int32_t count;
    int32_t pad;
};

/* fn(args...) as __stdcall, the stack at the call `shift` bytes past a
 * 16-byte boundary. */
static intptr_t CallShifted(FARPROC function, int count, intptr_t a, intptr_t b, int shift) {
    struct Call call;
    intptr_t result;
    call.function = function;
    call.args[0] = a;
    call.args[1] = b;
    call.count = count;
    call.pad = (shift + 64 - 4 * count) % 16;
    __asm__ volatile(
        "movl %%esp, %%edi\n\t"
        "andl $-16, %%esp\n\t"
        "subl 16(%%esi), %%esp\n\t"
        "movl 12(%%esi), %%ecx\n"
        "1:\n\t"
        "testl %%ecx, %%ecx\n\t"
        "jz 2f\n\t"
        "pushl 0(%%esi,%%ecx,4)\n\t"
        "decl %%ecx\n\t"
        "jmp 1b\n"
        "2:\n\t"
        "call *(%%esi)\n\t"
        "movl %%edi, %%esp"
        : "=a"(result)
        : "S"(&call)
        : "edi", "ecx", "edx", "memory", "cc");
    return result;
}

static HMODULE module;
static FARPROC Entry(int ordinal) { return GetProcAddress(module, MAKEINTRESOURCEA(ordinal)); }

/* The stream decoded into path with every call shifted; 1 on success. */
static int Decode(const char* file, const char* path, int shift) {
    HFILE handle;
    int guard = 0;
    if (!CallShifted(Entry(67), 1, (intptr_t)file, 0, shift)) {
        fprintf(stderr, "%s: does not open\n", file);
        return 0;
    }
    if (!CallShifted(Entry(62), 1, 0, 0, shift)) {
        fprintf(stderr, "%s: does not initialise\n", file);
        CallShifted(Entry(68), 0, 0, 0, shift);
        return 0;
    }
    handle = _lcreat(path, 0);
    if (handle == HFILE_ERROR) {
        fprintf(stderr, "%s: cannot be written\n", path);
        CallShifted(Entry(68), 0, 0, 0, shift);
        return 0;
    }
    CallShifted(Entry(82), 2, QVR_CMD_CAPTURE_WRITE_HEADER, (intptr_t)handle, shift);
    while (!CallShifted(Entry(82), 2, QVR_CMD_END_OF_DATA, 0, shift) && ++guard < 1000000)
        CallShifted(Entry(82), 2, QVR_CMD_DECODE_BUFFER_TO_FILE, (intptr_t)handle, shift);
    CallShifted(Entry(82), 2, QVR_CMD_CAPTURE_FINISH, (intptr_t)handle, shift);
    _lclose(handle);
    CallShifted(Entry(68), 0, 0, 0, shift);
    return 1;
}

static char* Slurp(const char* path, long* size) {
    FILE* f = fopen(path, "rb");
    char* data;
    if (!f) return NULL;
    fseek(f, 0, SEEK_END);
    *size = ftell(f);
    fseek(f, 0, SEEK_SET);
    data = (char*)malloc(*size > 0 ? (size_t)*size : 1);
    if (data && fread(data, 1, (size_t)*size, f) != (size_t)*size) {
        free(data);
        data = NULL;
    }
    fclose(f);
    return data;
}

int main(int argc, char** argv) {
    char reference[MAX_PATH], shifted[MAX_PATH];
    int i, shift, failures = 0;
    if (argc < 4) {
        fprintf(stderr, "usage: %s DLL TEMPDIR FILE...\n", argv[0]);
        return 2;
    }
    module = LoadLibraryExA(argv[1], NULL, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!module) {
        fprintf(stderr, "%s does not load (error %lu)\n", argv[1], GetLastError());
        return 1;
    }
    snprintf(reference, sizeof reference, "%s\\aligned.wav", argv[2]);
    snprintf(shifted, sizeof shifted, "%s\\shifted.wav", argv[2]);
    for (i = 3; i < argc; ++i) {
        long want_size = 0, got_size = 0;
        char* want;
        if (!Decode(argv[i], reference, 0) || !(want = Slurp(reference, &want_size))) return 1;
        for (shift = 4; shift < 16; shift += 4) {
            char* got;
            if (!Decode(argv[i], shifted, shift) || !(got = Slurp(shifted, &got_size))) return 1;
            if (got_size != want_size || memcmp(got, want, (size_t)want_size) != 0) {
                fprintf(stderr, "%s: the stack %d bytes off 16 gives other PCM\n", argv[i], shift);
                ++failures;
            }
            free(got);
        }
        free(want);
    }
    FreeLibrary(module);
    if (!failures) printf("%d streams decode alike with the stack 4, 8 and 12 bytes off 16\n", argc - 3);
    return failures ? 1 : 0;
}
