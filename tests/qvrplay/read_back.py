#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# Reads a file qvrplay wrote with Python's soundfile (and wave where it can)
# and prints what a test compares: frames, channels, rate, how far the
# samples lie from a 16-bit reference, and the tags.
#   read_back.py FILE REFERENCE.wav [raw SUBTYPE RATE CHANNELS]
import sys
import wave

import numpy
import soundfile

path, reference = sys.argv[1], sys.argv[2]
if len(sys.argv) > 3 and sys.argv[3] == "raw":
    subtype, rate, channels = sys.argv[4], int(sys.argv[5]), int(sys.argv[6])
    f = soundfile.SoundFile(path, samplerate=rate, channels=channels, subtype=subtype, format="RAW", endian="LITTLE")
else:
    f = soundfile.SoundFile(path)
got = f.read(dtype="float64", always_2d=True)
ref, _ = soundfile.read(reference, dtype="int16", always_2d=True)
ref = ref.astype("float64") / 32768.0
n = min(len(got), len(ref))
diff = float(numpy.max(numpy.abs(got[:n] - ref[:n]))) if n else 1.0
a, b = got[:n].ravel(), ref[:n].ravel()
corr = float(numpy.dot(a, b) / numpy.sqrt(numpy.dot(a, a) * numpy.dot(b, b))) if n else 0.0
tags = "|".join(getattr(f, k) or "" for k in ("title", "artist", "album", "date", "tracknumber"))
# Python's wave reads integer PCM: WAVE_FORMAT_PCM always, WAVE_FORMAT_EXTENSIBLE from 3.12 on.
wave_frames = -1
if path.endswith(".wav") and f.subtype.startswith("PCM"):
    try:
        with wave.open(path) as w:
            wave_frames = w.getnframes()
            if len(w.readframes(w.getnframes())) != wave_frames * w.getnchannels() * w.getsampwidth():
                wave_frames = -2
    except wave.Error:
        wave_frames = -3 if sys.version_info >= (3, 12) else -1
print(f"frames={len(got)} ref={len(ref)} channels={f.channels} rate={f.samplerate} subtype={f.subtype} "
      f"maxdiff={diff:.9g} corr={corr:.6f} wave={wave_frames} tags={tags}")
