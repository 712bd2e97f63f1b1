#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Whole-process speed of qvrplay beside mpg123 -t and ffmpeg on the same files.

Makes 300 s test files with sox, lame and twolame (cached in a temporary
directory), then times, interleaved round by round on one core:
  qvrplay -t FILE                (the default: MMX form, interpolated rate)
  qvrplay -t --cpu float --full  (the floating-point form at full rate)
  mpg123 -q -t FILE
  ffmpeg -i FILE -f null -
and prints the median times, CPU time of the whole process (user + system;
--wall for wall time), and the ratios ours / peer against the goals.
It also measures start-up on a 1 s file, the cost of mono and half-rate
output, real-time playback CPU, wake-ups and underruns (on the virtual
device, on ALSA's default device when there is one, and on alsa:qvrpaced, the
sink of bench/alsa_paced that keeps a sound card's pace), and peak RSS (the
median of 7 runs of each program, with their least and most).

usage: bench/compare_peers.py [--build build] [--seconds 300] [--runs 5]
                              [--core N] [--only decode,startup,modes,play,rss]
                              [--base OTHER/qvrplay] [--wall] [--play-runs 1]
                              [--streams l1_384,l2_384,...]
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
SHARED = os.path.join(os.path.dirname(ROOT), "shared")

# name, description, how to make it from the source wav, default-form goal
STREAMS = [
    ("l3_128", "Layer III 128k CBR", "lame", ["--quiet", "-b", "128"], 0.70),
    ("l3_v2", "Layer III lame -V 2", "lame", ["--quiet", "-V", "2"], 0.70),
    ("l3_320", "Layer III 320k", "lame", ["--quiet", "-b", "320"], 0.70),
    ("l3_22k", "Layer III 22.05 kHz 64k", "lame22", ["--quiet", "-b", "64"], 0.70),
    ("l2_192", "Layer II 192k", "twolame", ["--quiet", "-b", "192"], 0.70),
    ("l2_384", "Layer II 384k", "twolame", ["--quiet", "-b", "384"], 0.70),
    ("l1_384", "Layer I 384k", "layer1", [], 0.75),
]
FLOAT_GOAL = 1.0


def have(tool):
    return shutil.which(tool) is not None


def run_quiet(cmd):
    return subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0


def sox_source(path, rate, seconds):
    if os.path.exists(path):
        return True
    return run_quiet(["sox", "-n", "-r", str(rate), "-c", "2", "-b", "16", path, "synth", str(seconds),
                      "pinknoise", "sine", "60-9000", "tremolo", "3", "60", "gain", "-4"])


def ffmpeg_has_mp1_encoder():
    if not have("ffmpeg"):
        return False
    out = subprocess.run(["ffmpeg", "-hide_banner", "-encoders"], capture_output=True, text=True).stdout
    return any(line.split()[1:2] == ["mp1"] for line in out.splitlines() if len(line.split()) > 1)


def make_layer1(path, wav, seconds):
    """ffmpeg's mp1 encoder when there is one, else a Layer I conformance
    stream (384 kbit/s stereo 44.1 kHz) repeated to the length asked for."""
    if ffmpeg_has_mp1_encoder():
        if run_quiet(["ffmpeg", "-v", "quiet", "-nostdin", "-y", "-i", wav, "-c:a", "mp1", "-b:a", "384k", path]):
            return "ffmpeg mp1"
    vector = os.path.join(SHARED, "vectors", "l1-fl6.bit")
    if not os.path.exists(vector):
        return None
    data = open(vector, "rb").read()
    # 384 kbit/s: 48000 bytes per second.
    repeats = max(1, int(seconds * 48000 / len(data)))
    with open(path, "wb") as out:
        for _ in range(repeats):
            out.write(data)
    return "l1-fl6 repeated (no Layer I encoder here)"


def make_files(work, seconds):
    files, notes = {}, []
    wav44 = os.path.join(work, "source44.wav")
    wav22 = os.path.join(work, "source22.wav")
    if not sox_source(wav44, 44100, seconds) or not sox_source(wav22, 22050, seconds):
        sys.exit("compare_peers: sox could not make the source signal")
    for name, _, maker, args, _ in STREAMS:
        suffix = ".mp3" if maker.startswith("lame") else ".mp2" if maker == "twolame" else ".mp1"
        path = os.path.join(work, name + suffix)
        if os.path.exists(path) and os.path.getsize(path) > 0:
            files[name] = path
            continue
        ok = False
        if maker == "lame" and have("lame"):
            ok = run_quiet(["lame"] + args + [wav44, path])
        elif maker == "lame22" and have("lame"):
            ok = run_quiet(["lame"] + args + [wav22, path])
        elif maker == "twolame" and have("twolame"):
            ok = run_quiet(["twolame"] + args + [wav44, path])
        elif maker == "layer1":
            how = make_layer1(path, wav44, seconds)
            ok = how is not None
            if ok:
                notes.append("Layer I file: " + how)
        if ok:
            files[name] = path
        else:
            notes.append(f"{name}: skipped, {maker} could not make it")
    return files, notes


