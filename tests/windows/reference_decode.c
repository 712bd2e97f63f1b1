// SPDX-License-Identifier: MIT
/* The Linux side of the Windows host's decode: the same entry points in the
 * same order (commands 11, 12, 13 into a file opened here), so the DLL's PCM
 * can be compared byte for byte with this build's.
 *   qvr_reference_decode mmx|float DIR FILE...   each FILE to DIR/NAME.wav */
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <qvraudio.h>

static int Decode(const char* dir, const char* file) {
    char out[4096];
    const char* base = strrchr(file, '/') ? strrchr(file, '/') + 1 : file;
    int fd;
    if (snprintf(out, sizeof out, "%s/%.*s.wav", dir, (int)strcspn(base, "."), base) >= (int)sizeof out) return 0;
    if (AudioOpenStream(file) == 0 || !AudioInitialise(0)) {
        fprintf(stderr, "%s: does not decode\n", file);
        AudioClose();
        return 0;
    }
    fd = open(out, O_RDWR | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) {
        fprintf(stderr, "%s: cannot be written\n", out);
        AudioClose();
        return 0;
    }
    AudioControl(QVR_CMD_CAPTURE_WRITE_HEADER, fd);
    while (!AudioControl(QVR_CMD_END_OF_DATA, 0)) AudioControl(QVR_CMD_DECODE_BUFFER_TO_FILE, fd);
    AudioControl(QVR_CMD_CAPTURE_FINISH, fd);
    close(fd);
    AudioClose();
    return 1;
}

int main(int argc, char** argv) {
    int i, ok = 1;
    if (argc < 4 || (strcmp(argv[1], "mmx") != 0 && strcmp(argv[1], "float") != 0)) {
        fprintf(stderr, "usage: %s mmx|float DIR FILE...\n", argv[0]);
        return 2;
    }
    /* The Windows host needs a wave device for AudioInitialise; so does this one. */
    qvraudio_set_output_device("virtual-fast");
    qvraudio_set_synthesis(strcmp(argv[1], "mmx") == 0);
    for (i = 3; i < argc; ++i) ok &= Decode(argv[2], argv[i]);
    return ok ? 0 : 1;
}
