#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# qvrplay.exe under Wine against qvrplay on Linux, for one CASE:
#   convert   -w and -s of every conformance stream and of three encoder files,
#             standard input and -w -
#   info      --info of a tagged file: the same text
#   names     a name the ANSI code page cannot spell converts, in and out
#   no-device conversions with no sound device at all; playing says why not
#   play      playing to ALSA's file device gives the decoded PCM
#   refusals  URLs, batches and containers beyond WAV: one line each
#   remote    -R from a pipe: a track's @F lines come while no command does
#   qvrplay.sh CASE WIN_BUILD LINUX_QVRPLAY VECTORS
set -euo pipefail
case_name=$1
build=$(cd "$2" && pwd)
linux=$3
vectors=$4
run="$(dirname "$0")/wine_run.sh $build"
exe=$build/qvrplay.exe
[ -d "$vectors" ] || { echo "SKIP: no conformance vectors at $vectors"; exit 77; }
[ -x "$linux" ] || { echo "SKIP: no Linux qvrplay at $linux (build the Linux tree first)"; exit 77; }
out=$build/test-tmp/qvrplay-$case_name
rm -rf "$out"
mkdir -p "$out"
failed=0
fail() { echo "$*"; failed=1; }
# Wine hands the arguments on as the locale spells them: UTF-8.
export LC_ALL=C.UTF-8
# What the program said, less what Wine itself says now and then of a
# process that ends while its threads talk to the server.
program_said() { grep -v '^wine client error:' "$1" || true; }

# Files from three encoders: a tagged LAME file (its gapless header too),
# twolame's Layer II, and ffmpeg's low-rate mono Layer III.
encoded() {
  sox -n -r 44100 -c 2 -b 16 "$out/tone.wav" synth 3 sine 440 sine 660 vol 0.5
  lame --quiet -b 160 --tt "Tïtle ☂" --ta "Ärtist" --tl "Album" --ty 2024 --tn 3 "$out/tone.wav" "$out/lame.mp3"
  twolame --quiet -b 192 "$out/tone.wav" "$out/twolame.mp2"
  ffmpeg -loglevel error -i "$out/tone.wav" -ar 22050 -ac 1 -c:a libmp3lame -b:a 48k "$out/ffmpeg.mp3"
}

# Both players' -w and -s of one file: the same bytes, or the same refusal.
same_conversion() {
  local file=$1 name mode ext on_win on_linux
  name=$(basename "$file")
  for mode in w s; do
    on_win=0 on_linux=0 ext=wav
    if [ $mode = w ]; then
      $run "$exe" -q -w "$out/$name.win.wav" "$file" 2> "$out/$name.win.said" || on_win=$?
      "$linux" -q -w "$out/$name.linux.wav" "$file" 2> "$out/$name.linux.said" || on_linux=$?
    else
      ext=raw
      $run "$exe" -q -s "$file" > "$out/$name.win.raw" 2> "$out/$name.win.said" || on_win=$?
      "$linux" -q -s "$file" > "$out/$name.linux.raw" 2> "$out/$name.linux.said" || on_linux=$?
    fi
    [ $on_win = $on_linux ] || fail "$name (-$mode): exit status $on_win, on Linux $on_linux: $(cat "$out/$name.win.said")"
    [ "$(program_said "$out/$name.win.said")" = "$(cat "$out/$name.linux.said")" ] ||
      fail "$name (-$mode) said: $(cat "$out/$name.win.said"); on Linux: $(cat "$out/$name.linux.said")"
    if [ -e "$out/$name.linux.$ext" ] || [ -e "$out/$name.win.$ext" ]; then
      cmp -s "$out/$name.linux.$ext" "$out/$name.win.$ext" ||
        fail "$name (-$mode): $(cmp "$out/$name.linux.$ext" "$out/$name.win.$ext" 2>&1 | head -1)"
    fi
  done
}

