#!/bin/bash
# Plays the demo patch of the source tree in Pd + Gem on a virtual X display, with the built
# plug-ins on Pd's path (see demo_check.py). The video-file part runs where Gem has its film
# plug-in. Exits 77 (skipped) when pd, Gem or xvfb-run is missing.
# usage: demo-smoke.sh PLUGIN_DIR WORK_DIR
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
[ $# -eq 2 ] || { echo "usage: $0 PLUGIN_DIR WORK_DIR" >&2; exit 2; }
skip() { echo "SKIP: $* is not installed (scripts/install-deps.sh --with-packaging installs it)"; exit 77; }
command -v pd >/dev/null || skip "pd (puredata-core)"
command -v xvfb-run >/dev/null || skip "xvfb-run (xvfb)"
[ -d /usr/lib/pd/extra/Gem ] || skip "Gem (gem)"
[ -e /usr/lib/pd/extra/Gem/gem_videoV4L2.so ] || skip "Gem's camera plug-in (gem-plugin-v4l2), which the demo creates"
mkdir -p "$2" || exit 1
film=()
if [ -e /usr/lib/pd/extra/Gem/gem_filmGMERLIN.so ] && command -v ffmpeg >/dev/null; then
  ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc=size=96x64:rate=25:duration=2 -c:v mpeg4 "$2/film.mp4" \
    && film=(--film "$2/film.mp4")
else
  echo "note: no Gem film plug-in (gem-plugin-gmerlin) or ffmpeg: the video-file part is left out"
fi
xvfb-run -a -s "-screen 0 640x480x24 -nolisten tcp" \
  python3 "$here/demo_check.py" "$here/../../pd/fluxgrain-demo.pd" "$2" "${film[@]}" "$1"
