#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes the hand-made hostile inputs of the replay corpus.

decode/hostile-*: a choice byte (see fuzz_drive.h) and a stream of frames
whose headers are sound and whose contents are not: truncated frames, huge
big_values, forbidden block types, garbage after a header, all-0xFF input,
a header at every byte. streamlib/hostile-*: files with lying tags and
broken system-stream packets.

Usage: fuzz/make_hostile.py OUT_DIR   (writes OUT_DIR/decode, OUT_DIR/streamlib)
Deterministic: the same files on every run.
"""
import os
import random
import sys

BITRATES = {
    (1, 1): [0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448],
    (1, 2): [0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384],
    (1, 3): [0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320],
    (0, 1): [0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256],
    (0, 2): [0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160],
    (0, 3): [0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160],
}
RATES = {1: [44100, 48000, 32000], 0: [22050, 24000, 16000]}


class Bits:
    def __init__(self):
        self.value = 0
        self.count = 0

    def put(self, value, width):
        self.value = (self.value << width) | (value & ((1 << width) - 1))
        self.count += width

    def bytes(self):
        pad = (-self.count) % 8
        return (self.value << pad).to_bytes((self.count + pad) // 8, "big") if self.count else b""


def header(ID=1, layer=3, crc=False, br=9, sf=0, pad=0, mode=0, ext=0):
    b = Bits()
    b.put(0xFFF, 12)
    b.put(ID, 1)
    b.put((4 - layer) & 3, 2)
    b.put(0 if crc else 1, 1)
    b.put(br, 4)
    b.put(sf, 2)
    b.put(pad, 1)
    b.put(0, 1)
    b.put(mode, 2)
    b.put(ext, 2)
    b.put(0, 4)
    return b.bytes()


def frame_bytes(ID, layer, br, sf, pad=0):
    kbps = BITRATES[(ID, layer)][br] if br < 15 else 0
    rate = RATES[ID][sf] if sf < 3 else 0
    if not kbps or not rate:
        return 0
    if layer == 1:
        return (12 * kbps * 1000 // rate + pad) * 4
    per = 144 if (layer == 2 or ID == 1) else 72
    return per * kbps * 1000 // rate + pad


def l3_side_info(ID, nch, granules):
    """granules: a list (per granule) of lists (per channel) of dicts."""
    b = Bits()
    if ID == 1:
        b.put(granules[0][0].get("main_data_begin", 0), 9)
        b.put(0, 5 if nch == 1 else 3)
        for _ in range(nch):
            b.put(granules[0][0].get("scfsi", 0), 4)
    else:
        b.put(granules[0][0].get("main_data_begin", 0), 8)
        b.put(0, 1 if nch == 1 else 2)
    for gr in granules:
        for g in gr:
            b.put(g.get("part2_3_length", 4095), 12)
            b.put(g.get("big_values", 511), 9)
            b.put(g.get("global_gain", 210), 8)
            b.put(g.get("scalefac_compress", 15 if ID == 1 else 511), 4 if ID == 1 else 9)
            wsf = g.get("wsf", 0)
            b.put(wsf, 1)
            if wsf:
                b.put(g.get("block_type", 2), 2)
                b.put(g.get("mixed", 0), 1)
                for t in g.get("tables", [31, 23]):
                    b.put(t, 5)
                for s in g.get("subblock_gain", [7, 7, 7]):
                    b.put(s, 3)
            else:
                for t in g.get("tables", [31, 23, 15]):
                    b.put(t, 5)
                b.put(g.get("region0_count", 15), 4)
                b.put(g.get("region1_count", 7), 3)
            if ID == 1:
                b.put(g.get("preflag", 1), 1)
            b.put(g.get("scalefac_scale", 1), 1)
            b.put(g.get("count1table_select", 1), 1)
    return b.bytes()


def l3_frame(rng, ID=1, br=9, sf=0, mode=0, ext=0, crc=False, fill="random", **granule):
    nch = 1 if mode == 3 else 2
    ngr = 2 if ID == 1 else 1
    g = dict(granule)
    side = l3_side_info(ID, nch, [[g] * nch for _ in range(ngr)])
    head = header(ID, 3, crc, br, sf, 0, mode, ext) + (b"\x00\x00" if crc else b"")
    length = frame_bytes(ID, 3, br, sf) or 417
    body = length - len(head) - len(side)
    if fill == "ff":
        main = b"\xff" * body
    elif fill == "zero":
        main = b"\x00" * body
    else:
        main = bytes(rng.getrandbits(8) for _ in range(body))
    return head + side + main


def garbage(rng, n):
    return bytes(rng.getrandbits(8) for _ in range(n))


def decode_cases(rng):
    cases = {}
    cases["all-ff"] = (0x00, b"\xff" * 4096)
    cases["all-zero"] = (0x01, b"\x00" * 4096)
    # A sync word at every byte, then one at every second byte (MPEG-2 Layer III).
    cases["sync-every-byte"] = (0x02, b"\xff" * 2048 + b"\xff\xf3" * 1024)
    # Back-to-back headers with no frame body. The first header fixes the
    # sync word (version, layer, protection), so one file per layer.
    for ID, layer in ((1, 1), (1, 2), (1, 3), (0, 3)):
        hdrs = b""
        for _ in range(4):
            for br in range(16):
                for mode in (0, 1, 3):
                    hdrs += header(ID, layer, False, br, rng.randrange(4), rng.randrange(2), mode, rng.randrange(4))
        cases["header-every-4-bytes-v%d-l%d" % (ID, layer)] = (0x00 if layer != 2 else 0x45, hdrs)
    # Reserved layer, reserved sampling frequency, bit rate 15.
    cases["reserved-fields"] = (0x08, b"".join(header(1, 0, False, 15, 3, 1, 2, 3) + garbage(rng, 60) for _ in range(40)))

    # Truncated frames: each frame cut short, every version, layer and mode.
    for ID in (1, 0):
        for layer in (1, 2, 3):
            trunc = b""
            for br in (1, 8, 14):
                for mode in (0, 1, 2, 3):
                    n = frame_bytes(ID, layer, br, 1)
                    trunc += header(ID, layer, False, br, 1, 0, mode, rng.randrange(4))
                    trunc += garbage(rng, rng.randrange(1, max(2, n // 2)))
            cases["truncated-frames-v%d-l%d" % (ID, layer)] = (0x00, trunc)
    # The last frame of a stream cut inside its side information and main data.
    one = l3_frame(rng, 1, 9, 0, 1, 2, fill="random", big_values=200, part2_3_length=1800)
    cases["l3-cut-in-side-info"] = (0x00, one * 3 + one[:12])
    cases["l3-cut-in-main-data"] = (0x12, one * 3 + one[:200])

    # Huge big_values with escape tables, region counts past the band table.
    cases["l3-huge-big-values"] = (0x00, b"".join(
        l3_frame(rng, 1, 9, 0, 0, 0, big_values=511, part2_3_length=4095, region0_count=15, region1_count=7)
        for _ in range(8)))
    cases["l3-huge-big-values-ff"] = (0x04, b"".join(
        l3_frame(rng, 1, 14, 1, 1, 2, fill="ff", big_values=511, part2_3_length=4095) for _ in range(6)))
    cases["l3-huge-big-values-lsf"] = (0x11, b"".join(
        l3_frame(rng, 0, 14, 2, 1, 3, big_values=511, part2_3_length=4095, scalefac_compress=511)
        for _ in range(8)))
    # Short and mixed blocks with the largest counts and gains.
    cases["l3-short-mixed-max"] = (0x02, b"".join(
        l3_frame(rng, 1, 9, 0, 1, 3, wsf=1, block_type=2, mixed=m, big_values=511, global_gain=255,
                 part2_3_length=4095)
        for m in (0, 1, 1, 0, 1, 0)))
    cases["l3-short-mixed-lsf"] = (0x0C, b"".join(
        l3_frame(rng, 0, 8, 1, 1, 1, wsf=1, block_type=2, mixed=m, big_values=511, scalefac_compress=m * 255 + 250)
        for m in (0, 1, 1, 0)))
    # Window switching with block type 0, which the standard forbids; and
    # start/stop blocks.
    cases["l3-switch-block-type-0"] = (0x00, b"".join(
        l3_frame(rng, 1, 9, 0, 0, 0, wsf=1, block_type=bt, big_values=400, part2_3_length=3000)
        for bt in (0, 1, 3, 0, 2, 0)))
    # Gains at both ends, no escapes.
    cases["l3-gain-extremes"] = (0x03, b"".join(
        l3_frame(rng, 1, 9, 2, 3, 0, global_gain=gg, big_values=288, tables=[15, 15, 15]) for gg in (0, 255, 0, 255)))
    # Intensity stereo with all-ones scale factors (positions far past 7).
    cases["l3-intensity-ff"] = (0x18, b"".join(
        l3_frame(rng, 1, 9, 0, 1, ext, fill="ff", big_values=40, part2_3_length=4095, scalefac_compress=15)
        for ext in (1, 3, 1, 3)))
    cases["l3-intensity-lsf-ff"] = (0x10, b"".join(
        l3_frame(rng, 0, 10, 0, 1, ext, fill="ff", big_values=30, scalefac_compress=sc)
        for ext in (1, 3) for sc in (511, 360, 499, 180)))
    # Reservoir: every frame reaches back the furthest, then none at all.
    cases["l3-main-data-begin-max"] = (0x00, b"".join(
        l3_frame(rng, 1, 1, 0, 0, 0, main_data_begin=511, big_values=300) for _ in range(10)))
    cases["l3-main-data-begin-max-lsf"] = (0x05, b"".join(
        l3_frame(rng, 0, 1, 0, 3, 0, main_data_begin=255, big_values=300) for _ in range(10)))
    # Free format, and channel count changing every frame.
    cases["l3-free-format"] = (0x00, b"".join(l3_frame(rng, 1, 0, 0, 0, 0) for _ in range(6)))
    cases["l3-mode-changes"] = (0x1A, b"".join(
        l3_frame(rng, 1, 9, 0, m, 2, big_values=250, part2_3_length=2000) for m in (3, 0, 3, 1, 2, 3, 0)))
    # Layer I and II with every allocation field all ones, each allocation table.
    l12 = b""
    for ID, layer, br, sf, mode in [(1, 1, 14, 1, 1), (1, 1, 1, 0, 3), (1, 2, 14, 1, 0), (1, 2, 1, 2, 3),
                                    (1, 2, 3, 0, 3), (1, 2, 10, 2, 1), (0, 2, 14, 1, 0), (0, 1, 14, 2, 1)]:
        n = frame_bytes(ID, layer, br, sf)
        for fill in (b"\xff", None):
            h = header(ID, layer, False, br, sf, 0, mode, 0 if fill else 3)
            body = fill * (n - 4) if fill else garbage(rng, n - 4)
            l12 += h + body
    cases["l12-all-ones"] = (0x00, l12)
    # Garbage after one sound header of each layer.
    for layer in (1, 2, 3):
        cases["garbage-after-header-l%d" % layer] = (0x00, header(1, layer, False, 9, 0, 0, 1, 2) + garbage(rng, 1400))
    # A system stream whose sync word matches none of the frames, and one that matches.
    cases["system-sync-mismatch"] = (0x20, b"\xff\xfd" + l12)
    cases["system-sync-match"] = (0x21, b"\xff\xfb" + cases["l3-huge-big-values"][1])
    return cases


def be16(v):
    return bytes([(v >> 8) & 0xFF, v & 0xFF])


def syncsafe(v):
    return bytes([(v >> 21) & 0x7F, (v >> 14) & 0x7F, (v >> 7) & 0x7F, v & 0x7F])


def streamlib_cases(rng):
    frames = b"".join(header(1, 3, False, 9, 0, 0, 3, 0) + garbage(rng, 413) for _ in range(6))
    cases = {}
    cases["id3v2-size-past-end"] = b"ID3\x04\x00\x00" + syncsafe(0x0FFFFFFF) + frames[:600]
    cases["id3v2-footer-ext-header"] = (b"ID3\x04\x00\x50" + syncsafe(40) + b"\x7f\x7f\x7f\x7f\x01\x00"
                                        + b"\x00" * 30 + b"3DI\x04\x00\x50" + syncsafe(40) + frames)
    cases["id3v2-not-syncsafe"] = b"ID3\x03\x00\x00\xff\xff\xff\xff" + frames
    cases["id3v2-chain"] = b"".join(b"ID3\x03\x00\x00" + syncsafe(10) + b"\x00" * 10 for _ in range(50)) + frames
    cases["id3v1-only"] = b"TAG" + b"x" * 125
    cases["apev2-huge"] = frames + b"APETAGEX" + b"\xd0\x07\x00\x00" + b"\xff\xff\xff\x7f" + b"\x05\x00\x00\x00" + b"\x00" * 12
    cases["apev2-then-id3v1"] = (frames + b"APETAGEX\xd0\x07\x00\x00" + (1 << 20).to_bytes(4, "little")
                                 + b"\x01\x00\x00\x00\x00\x00\x00\x80" + b"\x00" * 8 + b"TAG" + b"\x00" * 125)
    xing = header(1, 3, False, 9, 0, 0, 3, 0) + b"\x00" * 17 + b"Xing\x00\x00\x00\x0f" + b"\xff" * 300
    cases["xing-only"] = xing
    cases["riff-header-only"] = b"RIFF\xff\xff\xff\xffWAVEfmt "
    cases["one-byte"] = b"\xff"
    cases["sync-only"] = b"\xff\xfb"
    # System streams: pack and system headers, PES packets whose lengths lie.
    pack1 = b"\x00\x00\x01\xba\x21\x00\x01\x00\x01\x80\x00\x01"
    pack2 = b"\x00\x00\x01\xba\x44\x00\x04\x00\x04\x01\x01\x89\xc3\xff"  # stuffing length 7
    syshdr = b"\x00\x00\x01\xbb" + be16(9) + b"\x80\x00\x01\x04\xe1\xff\xc0\xe0\x20"
    pes_ok = b"\x00\x00\x01\xc0" + be16(len(frames[:1000]) + 1) + b"\x0f" + frames[:1000]
    cases["system-pes-length-past-end"] = pack1 + syshdr + b"\x00\x00\x01\xc0\xff\xff\x0f" + frames[:500]
    cases["system-pes-all-stuffing"] = pack1 + b"\x00\x00\x01\xc0" + be16(200) + b"\xff" * 200 + pes_ok
    cases["system-mpeg2-header-length-past-packet"] = (pack2 + b"\x00\x00\x01\xc0" + be16(8) + b"\x81\x80\xff"
                                                       + b"\x00" * 5 + pes_ok)
    cases["system-pack-truncated"] = pack1 + syshdr + pes_ok + b"\x00\x00\x01\xba\x21"
    cases["system-many-streams"] = pack1 + b"".join(
        b"\x00\x00\x01" + bytes([sid]) + be16(20) + b"\x0f" + garbage(rng, 19) for sid in range(0xBD, 0xF0)) + pes_ok
    cases["system-end-code-first"] = b"\x00\x00\x01\xb9" + pack1 + pes_ok
    cases["system-zero-length-packets"] = pack1 + b"".join(b"\x00\x00\x01\xc0\x00\x00" for _ in range(500)) + pes_ok
    return cases


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "corpus"
    rng = random.Random(20240611)
    os.makedirs(os.path.join(out, "decode"), exist_ok=True)
    os.makedirs(os.path.join(out, "streamlib"), exist_ok=True)
    for name, (choice, stream) in decode_cases(rng).items():
        with open(os.path.join(out, "decode", "hostile-" + name), "wb") as f:
            f.write(bytes([choice]) + stream)
    for name, data in streamlib_cases(rng).items():
        with open(os.path.join(out, "streamlib", "hostile-" + name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
