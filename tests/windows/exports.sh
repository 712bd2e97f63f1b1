#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# QVRAUDIO.dll exports ordinals 61..83 by number and, beside them by name,
# qvraudio_version (100) and the settings qvraudio_set_synthesis (200) and
# qvraudio_set_wide_output (201);
# QVRSYS.dll the stream library's ordinals (within 31..51), none by name;
# QVRAUDIO.dll imports QVRSYS.dll by ordinal only; neither needs a MinGW
# runtime DLL.
set -euo pipefail
build=$1
objdump=$2
fail() { echo "$*"; exit 1; }

# The ordinals of the export address table, and the count of exported names.
exports() {
  "$objdump" -p "$1" | awk '
    /^Export Address Table -- Ordinal Base/ { table = 1; next }
    table && /\+base\[/ { sub(/.*\+base\[ */, ""); sub(/\].*/, ""); printf "%s ", $0; next }
    table && NF == 0 { table = 0 }'
}
names() { "$objdump" -p "$1" | awk '/\[Name Pointer\/Ordinal\] Table/ { print $NF; exit }'; }
# The exported names, one a line.
named() { "$objdump" -p "$1" | awk '/\[Ordinal\/Name Pointer\] Table/ { table = 1; next }
  table && /^\t\[/ { print $NF; next } table && NF == 0 { exit }'; }

# QVRAUDIO.dll's one name, qvraudio_version, has a number of its own (100).
audio=$(exports "$build/QVRAUDIO.dll")
[ "$audio" = "$(seq -s ' ' 61 83) 100 200 201 " ] || fail "QVRAUDIO.dll exports ordinals: $audio"
[ "$(names "$build/QVRAUDIO.dll")" = 00000003 ] || fail "QVRAUDIO.dll exports names: $(named "$build/QVRAUDIO.dll")"
[ "$(named "$build/QVRAUDIO.dll" | sort | tr '\n' ' ')" = "qvraudio_set_synthesis qvraudio_set_wide_output qvraudio_version " ] ||
  fail "QVRAUDIO.dll exports: $(named "$build/QVRAUDIO.dll")"
sys=$(exports "$build/QVRSYS.dll")
[ "$sys" = "31 32 34 38 39 41 42 43 46 51 " ] || fail "QVRSYS.dll exports ordinals: $sys"
[ "$(names "$build/QVRSYS.dll")" = 00000000 ] || fail "QVRSYS.dll exports names"

# The QVRSYS.dll block of the import table: ten entries, each "<none>" by name.
imports=$("$objdump" -p "$build/QVRAUDIO.dll" | awk '
  /DLL Name:/ { block = ($3 == "QVRSYS.dll") ; next }
  block && /^\t[0-9a-f]+\t/ { print }')
[ "$(echo "$imports" | grep -c .)" = 10 ] || fail "QVRAUDIO.dll imports from QVRSYS.dll: $imports"
echo "$imports" | grep -qv '<none>' && fail "QVRAUDIO.dll imports QVRSYS.dll by name: $imports"

for dll in QVRAUDIO.dll QVRSYS.dll; do
  deps=$("$objdump" -p "$build/$dll" | awk '/DLL Name:/ { print $3 }' | tr '\n' ' ')
  for d in $deps; do
    case "$d" in
      KERNEL32.dll|msvcrt.dll|WINMM.DLL|QVRSYS.dll) ;;
      *) fail "$dll needs $d" ;;
    esac
  done
done
echo "exports and imports by ordinal only, beside the one named setting; no runtime DLLs"
