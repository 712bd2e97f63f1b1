#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# What loads, a second host thread and the device's answers leave behind,
# under Wine (lifetime_host.c); each run is bounded so that a hang fails.
set -euo pipefail
build=$(cd "$1" && pwd)
vectors=$2
what=$3
run="$(dirname "$0")/wine_run.sh $build"
[ -d "$vectors" ] || { echo "SKIP: no conformance vectors at $vectors"; exit 77; }
stream=$vectors/l3-compl.bit
step() {
  local status=0
  timeout 300 $run "$build/qvr_lifetime_host.exe" "$@" || status=$?
  [ $status = 124 ] && { echo "$*: hung"; exit 1; }
  [ $status = 0 ] || { echo "$*: failed with status $status"; exit 1; }
  return 0
}
case $what in
  handles)
    step handles 100
    step handles 100 "$stream"
    ;;
  ui-thread)
    for run_no in 1 2 3; do step ui-thread 300 "$stream"; done
    ;;
  units) step units "$stream" ;;
esac