def timed(cmd, core, env=None):
    """Wall seconds, user+system seconds, voluntary context switches (the
    wake-ups: waits on futexes, sleeps, yields; preemptions are not counted)."""
    if core is not None and have("taskset"):
        cmd = ["taskset", "-c", str(core)] + cmd
    start = time.perf_counter()
    proc = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
    _, status, usage = os.wait4(proc.pid, 0)
    wall = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) != 0:
        raise RuntimeError("failed: " + " ".join(cmd))
    return wall, usage.ru_utime + usage.ru_stime, usage.ru_nvcsw


# Which time the ratios take: the process's CPU time (user + system) unless
# --wall asks for wall time. On a shared machine a process that waits for a
# core still counts its wait in wall time, not in CPU time.
USE_WALL = False


def median_walls(commands, runs, core):
    """Runs every command once per round, rounds interleaved; the median time
    of each (CPU or wall, see USE_WALL)."""
    times = {key: [] for key in commands}
    for _ in range(runs):
        for key, cmd in commands.items():
            wall, cpu, _ = timed(cmd, core)
            times[key].append(wall if USE_WALL else cpu)
    return {key: statistics.median(v) for key, v in times.items()}


def verdict(ratio, goal):
    return "met" if ratio <= goal else "NOT met"


def decode_table(qvrplay, files, runs, core, base=None):
    print(f"\n## Decode speed (whole process, median of {runs}, ratio = ours / peer, goal in brackets)\n")
    extra = " | another build: default / float vs mpg123" if base else ""
    print("| stream | default (MMX) vs mpg123 -t | float, full rate, vs mpg123 | default vs ffmpeg | "
          "ours default / float / mpg123 / ffmpeg (s)" + extra + " |")
    print("|---|---|---|---|---|" + ("---|" if base else ""))
    for name, desc, _, _, goal in STREAMS:
        if name not in files:
            continue
        f = files[name]
        cmds = {"mmx": [qvrplay, "-q", "-t", f], "float": [qvrplay, "-q", "-t", "--cpu", "float", "--full", f]}
        if have("mpg123"):
            cmds["mpg123"] = ["mpg123", "-q", "-t", f]
        if have("ffmpeg"):
            cmds["ffmpeg"] = ["ffmpeg", "-v", "quiet", "-nostdin", "-i", f, "-f", "null", "-"]
        if base:
            cmds["base_mmx"] = [base, "-q", "-t", f]
            cmds["base_float"] = [base, "-q", "-t", "--cpu", "float", "--full", f]
        m = median_walls(cmds, runs, core)
        cells = [desc]
        if "mpg123" in m:
            r = m["mmx"] / m["mpg123"]
            cells.append(f"{r:.2f} (≤ {goal:.2f} {verdict(r, goal)})")
            r = m["float"] / m["mpg123"]
            cells.append(f"{r:.2f} (≤ {FLOAT_GOAL:.2f} {verdict(r, FLOAT_GOAL)})")
        else:
            cells += ["no mpg123", "no mpg123"]
        cells.append(f"{m['mmx'] / m['ffmpeg']:.2f}" if "ffmpeg" in m else "no ffmpeg")
        cells.append(" / ".join(f"{m[k]:.3f}" for k in ("mmx", "float", "mpg123", "ffmpeg") if k in m))
        if base and "mpg123" in m:
            cells.append(f"{m['base_mmx'] / m['mpg123']:.2f} / {m['base_float'] / m['mpg123']:.2f}")
        print("| " + " | ".join(cells) + " |", flush=True)


def startup(qvrplay, work, core, runs):
    wav = os.path.join(work, "one_second.wav")
    mp3 = os.path.join(work, "one_second.mp3")
    if not os.path.exists(mp3):
        if not (sox_source(wav, 44100, 1) and run_quiet(["lame", "--quiet", "-b", "128", wav, mp3])):
            print("\nstart-up: skipped, sox or lame could not make the 1 s file")
            return
    n = max(21, runs * 4)
    m = median_walls({"ours": [qvrplay, "-q", "-t", mp3], "mpg123": ["mpg123", "-q", "-t", mp3]}, n, core)
    r = m["ours"] / m["mpg123"]
    print(f"\n## Start-up: qvrplay -t on a 1 s Layer III file, median of {n}\n")
    print(f"qvrplay {m['ours'] * 1000:.2f} ms, mpg123 {m['mpg123'] * 1000:.2f} ms: "
          f"ratio {r:.2f} (≤ 1.50 {verdict(r, 1.5)})")


