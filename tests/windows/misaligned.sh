#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Both DLLs (processor-chosen and floating-point synthesis) over every
# conformance stream, called with the stack off its 16-byte alignment.
set -euo pipefail
build=$(cd "$1" && pwd)
vectors=$2
run="$(dirname "$0")/wine_run.sh $build"
[ -d "$vectors" ] || { echo "SKIP: no conformance vectors at $vectors"; exit 77; }
out=$build/test-tmp/misaligned
rm -rf "$out"
mkdir -p "$out"
for dll in "$build/QVRAUDIO.dll" "$build/float/QVRAUDIO.dll"; do
  $run "$build/qvr_misaligned_host.exe" "$dll" "$out" "$vectors"/*.bit
done
