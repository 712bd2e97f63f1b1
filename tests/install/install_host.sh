#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the build as a user or a packager would, then builds and runs hosts
# against the installed tree the two ways a user would: pkg-config from C and
# find_package from CMake.
#   install_host.sh BUILD SOURCE SHARED_DIR usr|usr-local|prefix
# usr and usr-local install for /usr and /usr/local into a DESTDIR staging
# folder (the hosts see it through pkg-config's sysroot and CMAKE_PREFIX_PATH);
# prefix installs straight into a folder of its own.
set -euo pipefail
build=$(cd "$1" && pwd)
src=$2
shared=$3
name=$4
case $name in
  usr) prefix=/usr ;;
  usr-local) prefix=/usr/local ;;
  prefix) prefix=$build/test-tmp/install-$name/opt/qvraudio ;;
  *) echo "unknown case $4"; exit 2 ;;
esac
work=$build/test-tmp/install-$name
rm -rf "$work"
mkdir -p "$work"
root=
[ "$name" = prefix ] || root=$work/stage
fail() { echo "$name: $*"; exit 1; }

DESTDIR=$root cmake --install "$build" --prefix "$prefix" >"$work/install.log" ||
  { cat "$work/install.log"; fail "cmake --install failed"; }
libdir=$(sed -n 's/^CMAKE_INSTALL_LIBDIR:[A-Z]*=//p' "$build/CMakeCache.txt")
case $libdir in /*) ;; *) libdir=$prefix/$libdir ;; esac
tree=$root$prefix
lib=$root$libdir
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$build/CMakeCache.txt")

for f in "$tree/include/qvraudio.h" "$tree/include/qvraudio_version.h" "$tree/include/qvrsys.h" \
         "$lib/libqvraudio.so" "$lib/libqvraudio.so.0" "$lib/libqvraudio.so.$version" "$lib/libqvrsys.so" \
         "$lib/libqvrsys.so.0" "$lib/pkgconfig/qvraudio.pc" "$lib/cmake/qvraudio/qvraudioConfig.cmake" \
         "$lib/cmake/qvraudio/qvraudioConfigVersion.cmake" "$tree/bin/qvrplay" "$tree/share/man/man1/qvrplay.1.gz"; do
  [ -e "$f" ] || fail "not installed: ${f#"$root"}"
done

exports=$(nm -D --defined-only "$lib/libqvraudio.so" | awk '{print $3}' | sort | tr '\n' ' ')
[ "$exports" = "qvraudio_joins qvraudio_list_output_devices qvraudio_ordinal qvraudio_queue_next qvraudio_set_output_device qvraudio_set_synthesis qvraudio_set_trim qvraudio_set_wide_output qvraudio_version " ] ||
  fail "libqvraudio.so exports other symbols than the ordinal table's, the settings and the version: $exports"
sys_exports=$(nm -D --defined-only "$lib/libqvrsys.so" | awk '{print $3}' | sort | tr '\n' ' ')
[ "$sys_exports" = "qvrsys_ordinal " ] || fail "libqvrsys.so exports more than qvrsys_ordinal: $sys_exports"
for soname in libqvraudio.so.0 libqvrsys.so.0; do
  readelf -d "$lib/$soname" | grep -q "SONAME.*\[$soname\]" || fail "$soname does not carry its soname"
done

# Installed programs and libraries find each other on the system's path, never
# through a RUNPATH into the build tree or the prefix.
for elf in "$lib/libqvraudio.so.$version" "$lib/libqvrsys.so.$version" "$tree/bin/qvrplay"; do
  if readelf -d "$elf" | grep -qE '\((RUNPATH|RPATH)\)'; then
    fail "${elf#"$root"} carries $(readelf -d "$elf" | grep -E '\((RUNPATH|RPATH)\)')"
  fi
done

pc=$lib/pkgconfig/qvraudio.pc
grep -q -- "rpath" "$pc" && fail "qvraudio.pc puts an rpath into hosts: $(grep rpath "$pc")"
export PKG_CONFIG_LIBDIR=$lib/pkgconfig PKG_CONFIG_PATH=
[ -n "$root" ] && export PKG_CONFIG_SYSROOT_DIR=$root
# The paths are the installed ones, whatever the libdir; DESTDIR is no part of them.
for line in "prefix=$prefix" "libdir=$libdir" "includedir=$prefix/include"; do
  grep -qx -- "$line" "$pc" || fail "qvraudio.pc has no line $line: $(grep = "$pc" | tr '\n' ' ')"
done
[ "$(pkg-config --modversion qvraudio)" = "$version" ] || fail "qvraudio.pc: version $(pkg-config --modversion qvraudio)"

# The stream the hosts play: a conformance stream, else one made here.
stream=$shared/vectors/l3-hecommon.bit
if [ ! -f "$stream" ]; then
  command -v lame >/dev/null && command -v sox >/dev/null || { echo "SKIP: no ../shared, no lame and sox"; exit 77; }
  sox -n -r 44100 -c 2 -b 16 "$work/host.wav" synth 1 sine 440 2>/dev/null
  lame --quiet -b 128 "$work/host.wav" "$work/host.mp3"
  stream=$work/host.mp3
fi
run() { LD_LIBRARY_PATH=$lib "$@"; }
expect_host() {  # the host's report of a 44.1 kHz stereo Layer III stream
  local out
  out=$(run "$@" 2>&1) || fail "$1 failed: $out"
  case "$out" in "layer 3, 44100 Hz, "*stereo*) ;; *) fail "$1 reported: $out" ;; esac
}

cflags=(-Wall -Wextra -Werror)
cc "${cflags[@]}" "$src/examples/host.c" -o "$work/host-pc" $(pkg-config --cflags --libs qvraudio)
expect_host "$work/host-pc" "$stream"
run "$work/host-pc" 2>/dev/null && fail "the host accepted no file"

# The version, one and the same from the header, the library, the player and pkg-config.
cat > "$work/version-host.c" <<'C'
#include <stdio.h>
#include <qvraudio.h>
int main(void) {
    printf("%d.%d.%d %s %s\n", QVRAUDIO_VERSION_MAJOR, QVRAUDIO_VERSION_MINOR, QVRAUDIO_VERSION_PATCH,
           QVRAUDIO_VERSION_STRING, qvraudio_version());
    return 0;
}
C
cc "${cflags[@]}" "$work/version-host.c" -o "$work/version-host" $(pkg-config --cflags --libs qvraudio)
[ "$(run "$work/version-host")" = "$version $version $version" ] || fail "versions: $(run "$work/version-host")"
[ "$(run "$tree/bin/qvrplay" --version)" = "qvrplay $version"$'\n'"libqvraudio $version" ] ||
  fail "qvrplay --version: $(run "$tree/bin/qvrplay" --version 2>&1)"

# The stream library's header stands alone in a C host: facts by query 8.
cat > "$work/facts-host.c" <<'C'
#include <stdio.h>
#include <qvrsys.h>
int main(int argc, char** argv) {
    typedef int32_t (*Open)(const char*, uint32_t);
    typedef intptr_t (*Query)(int32_t, int32_t);
    Open open_stream = (Open)qvrsys_ordinal(38);
    Query query = (Query)qvrsys_ordinal(51);
    if (argc < 2 || open_stream(argv[1], 0) < 0) return 1;
    const QvrsysFacts* f = (const QvrsysFacts*)query(QVRSYS_QUERY_FACTS, 0);
    if (!f || f->size != sizeof *f) return 1;
    printf("frames %lld from %d\n", (long long)f->frames, (int)f->frames_source);
    return 0;
}
C
cc "${cflags[@]}" "$work/facts-host.c" -o "$work/facts-host" $(pkg-config --cflags --libs qvraudio)
run "$work/facts-host" "$stream" | grep -q '^frames [1-9][0-9]* from ' ||
  fail "facts host: $(run "$work/facts-host" "$stream" 2>&1)"

mkdir -p "$work/cmake-host"
cat > "$work/cmake-host/CMakeLists.txt" <<CM
cmake_minimum_required(VERSION 3.25)
project(host C)
find_package(qvraudio $version EXACT REQUIRED)
add_executable(host $src/examples/host.c)
target_link_libraries(host PRIVATE qvraudio::qvraudio)
target_compile_options(host PRIVATE ${cflags[*]})
CM
cmake -S "$work/cmake-host" -B "$work/cmake-host/b" -DCMAKE_PREFIX_PATH="$tree" >"$work/cmake-host.log" 2>&1 ||
  { cat "$work/cmake-host.log"; fail "find_package(qvraudio) failed"; }
cmake --build "$work/cmake-host/b" >>"$work/cmake-host.log" 2>&1 || { cat "$work/cmake-host.log"; fail "the CMake host did not build"; }
expect_host "$work/cmake-host/b/host" "$stream"
echo "$name: $prefix installs ($libdir), hosts build with pkg-config and find_package and play $(basename "$stream")"
