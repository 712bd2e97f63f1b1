#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The Windows archive as a user gets it: unzipped into an empty folder, its
# example host and qvrplay.exe decode conformance streams from there under
# Wine, byte for byte as the Linux build does; its DLLs carry no debug information and show
# the version in their resources.
#   windows_zip.sh ZIP WIN_BUILD LINUX_REFERENCE_DECODE VECTORS_DIR
set -euo pipefail
zip=$(realpath "$1")
winbuild=$(cd "$2" && pwd)
reference=$3
vectors=$(cd "$4" 2>/dev/null && pwd) || { echo "windows zip: no conformance vectors at $4"; exit 1; }
here=$(cd "$(dirname "$0")/../.." && pwd)
fail() { echo "windows zip: $*"; exit 1; }
version=$(basename "$zip" | sed -n 's/^qvraudio-\(.*\)-win32\.zip$/\1/p')
work=$winbuild/test-tmp/zip
rm -rf "$work"
mkdir -p "$work/unpacked" "$work/win" "$work/linux"
(cd "$work/unpacked" && unzip -q "$zip")
top=$work/unpacked/qvraudio-$version-win32
for f in bin/QVRAUDIO.dll bin/QVRSYS.dll bin/qvr_win_host.exe bin/qvr_win_loader.exe lib/QVRAUDIO.lib lib/QVRSYS.lib \
         include/qvraudio.h include/qvraudio_version.h include/qvrsys.h include/qvrsys_operations.h \
         examples/win_host.c examples/win_loader.c bin/qvrplay.exe LICENSE README-Windows.txt; do
  [ -f "$top/$f" ] || fail "$f is not in the archive"
done
for dll in QVRAUDIO.dll QVRSYS.dll; do
  if i686-w64-mingw32-objdump -h "$top/bin/$dll" | grep -q '\.debug_'; then fail "$dll carries debug information"; fi
  strings -el "$top/bin/$dll" | grep -qx "$version" || fail "$dll has no version $version in its resources"
done
grep -q "qvraudio $version" "$top/README-Windows.txt" || fail "README-Windows.txt does not name version $version"

streams=("$vectors/l3-hecommon.bit" "$vectors/l2-fl13.bit" "$vectors/l1-fl1.bit" "$vectors/M2L3_compl24.bit")
# From the unpacked folder: the host finds the DLLs beside it, nothing of the build.
(cd "$top/bin" && "$here/tests/windows/wine_run.sh" "$winbuild" ./qvr_win_host.exe decode "$work/win" "${streams[@]}")
# The DLL takes the MMX form on any processor with MMX, as the Linux reference does when asked.
"$reference" mmx "$work/linux" "${streams[@]}"
for s in "${streams[@]}"; do
  name=$(basename "$s" .bit)
  cmp "$work/linux/$name.wav" "$work/win/$name.wav" || fail "$name: the archive's DLL decodes otherwise than Linux"
done
# qvrplay.exe from the unpacked folder converts as qvrplay on Linux does.
linux_player=$(dirname "$reference")/../qvrplay
if [ -x "$linux_player" ]; then
  for s in "${streams[@]}"; do
    name=$(basename "$s" .bit)
    (cd "$top/bin" && "$here/tests/windows/wine_run.sh" "$winbuild" ./qvrplay.exe -q -w "$work/win/$name-player.wav" "$s")
    "$linux_player" -q -w "$work/linux/$name-player.wav" "$s"
    cmp "$work/linux/$name-player.wav" "$work/win/$name-player.wav" || fail "$name: the archive's qvrplay.exe converts otherwise than Linux"
  done
fi
echo "windows zip: ${#streams[@]} streams decode from the unpacked archive as on Linux; DLLs stripped, version $version"
