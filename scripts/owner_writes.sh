#!/bin/bash
# SPDX-License-Identifier: MIT
# Lists writes to a record of DecoderState (a subsystem's record, or one of
# the shared records) from outside its owner's folder, and fails when there is
# one, or when a record of DecoderState or SharedState is not in the map.
# Usage: owner_writes.sh [SRC_DIR]
src=${1:-$(dirname "$0")/../src}
# The subsystems' records, reached as Decoder.REC.
declare -A owner=([bits]=bitstream [l12]=layer12 [l3]=layer3 [synth]=synthesis [play]=playback)
# The shared records, reached as Decoder.shared.REC or s.REC (s: the SharedState& of a function).
declare -A shared_owner=([control]="interface playback" [worker]=playback [pcm]=playback [routing]=interface
  [settings]=interface [stream]=interface [reads]=frame [load]=interface)

found=0

# Every member of the two aggregates has an owner.
members() { sed -n "/^struct $1 {/,/^};/p" "$2" | grep -oE '^\s+[A-Za-z0-9_:<>*]+\s+[a-z0-9_]+;' | awk '{print $2}' | tr -d ';'; }
for rec in $(members DecoderState "$src/interface/decoder_state.h"); do
  [ "$rec" = shared ] && continue
  [ -n "${owner[$rec]}" ] || { echo "Decoder.$rec has no owner in owner_writes.sh"; found=1; }
done
for rec in $(members SharedState "$src/interface/shared_state.h"); do
  [ -n "${shared_owner[$rec]}" ] || { echo "Decoder.shared.$rec has no owner in owner_writes.sh"; found=1; }
done

# Assignments, increments, atomic stores and read-modify-writes, copies into
# the record, its address passed on, and non-const references bound to it.
writes() {
  local at=$1
  echo "$at\b[][A-Za-z0-9_.]*\s*(=[^=]|\+=|-=|\|=|&=|\+\+|--)|(\+\+|--)\s*$at\b|$at\.[A-Za-z0-9_.]+\.(store|exchange|fetch_[a-z]+|compare_exchange_[a-z]+)\(|(memcpy|memset|strcpy|strncpy)\(\s*$at\b|[(,]\s*&$at\b|[A-Za-z0-9_:<>]+&\s+[A-Za-z0-9_]+\s*=\s*$at\b"
}

report() {  # report NAME "OWNERS" PATTERN
  local name=$1 owners=$2 pat=$3 keep hits
  keep=$(printf '^%s/|' $owners)
  hits=$(cd "$src" && grep -rnE "$pat" . | sed 's|^\./||' | grep -vE "${keep%|}" | grep -vE "const [A-Za-z0-9_:]*&")
  if [ -n "$hits" ]; then
    echo "$hits" | sed "s/^/$name (owned by $owners): /"
    found=1
  fi
}

for rec in "${!owner[@]}"; do
  pat=$(writes "Decoder\.$rec")
  report "Decoder.$rec" "${owner[$rec]}" "$pat"
done
for rec in "${!shared_owner[@]}"; do
  report "Decoder.shared.$rec" "${shared_owner[$rec]}" "$(writes "(Decoder\.shared|\bs)\.$rec")"
done

[ $found = 0 ] && echo "no writes to another folder's record; every record has an owner"
exit $found
