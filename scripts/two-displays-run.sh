#!/bin/bash
# Runs COMMAND on an X server of its own with two displays side by side, as xvfb-run runs one on a
# single screen: Xorg with its dummy driver, whose one screen has two RandR outputs, display 0 at
# 640x480+0+0 and display 1 at 640x360+640+0 (Xvfb's screens all sit at the same origin, so a
# window's placement on one of them cannot be seen). DISPLAY is set for COMMAND; its status is
# this script's. No input device is opened, nor a virtual terminal. Needs root (Xorg takes a
# configuration file from elsewhere only from root); exits 77 when Xorg, its dummy driver or
# xrandr is missing (apt-get install xserver-xorg-video-dummy x11-xserver-utils).
#   scripts/two-displays-run.sh COMMAND [ARGS...]
set -uo pipefail
[ $# -ge 1 ] || { echo "usage: $0 COMMAND [ARGS...]" >&2; exit 2; }
for need in Xorg xrandr; do
  command -v "$need" >/dev/null || { echo "two-displays-run: $need is not installed" >&2; exit 77; }
done
[ -e /usr/lib/xorg/modules/drivers/dummy_drv.so ] ||
  { echo "two-displays-run: Xorg's dummy driver is not installed (xserver-xorg-video-dummy)" >&2; exit 77; }
[ "$(id -u)" -eq 0 ] || { echo "two-displays-run: Xorg with a configuration of its own needs root" >&2; exit 77; }
dir=$(mktemp -d) || exit 1
cat >"$dir/xorg.conf" <<'CONF'
Section "ServerFlags"
  Option "AutoAddDevices" "false"
  Option "AutoEnableDevices" "false"
EndSection
Section "Device"
  Identifier "dummy"
  Driver "dummy"
  VideoRam 65536
EndSection
Section "Monitor"
  Identifier "monitor"
  HorizSync 5.0-1000.0
  VertRefresh 5.0-200.0
EndSection
Section "Screen"
  Identifier "screen"
  Device "dummy"
  Monitor "monitor"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Virtual 1280 480
  EndSubSection
EndSection
CONF
mkdir "$dir/conf.d"
# -displayfd: the server takes a free display number and writes it on the descriptor when ready.
Xorg -displayfd 3 -config "$dir/xorg.conf" -configdir "$dir/conf.d" -noreset -nolisten tcp -sharevts \
  -novtswitch -logfile "$dir/Xorg.log" 3>"$dir/display" >/dev/null 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; rm -rf "$dir"' EXIT
for _ in $(seq 100); do [ -s "$dir/display" ] && break; sleep 0.1; done
[ -s "$dir/display" ] || { echo "two-displays-run: Xorg did not start:" >&2; tail -20 "$dir/Xorg.log" >&2; exit 1; }
export DISPLAY=:$(head -n1 "$dir/display")
if ! xrandr --output DUMMY0 --mode 640x480 --pos 0x0 ||
   ! xrandr --addmode DUMMY1 640x360 || ! xrandr --output DUMMY1 --mode 640x360 --pos 640x0; then
  echo "two-displays-run: the second display could not be set up" >&2
  exit 1
fi
# A full query makes the server probe its outputs again; programs that read the current state
# only (SDL among them) see the second display from then on.
xrandr >/dev/null
"$@"
