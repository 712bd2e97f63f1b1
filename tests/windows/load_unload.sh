#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# FreeLibrary and LoadLibrary 50 times idle and 50 times while playing, then a
# host that returns from main while playing: no hang (each bounded), no crash.
set -euo pipefail
build=$(cd "$1" && pwd)
vectors=$2
run="$(dirname "$0")/wine_run.sh $build"
[ -d "$vectors" ] || { echo "SKIP: no conformance vectors at $vectors"; exit 77; }
stream=$vectors/l3-compl.bit
step() {
  local what=$1
  shift
  local status=0
  timeout 120 $run "$@" || status=$?
  [ $status = 124 ] && { echo "$what: hung"; exit 1; }
  [ $status = 0 ] || { echo "$what: failed with status $status"; exit 1; }
  return 0
}
step "50 loads idle" "$build/qvr_win_loader.exe" cycle 50
step "50 loads while playing" "$build/qvr_win_loader.exe" cycle 50 "$stream"
step "exit while playing" "$build/qvr_win_host.exe" exit-playing "$stream"
echo "load, unload and exit while playing end cleanly"
