#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the seed corpora of the fuzz targets in OUT/decode and OUT/streamlib:
# the first KiB of each conformance stream (when the shared vectors are
# there) and small files made here by sox, lame, twolame and ffmpeg.
# Usage: fuzz/make_seeds.sh OUT [VECTORS_DIR]
set -euo pipefail

out=${1:?usage: make_seeds.sh OUT [VECTORS_DIR]}
here=$(cd "$(dirname "$0")" && pwd)
vectors=${2:-$here/../../shared/vectors}
mkdir -p "$out/decode" "$out/streamlib" "$out/work"
out=$(cd "$out" && pwd)
work=$out/work
cd "$work"

have() { command -v "$1" >/dev/null 2>&1; }

# A decode seed is a choice byte (see fuzz_drive.h) and the stream. Each
# stream goes in with a few choices so that every routine, synthesis form and
# channel mode starts from real frames.
choices=(00 01 02 04 05 06 08 10 18 1c 42 86)
add_decode() {  # add_decode NAME FILE BYTES
    local name=$1 file=$2 bytes=$3 i=0
    for c in "${choices[@]}"; do
        i=$((i + 1))
        # Spread the choices: each stream gets four of them.
        if (( (i + ${#name}) % 3 != 0 )); then continue; fi
        { printf "\\x$c"; head -c "$bytes" "$file"; } > "$out/decode/$name-$c"
    done
}

if [ -d "$vectors" ]; then
    for f in "$vectors"/*.bit; do
        add_decode "$(basename "$f" .bit)" "$f" 4096
    done
    # A few long ones: the reservoir and the input ring over many refills.
    for n in l3-compl l3-he_mode l3-sin1k0db l2-fl10 l1-fl1 M2L3_compl24; do
        [ -f "$vectors/$n.bit" ] && { printf '\x00'; head -c 24000 "$vectors/$n.bit"; } > "$out/decode/$n-long"
    done
else
    echo "no conformance vectors at $vectors: seeds from encoders only" >&2
fi

if have sox; then
    sox -n -b 16 -r 44100 -c 2 s44.wav synth 0.25 sine 440 sine 660
    sox -n -b 16 -r 48000 -c 2 s48.wav synth 0.25 noise
    sox -n -b 16 -r 32000 -c 1 m32.wav synth 0.25 noise
    sox -n -b 16 -r 22050 -c 1 m22.wav synth 0.25 sine 300
    sox -n -b 16 -r 24000 -c 2 s24.wav synth 0.25 sine 1000 sine 3000
    sox -n -b 16 -r 16000 -c 2 s16.wav synth 0.25 sine 500 sine 700
    sox -n -b 16 -r 8000 -c 1 m8.wav synth 0.25 sine 400
fi

if have lame && [ -f s44.wav ]; then
    l() { local name=$1; shift; lame --quiet "$@" "$name.mp3" 2>/dev/null || true; }
    l l3_s44_j128 --cbr -b 128 s44.wav
    l l3_s44_vbr -m j -V 2 s44.wav
    l l3_s48_320 -m s -b 320 s48.wav
    l l3_m48_320 -m m -b 320 s48.wav
    l l3_m32_crc -p -b 64 m32.wav
    l l3_m22_32 -m m -b 32 m22.wav
    l l3_s16_j64 -m j -b 64 s16.wav
    l l3_s24_48 -b 48 s24.wav
    l l3_m8_25 -b 16 m8.wav
    l l3_free --freeformat -b 200 s44.wav
    l l3_forced_ms -m f -b 96 s44.wav
    l l3_dual -m d -b 128 s44.wav
    l l3_short --short -b 96 s44.wav
    for f in l3_*.mp3; do [ -s "$f" ] && add_decode "${f%.mp3}" "$f" 3072; done
fi

if have twolame && [ -f s44.wav ]; then
    t() { local name=$1; shift; twolame --quiet "$@" "$name.mp2" 2>/dev/null || true; }
    t l2_s44_192 s44.wav
    t l2_j96 -m j -b 96 s44.wav
    t l2_m32_64 -m m -b 64 m32.wav
    t l2_m22_32 -b 32 m22.wav
    t l2_d48_192 -m d -b 192 s48.wav
    t l2_crc384 -p -b 384 s44.wav
    t l2_pad224 -d -b 224 s44.wav
    t l2_s16_64 -b 64 s16.wav
    t l2_s24_96 -m s -b 96 s24.wav
    for f in l2_*.mp2; do [ -s "$f" ] && add_decode "${f%.mp2}" "$f" 3072; done
fi

# Stream library seeds: tagged files, system streams, refused kinds.
s() { [ -s "$2" ] && head -c "${3:-65536}" "$2" > "$out/streamlib/$1"; return 0; }
s plain_l3 l3_s44_j128.mp3 || true
s plain_l2 l2_s44_192.mp2 || true
if have lame && [ -f m32.wav ]; then
    have ffmpeg && ffmpeg -loglevel error -y -f lavfi -i color=red:s=32x32 -frames:v 1 pic.png || true
    [ -f pic.png ] && lame --quiet -b 64 --add-id3v2 --ti pic.png --tt title --ta artist m32.wav tag_v2pic.mp3 || true
    lame --quiet -b 64 --id3v1-only --tt t m32.wav tag_v1.mp3 || true
    lame --quiet -b 64 --id3v2-only --pad-id3v2-size 500 m22.wav tag_v2pad.mp3 || true
    lame --quiet -b 64 --add-id3v2 --tt a --tc comment m22.wav tag_both.mp3 || true
    lame --quiet -V 4 m32.wav tag_xing.mp3 || true
    # CRC-protected frames: the Info frame's fields sit two bytes further on.
    lame --quiet -p -b 64 m32.wav tag_crc.mp3 || true
    lame --quiet -p -V 4 m22.wav tag_crc_xing.mp3 || true
    for f in tag_*.mp3; do s "${f%.mp3}" "$f"; done
    # False syncs between two streams; the first byte's bit 3 set sends an input through a pipe.
    if [ -f tag_xing.mp3 ]; then
        python3 -c "import sys; p=open(sys.argv[1],'rb').read()[:6000]; open(sys.argv[2],'wb').write(p+b'\xff\xf0'*3000+p)" \
            tag_xing.mp3 "$out/streamlib/junk_splice"
        { printf '\x08'; head -c 8000 tag_xing.mp3; } > "$out/streamlib/pipe_xing"
    fi
fi
if have ffmpeg; then
    f() { local name=$1; shift; ffmpeg -loglevel error -y "$@" "$name.mpg" || true; }
    [ -f l3_s44_j128.mp3 ] && f sys_mp3 -i l3_s44_j128.mp3 -c copy -f mpeg
    [ -f l2_s44_192.mp2 ] && f sys_mp2 -i l2_s44_192.mp2 -c copy -f mpeg
    [ -f l2_j96.mp2 ] && f sys_av -f lavfi -i testsrc=duration=0.2:size=32x32:rate=25 -i l2_j96.mp2 \
        -c:v mpeg1video -c:a copy -f mpeg
    f sys_video -f lavfi -i testsrc=duration=0.2:size=32x32:rate=25 -c:v mpeg1video -f mpeg
    [ -f l2_m32_64.mp2 ] && f sys_vob -i l2_m32_64.mp2 -c copy -f vob
    for x in sys_*.mpg; do s "${x%.mpg}" "$x"; done
fi
[ -f s44.wav ] && s wave s44.wav 4096

# Seeds past 64 KiB, where the frame search, the read buffer and the tag
# scan change hands: a leading tag larger than the buffer, frames found just
# inside and just beyond the search limit, a large trailing tag, and system
# streams whose audio starts or goes on past it (the longest crosses a seek
# point). Bigger than the fuzzer's usual inputs: run it with -len_control=0.
big=$((4 << 20))
if have lame && [ -f m32.wav ]; then
    lame --quiet -b 64 --id3v2-only --pad-id3v2-size 70000 --tt big m32.wav tag_v2big.mp3 2>/dev/null || true
    s tag_v2big tag_v2big.mp3 $big
fi
if have sox && have twolame; then
    sox -n -b 16 -r 44100 -c 2 long.wav synth 12 sine 440 sine 550 2>/dev/null &&
        twolame --quiet -b 192 long.wav long.mp2 2>/dev/null || true
fi
if have python3 && [ -s l3_s44_j128.mp3 ]; then
    python3 - l3_s44_j128.mp3 "$out/streamlib" <<'PY'
import random, struct, sys
frames = open(sys.argv[1], "rb").read()
out = sys.argv[2]
rng = random.Random(64)
def junk(n, false_syncs):
    # No 0xFF unless asked: then a byte pair that starts a header now and then.
    b = bytearray(rng.randrange(0, 0xFF) for _ in range(n))
    if false_syncs:
        for i in range(0, n - 4, 997):
            b[i:i + 4] = b"\xff\xfb\x90\x64"
    return bytes(b)
def put(name, data):
    open(f"{out}/{name}", "wb").write(data)
put("search_inside_limit", junk(65000, False) + frames)
put("search_past_limit", junk(65540, False) + frames)
put("search_false_syncs", junk(64000, True) + frames)
ape_items = b"".join(struct.pack("<II", 1000, 0) + b"Item%05d\0" % i + b"v" * 1000 for i in range(70))
ape_footer = lambda flags: b"APETAGEX" + struct.pack("<IIII", 2000, len(ape_items) + 32, 70, flags) + bytes(8)
put("tag_ape_big", frames + ape_footer(0xA0000000) + ape_items + ape_footer(0x80000000) + b"TAG" + bytes(125))
PY
fi
if have ffmpeg && [ -s long.mp2 ]; then
    ffmpeg -loglevel error -y -i long.mp2 -c copy -f mpeg sys_long.mpg || true
    s sys_long sys_long.mpg $big
    ffmpeg -loglevel error -y -f lavfi -i testsrc=duration=2:size=320x240:rate=25 -c:v mpeg1video -b:v 1M \
        -f mpeg video_big.mpg || true
    [ -s video_big.mpg ] && [ -s sys_mp2.mpg ] && cat video_big.mpg sys_mp2.mpg > sys_audio_late.mpg
    s sys_audio_late sys_audio_late.mpg $big
fi
printf 'fLaC\0\0\0\x22' > "$out/streamlib/flac"
printf 'OggS\0\2' > "$out/streamlib/ogg"
printf 'ID3\4\0\0\x7f\x7f\x7f\x7f' > "$out/streamlib/id3_huge"
: > "$out/streamlib/empty"

rm -rf "$work"
echo "seeds: $(ls "$out/decode" | wc -l) decode, $(ls "$out/streamlib" | wc -l) streamlib"
