#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The Debian packages as a user gets them (CI, as root): installed with dpkg,
# a host built with pkg-config and one with find_package against /usr play a
# conformance stream, qvrplay runs from /usr/bin, and removing the packages
# leaves none of their files behind.
#   debian_packages.sh DEB_DIR SOURCE VECTORS_DIR
set -euo pipefail
debs=$(cd "$1" && pwd)
src=$(cd "$2" && pwd)
vectors=$3
fail() { echo "debian packages: $*"; exit 1; }
stream=$vectors/l3-hecommon.bit
[ -f "$stream" ] || fail "no conformance stream $stream"
packages=(libqvraudio0 libqvraudio-dev qvrplay)
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" && fail "$p is installed already"
done
work=$(mktemp -d)
trap 'dpkg -P "${packages[@]}" >/dev/null 2>&1 || true; rm -rf "$work"' EXIT

dpkg -i "$debs"/libqvraudio0_*.deb "$debs"/libqvraudio-dev_*.deb "$debs"/qvrplay_*.deb >"$work/dpkg.log" 2>&1 ||
  { cat "$work/dpkg.log"; fail "dpkg -i failed"; }
dpkg -L "${packages[@]}" | sort -u >"$work/files"

report_ok() { case "$1" in "layer 3, 44100 Hz, "*stereo*) ;; *) fail "$2 reported: $1" ;; esac; }
# Only the system's paths: no PKG_CONFIG_PATH, no LD_LIBRARY_PATH, no -I or -L of ours.
env -u PKG_CONFIG_PATH -u LD_LIBRARY_PATH bash -c \
  "cc -Wall -Wextra -Werror '$src/examples/host.c' -o '$work/host' \$(pkg-config --cflags --libs qvraudio)" ||
  fail "examples/host.c does not build with pkg-config"
report_ok "$(env -u LD_LIBRARY_PATH "$work/host" "$stream" 2>&1)" "the pkg-config host"
mkdir "$work/cmake-host"
cat >"$work/cmake-host/CMakeLists.txt" <<CM
cmake_minimum_required(VERSION 3.25)
project(host C)
find_package(qvraudio REQUIRED)
add_executable(host $src/examples/host.c)
target_link_libraries(host PRIVATE qvraudio::qvraudio)
CM
cmake -S "$work/cmake-host" -B "$work/cmake-host/b" >"$work/cmake.log" 2>&1 &&
  cmake --build "$work/cmake-host/b" >>"$work/cmake.log" 2>&1 || { cat "$work/cmake.log"; fail "the find_package host does not build"; }
report_ok "$(env -u LD_LIBRARY_PATH "$work/cmake-host/b/host" "$stream" 2>&1)" "the find_package host"

[ "$(command -v qvrplay)" = /usr/bin/qvrplay ] || fail "qvrplay is not /usr/bin/qvrplay: $(command -v qvrplay)"
info=$(env -u LD_LIBRARY_PATH /usr/bin/qvrplay --info "$stream" 2>&1) || fail "qvrplay --info: $info"
case "$info" in *"Layer III, 128 kbit/s, 44100 Hz, stereo"*) ;; *) fail "qvrplay --info: $info" ;; esac
version=$(dpkg-query -W -f='${Version}' libqvraudio0)
version=${version%-*}
[ "$(/usr/bin/qvrplay --version)" = "qvrplay $version"$'\n'"libqvraudio $version" ] ||
  fail "qvrplay --version: $(/usr/bin/qvrplay --version 2>&1)"
man -w qvrplay >/dev/null 2>&1 || [ -f /usr/share/man/man1/qvrplay.1.gz ] || fail "no man page"

dpkg -r "${packages[@]}" >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; fail "dpkg -r failed"; }
dpkg -P "${packages[@]}" >>"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; fail "dpkg -P failed"; }
left=()
while read -r f; do
  # Directories other packages share stay; everything of ours goes.
  if [ -e "$f" ] && ! [ -d "$f" ]; then left+=("$f"); fi
  if [ -d "$f" ] && [[ "$f" == *qvraudio* || "$f" == *qvrplay* ]]; then left+=("$f/"); fi
done <"$work/files"
[ ${#left[@]} -eq 0 ] || fail "left behind after dpkg -r: ${left[*]}"
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  case "$status" in "" | *not-installed) ;; *) fail "$p is still known to dpkg: $status" ;; esac
done
echo "debian packages: installed, hosts built and played $(basename "$stream"), qvrplay ran from /usr/bin, removed without a trace"
