#!/bin/sh
# Takes the README's pictures of `fluxgrain play`, grabbed from a virtual X server by ffmpeg's
# x11grab a few seconds into the show, in 256 colours to keep the files small:
#   docs/images/play.png          an effect in its window with the overlay on (Xvfb)
#   docs/images/play-output.png   the same with --output-display 1: the window with the overlay on
#                                 display 0, the clean picture filling display 1 beside it (two
#                                 displays side by side: scripts/two-displays-run.sh, as root)
#
#   scripts/play-screenshot.sh [BUILD_DIR]     (default: build; needs xvfb-run and ffmpeg, and for
#                                              the second picture root, Xorg's dummy driver, xrandr)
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
# grab FILE WxH: the screen's top left WxH into FILE.
grab='ffmpeg -loglevel error -f x11grab -draw_mouse 0 -video_size "$2" -i "$DISPLAY" -frames:v 1 \
  -vf "trim=end_frame=1,split[a][b];[a]palettegen[p];[b][p]paletteuse=dither=none" -y "$1"'
out=docs/images/play.png
# The screen is the window's size (320x240 frames are shown twice as large), so the window fills
# it. Keys: the overlay on, up to the last parameter ("Ang Mul") and raise it a little.
xvfb-run -a -s "-screen 0 640x480x24" sh -c '
  "$1" play gralden --plugins "$2" --frames 180 --keys "H Up Right Right Right Right Right" &
  show=$!
  sleep 4
  sh -c "$3" grab "$4" 640x480
  wait "$show"' sh "$tool" "$build/plugins" "$grab" "$out"
du -h "$out"
# The two displays side by side, display 1 (640x360) at the right of display 0.
out=docs/images/play-output.png
scripts/two-displays-run.sh sh -c '
  "$1" play gralden --plugins "$2" --frames 180 --keys "H Up Right Right Right Right Right" --output-display 1 &
  show=$!
  sleep 4
  sh -c "$3" grab "$4" 1280x480
  wait "$show"' sh "$tool" "$build/plugins" "$grab" "$out"
du -h "$out"
