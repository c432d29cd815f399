#!/bin/bash
# fluxgrain play in a real X server (Xvfb) rather than SDL's offscreen driver: the window opens
# with its overlay and in full screen, and the frame it saves equals render's, file for file (with
# --gpu too). play-two-displays.sh tests --output-display.
# Exits 77 (skipped) when xvfb-run or xauth is missing (scripts/install-deps.sh installs them).
# usage: play-xvfb.sh FLUXGRAIN PLUGIN_DIR WORK_DIR
set -uo pipefail
[ $# -eq 3 ] || { echo "usage: $0 FLUXGRAIN PLUGIN_DIR WORK_DIR" >&2; exit 2; }
tool=$1 plugins=$2 work=$3

if [ -z "${PLAY_XVFB_DISPLAY:-}" ]; then
  for need in xvfb-run xauth; do
    command -v "$need" >/dev/null || { echo "SKIP: $need is not installed (apt-get install xvfb xauth)"; exit 77; }
  done
  rm -rf "$work" && mkdir -p "$work" || exit 1
  # The script again, inside the X server. Its status goes through a file: xvfb-run sometimes
  # fails its own clean-up and exits 5.
  PLAY_XVFB_DISPLAY=1 xvfb-run -a -s "-screen 0 640x480x24 -nolisten tcp" "$0" "$@"
  xvfb_rc=$?
  [ -s "$work/status" ] || { echo "play-xvfb: xvfb-run failed ($xvfb_rc)" >&2; exit 1; }
  exit "$(cat "$work/status")"
fi

unset SDL_VIDEODRIVER
# In a sanitized build: SDL and the X and GL libraries it loads keep blocks until the process ends.
export ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0"
failed=0
# same PLAY_ARGS... -- RENDER_ARGS...: the frame play saves must be the one render writes.
same() {
  local play=()
  while [ "$1" != -- ]; do play+=("$1"); shift; done
  shift
  if ! "$tool" play "${play[@]}" --plugins "$plugins" --size 64x48 --save "$work/play.png" ||
     ! "$tool" render "$@" --plugins "$plugins" --size 64x48 -q -o "$work/render.png"; then
    echo "FAIL: play ${play[*]}: a run failed"
    failed=1
  elif ! cmp -s "$work/play.png" "$work/render.png"; then
    echo "FAIL: play ${play[*]}: it saved another frame than render ($*)"
    failed=1
  else
    echo "ok: play ${play[*]}"
  fi
}
# A key on the first frame acts before it (Right: Blend 0.12 -> 0.13); H and F change only what
# the window shows.
same caldor --keys "Right H" --frames 8 -- caldor --set Blend=0.13 --frames 8
same gralden --depth 24 --keys "H F" --frames 6 -- gralden --depth 24 --frames 6
# --gpu beside SDL's own GL context on the X server, with the overlay drawn, in full screen.
if gpu_error=$("$tool" render pellum --plugins "$plugins" --gpu --size 8x8 --frames 1 -q -o - 2>&1 >/dev/null); then
  same lumbra --gpu --keys "H F" --frames 8 -- lumbra --frames 8
else
  echo "skip: play --gpu: $gpu_error"
fi
echo "$failed" > "$work/status"