def modes(qvrplay, files, runs, core):
    print(f"\n## Mono and half rate on the MMX form, cost against stereo full rate (median of {runs})\n")
    print("| stream | mono (-m --full) | half rate (-2) | left only (-0 --full) |")
    print("|---|---|---|---|")
    for name in ("l3_128", "l2_192"):
        if name not in files:
            continue
        f = files[name]
        cmds = {"stereo": [qvrplay, "-q", "-t", "--full", f], "mono": [qvrplay, "-q", "-t", "-m", "--full", f],
                "half": [qvrplay, "-q", "-t", "-2", f], "left": [qvrplay, "-q", "-t", "-0", "--full", f]}
        m = median_walls(cmds, runs, core)
        desc = next(d for n, d, *_ in STREAMS if n == name)
        cells = [desc] + [f"{m[k] / m['stereo']:.2f} (≤ 0.70 {verdict(m[k] / m['stereo'], 0.7)})"
                          for k in ("mono", "half")] + [f"{m['left'] / m['stereo']:.2f}"]
        print("| " + " | ".join(cells) + " |", flush=True)


PACED_PLUGIN = os.path.join("bench", "alsa_paced", "libasound_module_pcm_qvrpaced.so")
SYSTEM_ALSA_CONF = "/usr/share/alsa/alsa.conf"


def paced_alsa(build, work):
    """The environment that makes alsa:qvrpaced the paced sink built in
    bench/alsa_paced, and the file it counts underruns in; or a reason why not."""
    plugin = os.path.join(os.path.abspath(build), PACED_PLUGIN)
    if not os.path.exists(plugin):
        return None, None, "the paced sink is not built (needs libasound2-dev)"
    if not os.path.exists(SYSTEM_ALSA_CONF):
        return None, None, f"{SYSTEM_ALSA_CONF} is missing"
    counts = os.path.join(work, "qvrpaced_counts.txt")
    conf = os.path.join(work, "qvrpaced_asound.conf")
    with open(conf, "w") as f:
        f.write(f"<{SYSTEM_ALSA_CONF}>\n"
                f'pcm_type.qvrpaced {{ lib "{plugin}" }}\n'
                f'pcm.qvrpaced {{ type qvrpaced counts "{counts}" }}\n')
    env = dict(os.environ, ALSA_CONFIG_PATH=conf)
    return env, counts, None


def paced_counts(path):
    counts = {}
    try:
        for line in open(path):
            key, _, value = line.partition(" ")
            counts[key] = int(value)
    except (OSError, ValueError):
        return None
    return counts


def playback(qvrplay, build, work, runs):
    wav = os.path.join(work, "play20.wav")
    mp3 = os.path.join(work, "play20.mp3")
    seconds = 20
    if not os.path.exists(mp3):
        if not (sox_source(wav, 44100, seconds) and run_quiet(["lame", "--quiet", "-b", "128", wav, mp3])):
            print("\nplayback: skipped, could not make the file")
            return
    print(f"\n## Real-time playback of {seconds} s of 44.1 kHz stereo Layer III (median of {runs})\n")
    print("| device | wall (s) | CPU of a core | wake-ups per second | underruns |")
    print("|---|---|---|---|---|")
    devices = [("virtual", None, None)]
    if have("aplay") and subprocess.run(["aplay", "-L"], capture_output=True, text=True).stdout.strip():
        devices.append(("alsa:default", None, None))
    env, counts_path, why_not = paced_alsa(build, work)
    if env:
        devices.append(("alsa:qvrpaced", env, counts_path))
    for dev, dev_env, counts_file in devices:
        results, underruns, dry_ends = [], 0, 0
        try:
            for _ in range(runs):
                if counts_file and os.path.exists(counts_file):
                    os.remove(counts_file)
                # Not pinned: the player's threads share the machine as they do in use.
                results.append(timed([qvrplay, "-q", "-o", dev, mp3], None, dev_env))
                if counts_file:
                    counts = paced_counts(counts_file)
                    if counts is None:
                        raise RuntimeError("the paced sink left no counts")
                    underruns += counts.get("underruns", 0)
                    dry_ends += counts.get("ran_dry_at_end", 0)
        except RuntimeError as e:
            print(f"| {dev} | could not play ({e}) | | | |")
            continue
        wall = statistics.median(r[0] for r in results)
        share = statistics.median(r[1] / r[0] * 100 for r in results)
        wakes = statistics.median(r[2] / r[0] for r in results)
        if counts_file:
            heard = f"{underruns} in {runs} plays ({'none' if underruns == 0 else 'NOT met'})"
            if dry_ends:
                heard += f"; ran dry after the last sound in {dry_ends}"
        else:
            heard = "not counted"
        print(f"| {dev} | {wall:.2f} | {share:.3f}% (≤ 0.2% {verdict(share, 0.2)}) | "
              f"{wakes:.0f} (≤ 50 {verdict(wakes, 50)}) | {heard} |", flush=True)
    if why_not:
        print(f"\nalsa:qvrpaced: {why_not}; ALSA not measured.")


