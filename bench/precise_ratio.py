#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The precise form's conversion time beside the floating-point form's.

Makes test files with sox, lame and twolame (in a temporary directory), then
times, interleaved round by round on one core, the CPU time (user + system)
of
  qvrplay -t --full --cpu float FILE
  qvrplay -t --full --cpu precise FILE
and prints the medians and the ratio precise / float against the goal of 1.2.

usage: bench/precise_ratio.py [--build build] [--seconds 120] [--runs 5] [--core N]
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

GOAL = 1.2
FILES = [
    ("Layer III 128k", "lame", ["--quiet", "-b", "128"], ".mp3"),
    ("Layer III 320k", "lame", ["--quiet", "-b", "320"], ".mp3"),
    ("Layer II 192k", "twolame", ["--quiet", "-b", "192"], ".mp2"),
    ("Layer II 384k", "twolame", ["--quiet", "-b", "384"], ".mp2"),
]


def cpu_seconds(cmd, core):
    if core is not None and shutil.which("taskset"):
        cmd = ["taskset", "-c", str(core)] + cmd
    proc = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(proc.pid, 0)
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit("precise_ratio: failed: " + " ".join(cmd))
    return usage.ru_utime + usage.ru_stime


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--build", default="build")
    ap.add_argument("--seconds", type=int, default=120)
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--core", type=int, default=None)
    a = ap.parse_args()
    qvrplay = os.path.join(a.build, "qvrplay")
    if not os.access(qvrplay, os.X_OK):
        sys.exit(f"precise_ratio: no {qvrplay}; build first")
    for tool in ("sox",):
        if not shutil.which(tool):
            sys.exit(f"precise_ratio: {tool} is not installed")
    with tempfile.TemporaryDirectory(prefix="qvr-precise-") as work:
        wav = os.path.join(work, "in.wav")
        subprocess.run(["sox", "-R", "-n", "-r", "44100", "-c", "2", "-b", "16", wav, "synth", str(a.seconds),
                        "pinknoise", "sine", "100-8000", "tremolo", "4", "60", "gain", "-4"], check=True)
        print(f"CPU seconds, median of {a.runs} interleaved runs, {a.seconds} s files")
        print(f"{'file':<18} {'float':>8} {'precise':>8} {'ratio':>6}")
        worst = 0.0
        for name, encoder, args, suffix in FILES:
            if not shutil.which(encoder):
                print(f"{name:<18} skipped: {encoder} is not installed")
                continue
            coded = os.path.join(work, name.replace(" ", "_") + suffix)
            subprocess.run([encoder] + args + [wav, coded], check=True)
            times = {"float": [], "precise": []}
            for _ in range(a.runs):
                for form in times:
                    times[form].append(cpu_seconds([qvrplay, "-t", "--full", "--cpu", form, coded], a.core))
            f, p = statistics.median(times["float"]), statistics.median(times["precise"])
            worst = max(worst, p / f)
            print(f"{name:<18} {f:8.3f} {p:8.3f} {p / f:6.2f}")
        print(f"largest ratio {worst:.2f} (goal <= {GOAL}): {'met' if worst <= GOAL else 'not met'}")


if __name__ == "__main__":
    main()
