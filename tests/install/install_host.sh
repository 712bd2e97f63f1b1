#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the build into a scratch prefix and builds hosts against it the
# two ways a user would: pkg-config from C, and find_package from CMake.
set -euo pipefail
build=$1
src=$2
prefix=$build/test-tmp/install-prefix
rm -rf "$prefix" "$build/test-tmp/cmake-host"
cmake --install "$build" --prefix "$prefix" >/dev/null

for f in include/qvraudio.h include/qvrsys.h lib/libqvraudio.so lib/libqvrsys.so lib/pkgconfig/qvraudio.pc \
         lib/cmake/qvraudio/qvraudioConfig.cmake; do
  [ -e "$prefix/$f" ] || { echo "not installed: $f"; exit 1; }
done

exports=$(nm -D --defined-only "$prefix/lib/libqvraudio.so" | awk '{print $3}' | sort | tr '\n' ' ')
[ "$exports" = "qvraudio_joins qvraudio_list_output_devices qvraudio_ordinal qvraudio_queue_next qvraudio_set_output_device qvraudio_set_synthesis qvraudio_set_trim qvraudio_set_wide_output " ] ||
  { echo "libqvraudio.so exports more than its ordinal lookup and settings: $exports"; exit 1; }

sys_exports=$(nm -D --defined-only "$prefix/lib/libqvrsys.so" | awk '{print $3}' | sort | tr '\n' ' ')
[ "$sys_exports" = "qvrsys_ordinal " ] || { echo "libqvrsys.so exports more than qvrsys_ordinal: $sys_exports"; exit 1; }

export PKG_CONFIG_PATH=$prefix/lib/pkgconfig
# The stream library's header stands alone in a C host: facts by query 8.
cat > "$build/test-tmp/facts-host.c" <<'C'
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
    printf("frames %lld from %d, title \"%s\"\n", (long long)f->frames, (int)f->frames_source, f->title);
    return 0;
}
C
cc -Wall -Wextra -Werror "$build/test-tmp/facts-host.c" -o "$build/test-tmp/facts-host" $(pkg-config --cflags --libs qvraudio) -lqvrsys
cc -Wall -Wextra -Werror "$src/examples/host.c" -o "$build/test-tmp/host-c" $(pkg-config --cflags --libs qvraudio)
"$build/test-tmp/host-c" 2>/dev/null && { echo "host accepted no file"; exit 1; } || true

mkdir -p "$build/test-tmp/cmake-host"
cat > "$build/test-tmp/cmake-host/CMakeLists.txt" <<CM
cmake_minimum_required(VERSION 3.25)
project(host C)
find_package(qvraudio REQUIRED)
add_executable(host $src/examples/host.c)
target_link_libraries(host PRIVATE qvraudio::qvraudio)
CM
cmake -S "$build/test-tmp/cmake-host" -B "$build/test-tmp/cmake-host/b" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$build/test-tmp/cmake-host/b" >/dev/null

if command -v lame >/dev/null && command -v sox >/dev/null; then
  sox -n -r 44100 -c 2 -b 16 "$build/test-tmp/host.wav" synth 1 sine 440 2>/dev/null
  lame --quiet -b 128 "$build/test-tmp/host.wav" "$build/test-tmp/host.mp3"
  out=$("$build/test-tmp/host-c" "$build/test-tmp/host.mp3" 2>&1 || true)
  echo "$out"
  "$build/test-tmp/facts-host" "$build/test-tmp/host.mp3" | grep -q '^frames [1-9][0-9]* from 1, title ""$' ||
    { echo "facts host: $("$build/test-tmp/facts-host" "$build/test-tmp/host.mp3" 2>&1)"; exit 1; }
  case "$out" in *"layer 3, 44100 Hz, joint stereo, 128 kbit/s"*|*"layer 3, 44100 Hz, stereo, 128 kbit/s"*) ;;
    *) echo "host reported: $out"; exit 1 ;;
  esac
fi
echo "install ok"