def peak_rss_kib(cmd):
    """Peak RSS through GNU time: a child forked from this script would report
    the script's own size, since the high-water mark survives exec."""
    out = subprocess.run(["/usr/bin/time", "-f", "%M"] + cmd, stdout=subprocess.DEVNULL,
                         stderr=subprocess.PIPE, text=True).stderr.strip().splitlines()
    return int(out[-1])


RSS_RUNS = 7


def rss(qvrplay, files, core):
    f = files.get("l3_128")
    if not f:
        return
    if not os.access("/usr/bin/time", os.X_OK):
        print("\npeak RSS: skipped, /usr/bin/time is missing")
        return
    # Each run maps the libraries at other addresses, which moves both figures
    # by about 0.2 MiB: the median of several rounds, the two interleaved.
    ours, theirs = [], []
    for _ in range(RSS_RUNS):
        ours.append(peak_rss_kib([qvrplay, "-q", "-t", f]))
        theirs.append(peak_rss_kib(["mpg123", "-q", "-t", f]))
    mo, mt = statistics.median(ours), statistics.median(theirs)
    diff = (mo - mt) / 1024

    def spread(v):
        return f"{statistics.median(v) / 1024:.2f} MiB ({min(v) / 1024:.2f}..{max(v) / 1024:.2f})"

    print(f"\n## Peak RSS of the decode test (l3_128, median of {RSS_RUNS}, min..max)\n")
    print(f"qvrplay -t {spread(ours)}, mpg123 -t {spread(theirs)}: "
          f"difference {diff:+.2f} MiB (≤ +0.50 {verdict(diff, 0.5)})")


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--build", default=os.path.join(ROOT, "build"))
    p.add_argument("--seconds", type=int, default=300)
    p.add_argument("--runs", type=int, default=5)
    p.add_argument("--core", type=int, default=None, help="taskset core (default: the last one)")
    p.add_argument("--only", default="decode,startup,modes,play,rss")
    p.add_argument("--workdir", default=None, help="where the made files are kept between runs")
    p.add_argument("--base", default=None, help="another qvrplay to time in the same rounds (before/after)")
    p.add_argument("--play-runs", type=int, default=1, help="plays of the 20 s file per device")
    p.add_argument("--wall", action="store_true", help="ratios of wall time instead of CPU time")
    p.add_argument("--streams", default=None,
                   help="only these rows of the decode table, by name (" + ",".join(s[0] for s in STREAMS) + ")")
    a = p.parse_args()
    global USE_WALL
    USE_WALL = a.wall
    qvrplay = os.path.join(a.build, "qvrplay")
    if not os.access(qvrplay, os.X_OK):
        sys.exit(f"compare_peers: no {qvrplay}; build first")
    for tool in ("sox", "lame", "mpg123"):
        if not have(tool):
            sys.exit(f"compare_peers: {tool} is missing")
    core = a.core if a.core is not None else os.cpu_count() - 1
    work = a.workdir or os.path.join(tempfile.gettempdir(), f"qvr_compare_peers_{a.seconds}s")
    os.makedirs(work, exist_ok=True)
    if a.streams:
        keep = set(a.streams.split(","))
        unknown = keep - {s[0] for s in STREAMS}
        if unknown:
            sys.exit("compare_peers: no stream named " + ",".join(sorted(unknown)))
        STREAMS[:] = [s for s in STREAMS if s[0] in keep]
    files, notes = make_files(work, a.seconds)
    print(f"# qvraudio against its peers: {a.seconds} s files in {work}, core {core}, "
          f"{'wall' if USE_WALL else 'CPU (user + system)'} time of the whole process")
    print("minimp3: not packaged here, not measured.")
    for n in notes:
        print(n)
    only = set(a.only.split(","))
    if "decode" in only:
        decode_table(qvrplay, files, a.runs, core, a.base)
    if "startup" in only:
        startup(qvrplay, work, core, a.runs)
    if "modes" in only:
        modes(qvrplay, files, a.runs, core)
    if "play" in only:
        playback(qvrplay, a.build, work, a.play_runs)
    if "rss" in only:
        rss(qvrplay, files, core)


if __name__ == "__main__":
    main()
