#!/usr/bin/env bash
# The README's picture of Kdenlive's effect panel, taken headless (Xvfb) with the filters and
# descriptions from build/: a project with one clip carrying "Fluxgrain Gralden", the clip
# selected, and its Effect/Composition Stack showing a named slider per parameter. The
# descriptions are written by `fluxgrain-editor-files --user` into the run's own home, so the
# picture also shows that Kdenlive reads a user's folder.
# Needs what --with-editors installs, and xdotool and xwd (packages xdotool, x11-apps).
#   scripts/render-kdenlive-pictures.sh     (writes docs/images/kdenlive-effect-panel.png)
set -euo pipefail
W=1600 H=1000
# On a display of its own.
[ -n "${FLUXGRAIN_ON_XVFB:-}" ] ||
  exec env FLUXGRAIN_ON_XVFB=1 xvfb-run -a -s "-screen 0 ${W}x${H}x24" "$0" "$@"
cd "$(dirname "$0")/.."
root=$(pwd)
work=$root/build/kdenlive-pictures
rm -rf "$work" && mkdir -p "$work/home" "$work/tmp"
# A temporary folder of its own: Kdenlive asks whether to reset its settings when it finds the
# lock file that a run stopped while starting leaves there.
export HOME=$work/home XDG_DATA_HOME=$work/home/.local/share TMPDIR=$work/tmp
export FREI0R_PATH=$root/build/frei0r:/usr/lib/x86_64-linux-gnu/frei0r-1:/usr/lib/frei0r-1
build/editors/fluxgrain-editor-files --user >/dev/null
ffmpeg -v error -y -f lavfi -i testsrc2=size=640x360:rate=25 -t 4 -pix_fmt yuv420p "$work/clip.mp4"

source tests/editors/kdenlive-project.sh
kdenlive_project "$work/gralden.kdenlive" "$work/clip.mp4" 640 360 frei0r.fluxgrain_gralden,0=0.3,6=0.8

# Kdenlive wants a session bus.
setsid dbus-run-session kdenlive "$work/gralden.kdenlive" >"$work/kdenlive.log" 2>&1 &
kdenlive=$!
trap 'kill -- -$kdenlive 2>/dev/null || true' EXIT
# The main window, titled after the project, once the splash screen is gone.
window=
for _ in $(seq 120); do
  for id in $(xdotool search --onlyvisible --name . 2>/dev/null || true); do
    case $(xdotool getwindowname "$id") in "gralden / "*) window=$id ;; esac
  done
  [ -n "$window" ] && grep -q "^qml: loaded clip" "$work/kdenlive.log" && break
  sleep 1
done
[ -n "$window" ] || { echo "Kdenlive did not open the project" >&2; cat "$work/kdenlive.log" >&2; exit 1; }
xdotool windowsize "$window" $W $H
sleep 5
shot() { xwd -root -silent >"$work/s.xwd" && ffmpeg -v error -y -i "$work/s.xwd" "$1"; }
# The clip on V1 selected, then the Effect/Composition Stack tab (places in this window's layout
# at this screen size); the splitter between the timeline and the stack dragged to the left.
xdotool mousemove 194 576 click 1
sleep 2
xdotool mousemove 1362 952 click 1
sleep 2
xdotool mousemove 1208 690 mousedown 1
for x in 1190 1150 1100 1050 1000 950 900; do xdotool mousemove $x 690; sleep 0.2; done
xdotool mouseup 1
sleep 3
shot "$work/window.png"
# The effect stack: the clip's effects, Fluxgrain Gralden with its sliders.
ffmpeg -v error -y -i "$work/window.png" -vf crop=700:390:900:412 docs/images/kdenlive-effect-panel.png
echo "docs/images/kdenlive-effect-panel.png"
