#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the fuzz targets (clang, build-fuzz/), makes the seeds and runs every
# target at once for the same time, each on its own processes, with its
# dictionary, the seeds and the replayed corpus. The corpus each target grows
# stays in build-fuzz/corpus-TARGET for the next run; findings (crash-, leak-,
# timeout-, oom- files) land in build-fuzz/findings-TARGET/.
#
# Usage: fuzz/run.sh [SECONDS]     (default 600)
#   FUZZ_DECODE_JOBS, FUZZ_STREAMLIB_JOBS   processes per target (default 2 each)
#   FUZZ_STREAMLIB_SHORT_JOBS               further stream-library processes on inputs of at
#                                           most 16 KiB, about five times as many runs a
#                                           second (default 0)
#   FUZZ_BUILD                              build folder (default build-fuzz)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
seconds=${1:-${FUZZ_SECONDS:-600}}
build=${FUZZ_BUILD:-build-fuzz}
declare -A jobs=([decode]=${FUZZ_DECODE_JOBS:-2} [streamlib]=${FUZZ_STREAMLIB_JOBS:-2}
                 [streamlib-short]=${FUZZ_STREAMLIB_SHORT_JOBS:-0})
# Decode inputs hold a few frames and cross the input ring several times; stream-library inputs go
# well past 64 KiB (the frame search limit and the read buffer) from the start.
declare -A limits=([decode]="-max_len=8192" [streamlib]="-max_len=400000 -len_control=0"
                   [streamlib-short]="-max_len=16384")
# What each run is: its program, dictionary and replayed corpus.
declare -A program=([decode]=decode [streamlib]=streamlib [streamlib-short]=streamlib)
runs=(decode streamlib)
[ "${jobs[streamlib-short]}" -gt 0 ] && runs+=(streamlib-short)

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DQVR_BUILD_FUZZ=ON -DQVR_BUILD_TESTS=OFF -DQVR_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j"$(( ${jobs[decode]} + ${jobs[streamlib]} + 1 ))" --target fuzz_decode fuzz_streamlib >/dev/null
build=$(cd "$build" && pwd)
rm -rf "$build/seeds"
fuzz/make_seeds.sh "$build/seeds"

# The stream-library target writes each input to a file: keep those in memory.
scratch=$(mktemp -d "${FUZZ_TMP:-$([ -d /dev/shm ] && echo /dev/shm || echo "$build")}/qvr-fuzz.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
stamp=$(date -u +%Y%m%dT%H%M%SZ)
mkdir -p "$build/logs"
pids=()
for t in "${runs[@]}"; do
    p=${program[$t]}
    mkdir -p "$build/corpus-$t" "$build/findings-$p"
    # -fork keeps every process fuzzing after a finding; each one is kept.
    TMPDIR=$scratch "$build/fuzz/fuzz_$p" -fork="${jobs[$t]}" -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
        -max_total_time="$seconds" -timeout=10 ${limits[$t]} -dict="fuzz/$p.dict" \
        -artifact_prefix="$build/findings-$p/" -print_final_stats=1 \
        "$build/corpus-$t" "$build/seeds/$p" "tests/fuzz/corpus/$p" "tests/fuzz/corpus/$p-found" \
        >"$build/logs/$t-$stamp.log" 2>&1 &
    pids+=($!)
done
echo "fuzzing for $seconds s: decode on ${jobs[decode]} processes, streamlib on ${jobs[streamlib]}" \
     "(and ${jobs[streamlib-short]} on short inputs); logs in $build/logs"
status=0
for p in "${pids[@]}"; do wait "$p" || status=1; done

# The last fork-mode line of each log holds its total executions.
for t in "${runs[@]}"; do
    last=$(grep -E '^#[0-9]+: cov:' "$build/logs/$t-$stamp.log" | tail -1 || true)
    echo "$t: ${last:-no statistics (see the log)}"
done
for p in decode streamlib; do
    echo "$p: new findings: $(find "$build/findings-$p" -type f -newer "$build/seeds" | wc -l)"
done
exit $status
