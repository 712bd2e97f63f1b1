#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Playback through winmm under Wine: ALSA's default PCM is a file over the
# null device (wine_run.sh), so what the device was given is kept. A Layer III
# and a Layer II stream play at full volume (the device volume scales the
# samples); the file must hold the decode-only PCM byte for byte. Wine may
# pad the end with silence to whole periods: only zero bytes may follow.
set -euo pipefail
build=$(cd "$1" && pwd)
vectors=$2
run="$(dirname "$0")/wine_run.sh $build"
[ -d "$vectors" ] || { echo "SKIP: no conformance vectors at $vectors"; exit 77; }
out=$build/test-tmp/playback
played=$build/wine/home/played.raw
rm -rf "$out"
mkdir -p "$out"
failed=0
for name in l3-compl l2-fl10; do
  $run "$build/qvr_win_host.exe" decode "$out" "$vectors/$name.bit"
  tail -c +45 "$out/$name.wav" > "$out/$name.pcm"
  rm -f "$played"
  $run "$build/qvr_win_host.exe" play "$vectors/$name.bit"
  want=$(stat -c %s "$out/$name.pcm")
  got=$(stat -c %s "$played" 2>/dev/null || echo 0)
  if [ "$got" -lt "$want" ] || ! cmp -s -n "$want" "$out/$name.pcm" "$played"; then
    echo "$name: the device got $got bytes, not the $want decoded ones: $(cmp -n "$want" "$out/$name.pcm" "$played" 2>&1 | head -1)"
    failed=1
  elif [ -n "$(tail -c +$((want + 1)) "$played" | tr -d '\0' | head -c 1)" ]; then
    echo "$name: the device got sound after the stream's end"
    failed=1
  else
    echo "$name: the device got the $want decoded bytes ($((got - want)) bytes of silence after)"
  fi
done
exit $failed
