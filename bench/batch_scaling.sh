#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# How a batch conversion scales with processes: 60 files of 30 s converted
# to WAV by qvrplay -W with --jobs 1 and --jobs 8, and by mpg123 through
# xargs -P 1 and -P 8, with the wall time and speed-up of each.
#   bench/batch_scaling.sh [BUILD_DIR] [FILES] [SECONDS]
set -euo pipefail
build=${1:-build}
files=${2:-60}
seconds=${3:-30}
player=$(cd "$build" && pwd)/qvrplay
[ -x "$player" ] || { echo "batch_scaling: $player is not built" >&2; exit 1; }
for tool in sox lame mpg123 xargs; do
  command -v $tool >/dev/null || { echo "batch_scaling: $tool is not installed" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# One encode, copied: every file costs the same to decode.
sox -n -r 44100 -c 2 -b 16 "$work/tone.wav" synth "$seconds" sine 200:2000 sine 3000:300 vol 0.5
lame --quiet -b 192 "$work/tone.wav" "$work/one.mp3"
mkdir "$work/in"
for i in $(seq -w 1 "$files"); do cp "$work/one.mp3" "$work/in/f$i.mp3"; done

wall() {  # seconds the command takes
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null 2>&1
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { print b - a }' 
}
run_qvrplay() { rm -rf "$work/out"; "$player" -q --jobs "$1" -W "$work/out" "$work"/in/*.mp3; }
run_mpg123() {
  rm -rf "$work/out"; mkdir "$work/out"
  (cd "$work/in" && ls ./*.mp3 | xargs -P "$1" -I{} mpg123 -q -w "$work/out/{}.wav" {})
}

echo "batch of $files files of $seconds s (192 kbit/s Layer III) to WAV, $(nproc) processors"
printf '%-10s %6s %10s %10s %9s\n' tool jobs "wall s" "x real" speed-up
for tool in qvrplay mpg123; do
  base=""
  for jobs in 1 8; do
    t=$(wall run_$tool "$jobs")
    [ -n "$base" ] || base=$t
    awk -v tool="$tool" -v jobs="$jobs" -v t="$t" -v base="$base" -v audio="$((files * seconds))" \
      'BEGIN { printf "%-10s %6s %10.2f %10.0f %8.2fx\n", tool, jobs, t, audio / t, base / t }' 
  done
done
