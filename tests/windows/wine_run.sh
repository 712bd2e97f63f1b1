#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs a Windows program under Wine in the build's own prefix and home:
# headless and quiet, and with ALSA's default PCM a file over the null device,
# so winmm sees one device ('Out: default') and what it plays is kept in
# BUILD_DIR/wine/home/played.raw.
#   wine_run.sh BUILD_DIR PROGRAM [ARGS...]
#   wine_run.sh BUILD_DIR        only makes the prefix and the home
# With QVR_WINE_NO_AUDIO=1 the program sees no sound device at all (Wine's
# audio drivers are not loaded).
set -euo pipefail
build=$(cd "$1" && pwd)
shift
root=$build/wine
export WINEPREFIX=$root/prefix HOME=$root/home WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
[ "${QVR_WINE_NO_AUDIO:-}" = 1 ] && WINEDLLOVERRIDES="$WINEDLLOVERRIDES;winealsa.drv,winepulse.drv,wineoss.drv=d"
unset DISPLAY WAYLAND_DISPLAY
mkdir -p "$HOME"
if [ ! -f "$HOME/.asoundrc" ]; then
  # A name of its own per run: tests that start together each write theirs.
  new=$(mktemp "$HOME/.asoundrc.XXXXXX")
  cat > "$new" <<ASOUND
pcm.!default {
  type file
  slave.pcm "null"
  file "$HOME/played.raw"
  format "raw"
}
ASOUND
  mv -f "$new" "$HOME/.asoundrc"
fi
# The prefix is made once, by whichever run comes first.
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  (flock 9; [ -f "$WINEPREFIX/system.reg" ] || { wineboot -i >/dev/null 2>&1; wineserver -w; }) 9>"$root/.prefix-lock"
fi
[ $# -eq 0 ] && exit 0
exec wine "$@"
