#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The source tarball as a user gets it: unpacked into a folder of its own with
# the conformance data beside it as ../shared, it builds and passes make check
# with nothing skipped.
#   dist_tree.sh TARBALL SHARED_DIR [JOBS]
set -euo pipefail
tarball=$(realpath "$1")
shared=$(cd "$2" && pwd)
jobs=${3:-$(nproc)}
fail() { echo "dist: $*"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tar -xzf "$tarball" -C "$work"
top=$(find "$work" -mindepth 1 -maxdepth 1 -type d)
[ "$(basename "$top")" = "$(basename "$tarball" .tar.gz)" ] || fail "the tarball unpacks into $(basename "$top")"
# Tracked files only: nothing of a build, no git metadata.
[ -e "$top/.git" ] && fail "the tarball holds .git"
ls -d "$top"/build* >/dev/null 2>&1 && fail "the tarball holds a build folder"
ln -s "$shared" "$work/shared"
QVR_NO_SKIPS=1 make --no-print-directory -C "$top" check JOBS="$jobs" || fail "make check fails in the unpacked tarball"
echo "dist: $(basename "$tarball") builds and passes make check with ../shared beside it"
