#!/bin/bash
# SPDX-License-Identifier: MIT
# Lists writes to a subsystem's record in DecoderState from outside its
# folder (assignments, and non-const references bound to the record) and
# fails when there is one. Usage: owner_writes.sh [SRC_DIR]
src=${1:-$(dirname "$0")/../src}
declare -A owner=([bits]=bitstream [l12]=layer12 [l3]=layer3 [synth]=synthesis [play]=playback)
found=0
for rec in "${!owner[@]}"; do
  pat="Decoder\.$rec\b[][A-Za-z0-9_.]*\s*(=[^=]|\+=|-=|\|=|&=|\+\+|--)|[A-Za-z0-9_:<>]+&\s+[A-Za-z0-9_]+\s*=\s*Decoder\.$rec\b"
  [ "$rec" = bits ] && pat="$pat|BitReaderRecord\.[A-Za-z_]+\s*="
  hits=$(cd "$src" && grep -rnE "$pat" . | sed 's|^\./||' | grep -v "^${owner[$rec]}/" | grep -vE "const [A-Za-z0-9_:]*&")
  if [ -n "$hits" ]; then
    echo "$hits" | sed "s/^/Decoder.$rec (owned by ${owner[$rec]}\/): /"
    found=1
  fi
done
[ $found = 0 ] && echo "no writes to another subsystem's record"
exit $found
