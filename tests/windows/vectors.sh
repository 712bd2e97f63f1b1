#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The Windows host decodes every conformance stream through the DLL's entry
# points (control commands 11, 12, 13 into a file it opened) in both synthesis
# forms; each WAV must equal, byte for byte, what the Linux build gives for
# the same stream and form through the same entry points
# (qvr_reference_decode).
set -euo pipefail
build=$(cd "$1" && pwd)
reference=$2
vectors=$3
run="$(dirname "$0")/wine_run.sh $build"
[ -d "$vectors" ] || { echo "SKIP: no conformance vectors at $vectors"; exit 77; }
[ -x "$reference" ] || { echo "SKIP: no Linux qvr_reference_decode at $reference (build the Linux tree first)"; exit 77; }
out=$build/test-tmp/vectors
rm -rf "$out"
streams=("$vectors"/*.bit)
failed=0
for form in mmx float; do
  host=$build/qvr_win_host.exe
  [ $form = float ] && host=$build/float/qvr_win_host.exe
  mkdir -p "$out/win-$form" "$out/linux-$form"
  $run "$host" decode "$out/win-$form" "${streams[@]}"
  "$reference" $form "$out/linux-$form" "${streams[@]}"
  for s in "${streams[@]}"; do
    name=$(basename "$s" .bit)
    if ! cmp -s "$out/linux-$form/$name.wav" "$out/win-$form/$name.wav"; then
      echo "$name ($form): the DLL's PCM differs from the Linux build's: $(cmp "$out/linux-$form/$name.wav" "$out/win-$form/$name.wav" 2>&1 | head -1)"
      failed=1
    fi
  done
done
[ $failed = 0 ] && echo "${#streams[@]} streams, both synthesis forms: identical to the Linux build"
exit $failed
