#!/bin/sh
# Takes the README's picture of `fluxgrain play` (docs/images/play.png): an effect in its window
# with the overlay on, on a virtual X display (Xvfb), grabbed from the screen by ffmpeg's x11grab
# a few seconds into the show, in 256 colours to keep the file small.
#
#   scripts/play-screenshot.sh [BUILD_DIR]     (default: build; needs xvfb-run and ffmpeg)
set -eu
cd "$(dirname "$0")/.."
build=${1:-build}
tool=$build/tools/fluxgrain
for need in xvfb-run ffmpeg; do
  if ! command -v "$need" > /dev/null; then
    echo "play-screenshot: $need not found (apt-get install xvfb ffmpeg)" >&2
    exit 1
  fi
done
if [ ! -x "$tool" ]; then
  echo "play-screenshot: $tool not found; build first (scripts/build.sh)" >&2
  exit 1
fi
out=docs/images/play.png
# The screen is the window's size (320x240 frames are shown twice as large), so the window fills
# it. Keys: the overlay on, up to the last parameter ("Ang Mul") and raise it a little.
xvfb-run -a -s "-screen 0 640x480x24" sh -c '
  "$1" play gralden --plugins "$2" --frames 180 --keys "H Up Right Right Right Right Right" &
  show=$!
  sleep 4
  ffmpeg -loglevel error -f x11grab -draw_mouse 0 -video_size 640x480 -i "$DISPLAY" -frames:v 1 \
    -vf "trim=end_frame=1,split[a][b];[a]palettegen[p];[b][p]paletteuse=dither=none" -y "$3"
  wait "$show"' sh "$tool" "$build/plugins" "$out"
du -h "$out"
