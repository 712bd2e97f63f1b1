// SPDX-License-Identifier: MIT
/* A minimal host: open a file, initialise, report what it is. */
#include <stdio.h>
#include <qvraudio.h>

int main(int argc, char** argv) {
    // Indexed by the answer to the mode command; the mask with 3 below keeps that index inside the
    // four entries.
    static const char* modes[] = {"stereo", "joint stereo", "dual channel", "single channel"};
    int32_t rate = 0;
    if (argc < 2) {
        fprintf(stderr, "usage: %s FILE\n", argv[0]);
        return 2;
    }
    qvraudio_set_output_device("virtual-fast");
    if (AudioOpenStream(argv[1]) == 0) {
        fprintf(stderr, "%s: not an MPEG audio stream\n", argv[1]);
        return 1;
    }
    // A failure here is only reported: the stream is already open, and its properties can be
    // printed without a device.
    if (!AudioInitialise(0)) fprintf(stderr, "%s: no wave device plays 16-bit PCM\n", argv[1]);
    // The rate comes back through the pointer, so this call must precede the printf.
    AudioControl(QVR_CMD_SAMPLING_FREQUENCY, (intptr_t)&rate);
    printf("layer %d, %d Hz, %s, %d kbit/s\n", (int)AudioControl(QVR_CMD_LAYER, 0), (int)rate,
           modes[AudioControl(QVR_CMD_MODE, 0) & 3], (int)(AudioGetBitRate() >> 10));
    AudioClose();
    return 0;
}