case $case_name in
  convert)
    encoded
    files=("$vectors"/*.bit "$out/lame.mp3" "$out/twolame.mp2" "$out/ffmpeg.mp3")
    for f in "${files[@]}"; do same_conversion "$f"; done
    # Standard input, from a pipe and from a file, and -w - to a pipe.
    stream=$vectors/l2-fl10.bit
    "$linux" -q -s "$stream" > "$out/stdin.linux.raw"
    "$linux" -q -w - "$stream" > "$out/stdin.linux.wav"
    cat "$stream" | $run "$exe" -q -s - > "$out/stdin.pipe.raw"
    $run "$exe" -q -s - < "$stream" > "$out/stdin.file.raw"
    $run "$exe" -q -w - "$stream" | cat > "$out/stdin.win.wav"
    for got in stdin.pipe.raw stdin.file.raw; do
      cmp -s "$out/stdin.linux.raw" "$out/$got" || fail "standard input ($got): $(cmp "$out/stdin.linux.raw" "$out/$got" 2>&1)"
    done
    cmp -s "$out/stdin.linux.wav" "$out/stdin.win.wav" || fail "-w - to a pipe: $(cmp "$out/stdin.linux.wav" "$out/stdin.win.wav" 2>&1)"
    [ $failed = 0 ] && echo "${#files[@]} files: -w and -s identical to Linux; standard input and -w - too"
    ;;
  info)
    encoded
    $run "$exe" --info "$out/lame.mp3" > "$out/win.txt"
    "$linux" --info "$out/lame.mp3" > "$out/linux.txt"
    grep -q "Tïtle ☂" "$out/linux.txt" || fail "the Linux player shows no title: $(cat "$out/linux.txt")"
    diff "$out/linux.txt" "$out/win.txt" || fail "--info differs"
    [ $failed = 0 ] && echo "--info: the same $(wc -l < "$out/win.txt") lines"
    ;;
  names)
    name="$out/Пёс 日本 🎵.mp2"
    cp "$vectors/l2-fl10.bit" "$name"
    $run "$exe" -q -w "$out/выход 🎵.wav" "$name"
    "$linux" -q -w "$out/linux.wav" "$vectors/l2-fl10.bit"
    cmp -s "$out/linux.wav" "$out/выход 🎵.wav" || fail "the non-ASCII names: $(ls "$out")"
    # A playlist that names it, in UTF-8.
    printf '%s\n' "$(basename "$name")" > "$out/list.m3u"
    $run "$exe" -q -s "$out/list.m3u" > "$out/win.raw"
    "$linux" -q -s "$vectors/l2-fl10.bit" > "$out/linux.raw"
    cmp -s "$out/linux.raw" "$out/win.raw" || fail "the playlist's non-ASCII entry: $(cmp "$out/linux.raw" "$out/win.raw" 2>&1)"
    # Windows names in a playlist given by a Windows name: a folder below the
    # list's, with backslashes, and a whole path on drive Z: (Wine's /).
    mkdir -p "$out/sub"
    cp "$vectors/l2-fl10.bit" "$out/sub/Ещё 🎶.mp2"
    printf 'sub\\Ещё 🎶.mp2\r\nZ:%s\r\n' "$(printf '%s' "$name" | tr / '\\')" > "$out/windows.m3u"
    $run "$exe" -q -s "Z:$(printf '%s' "$out/windows.m3u" | tr / '\\')" > "$out/win2.raw"
    cat "$out/linux.raw" "$out/linux.raw" > "$out/linux2.raw"
    cmp -s "$out/linux2.raw" "$out/win2.raw" || fail "a playlist of Windows names: $(cmp "$out/linux2.raw" "$out/win2.raw" 2>&1)"
    [ $failed = 0 ] && echo "Cyrillic, CJK and emoji names convert, in a playlist too"
    ;;
  no-device)
    export QVR_WINE_NO_AUDIO=1
    same_conversion "$vectors/l3-compl.bit"
    status=0
    $run "$exe" "$vectors/l3-compl.bit" 2> "$out/said" >/dev/null || status=$?
    said=$(program_said "$out/said")
    [ $status = 1 ] || fail "playing with no device: exit status $status"
    [ "$said" = "qvrplay: $vectors/l3-compl.bit: no wave device plays 16-bit PCM" ] || fail "playing with no device said: $said"
    # A host of its own decodes without one too.
    mkdir -p "$out/host"
    $run "$build/qvr_win_host.exe" decode "$out/host" "$vectors/l3-compl.bit" || fail "qvr_win_host decode with no device failed"
    [ $failed = 0 ] && echo "conversions need no sound device; playing says there is none"
    ;;
  play)
    played=$build/wine/home/played.raw
    for name in l3-compl l2-fl10; do
      $run "$exe" -q -s --cpu float --full "$vectors/$name.bit" > "$out/$name.pcm"
      rm -f "$played"
      $run "$exe" -q --cpu float --full --volume 100 "$vectors/$name.bit" < /dev/null
      want=$(stat -c %s "$out/$name.pcm")
      got=$(stat -c %s "$played" 2>/dev/null || echo 0)
      if [ "$got" -lt "$want" ] || ! cmp -s -n "$want" "$out/$name.pcm" "$played"; then
        fail "$name: the device got $got bytes, not the $want decoded ones: $(cmp -n "$want" "$out/$name.pcm" "$played" 2>&1 | head -1)"
      elif [ -n "$(tail -c +$((want + 1)) "$played" | tr -d '\0' | head -c 1)" ]; then
        fail "$name: the device got sound after the stream's end"
      else
        echo "$name: the device got the $want decoded bytes"
      fi
    done
    ;;
  remote)
    # The track plays to its end while standard input stays open and quiet;
    # only then does QUIT come. Without a look at the pipe that does not
    # read it, no @F line would come before the next command.
    coproc REMOTE { $run "$exe" -R 2>&1; }
    remote_pid=$REMOTE_PID
    printf 'LOAD %s\n' "$vectors/l3-compl.bit" >&"${REMOTE[1]}"
    while IFS= read -r -t 60 line <&"${REMOTE[0]}"; do
      printf '%s\n' "$line" >> "$out/said"
      [ "$line" = "@P 3" ] && break
    done
    printf 'QUIT\n' >&"${REMOTE[1]}"
    exec {REMOTE[1]}>&-
    cat <&"${REMOTE[0]}" >> "$out/said" || true
    wait "$remote_pid" || fail "-R: exit status $?"
    frames=$(grep -c '^@F' "$out/said" || true)
    [ "$frames" -ge 3 ] || fail "-R: $frames @F lines while playing: $(cat "$out/said")"
    [ "$(grep '^@P' "$out/said" | tr '\n' ' ')" = "@P 2 @P 3 @P 0 " ] || fail "-R: $(grep '^@P' "$out/said" | tr '\n' ' ')"
    [ $failed = 0 ] && echo "-R from a pipe: $frames @F lines while playing"
    ;;
  refusals)
    refused() {
      local want=$1 said status=0
      shift
      $run "$exe" "$@" 2> "$out/said" >/dev/null || status=$?
      said=$(program_said "$out/said")
      [ "$status" != 0 ] || fail "$*: exit status 0"
      [ "$(printf '%s\n' "$said" | grep -c .)" = 1 ] || fail "$*: not one line: $said"
      case $said in *"$want"*) ;; *) fail "$*: said '$said', not '$want'" ;; esac
    }
    refused "URLs are not supported in this build: it has no HTTP client" -q -w "$out/u.wav" http://example.invalid/a.mp3
    refused "-W and %n are not supported" -W "$out/batch" "$vectors/l3-compl.bit" "$vectors/l2-fl10.bit"
    refused "WAV and raw only" -w "$out/a.flac" "$vectors/l3-compl.bit"
    [ $failed = 0 ] && echo "URLs, batches and other containers refused in one line each"
    ;;
  *) echo "unknown case $case_name"; exit 2 ;;
esac
exit $failed
