#!/bin/bash
# fluxgrain play --output-display 1 on an X server with two displays side by side
# (scripts/two-displays-run.sh): the clean window opens borderless and covers display 1 exactly
# while the first window stays on display 0 with the overlay, which the clean window never shows;
# the frame saved is render's; a display that is not there gives one line. Exits 77 (skipped)
# where the two displays' server cannot run here (it says why) or xwininfo, xprop or ffmpeg is
# missing.
# usage: play-two-displays.sh FLUXGRAIN PLUGIN_DIR WORK_DIR
set -uo pipefail
[ $# -eq 3 ] || { echo "usage: $0 FLUXGRAIN PLUGIN_DIR WORK_DIR" >&2; exit 2; }
tool=$1 plugins=$2 work=$3
if [ -z "${PLAY_TWO_DISPLAYS:-}" ]; then
  for need in xwininfo xprop ffmpeg; do
    command -v "$need" >/dev/null || { echo "SKIP: $need is not installed"; exit 77; }
  done
  rm -rf "$work" && mkdir -p "$work" || exit 1
  PLAY_TWO_DISPLAYS=1 exec "$(dirname "$0")/../../scripts/two-displays-run.sh" "$0" "$@"
fi

unset SDL_VIDEODRIVER
export ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0"
failed=0
fail() { echo "FAIL: $*"; failed=1; }
# SDL marks a borderless window through the window managers' decoration hints when a window
# manager has made their atom; here none runs, so the test makes it.
xprop -root -f _MOTIF_WM_HINTS 32c -set _MOTIF_WM_HINTS 0
# On a black picture the effect's output stays dark: the overlay's marked line (255,200,40) is
# the only colour of its kind.
ffmpeg -loglevel error -f lavfi -i color=black:s=64x48 -frames:v 1 -y "$work/black.png" || exit 1
args=(caldor --plugins "$plugins" -i "$work/black.png" --size 64x48 --frames 90)
"$tool" play "${args[@]}" --keys H --output-display 1 --save "$work/play.png" &
player=$!
geometry() { xwininfo -root -tree | grep -F "\"fluxgrain play: $1\"" | grep -o '[0-9]*x[0-9]*+[0-9]*+[0-9]*' | head -n1; }
for _ in $(seq 100); do
  output=$(geometry output) first=$(geometry Caldor)
  [ -n "$output" ] && [ -n "$first" ] && break
  sleep 0.1
done
sleep 0.5  # a few frames shown in both
id=$(xwininfo -root -tree | grep -F '"fluxgrain play: output"' | awk '{print $1}')
hints=$(xprop -id "$id" _MOTIF_WM_HINTS 2>&1)
ffmpeg -loglevel error -f x11grab -video_size 1280x480 -i "$DISPLAY" -frames:v 1 -f rawvideo -pix_fmt rgb24 \
  -y "$work/screen.rgb"
# The marked colour's pixels on display 0 (x < 640) and on display 1.
marked=$(python3 - "$work/screen.rgb" <<'PY'
import sys
data = open(sys.argv[1], "rb").read()
counts = [0, 0]
for i in range(0, len(data), 3):
    if data[i:i + 3] == b"\xff\xc8\x28":
        counts[(i // 3) % 1280 >= 640] += 1
print(*counts)
PY
)
wait "$player" || fail "play --output-display 1 failed"
[ "$output" = 640x360+640+0 ] || fail "the clean window is at '$output', not on display 1 (640x360+640+0)"
[ "$first" = 640x480+0+0 ] || fail "the first window is at '$first', not on display 0 (640x480+0+0)"
[[ "$hints" == *"= 0x2, 0x0, 0x0,"* ]] || fail "the clean window has borders: $hints"
read -r onFirst onOutput <<<"$marked"
[ "${onFirst:-0}" -gt 50 ] || fail "the first window shows no overlay ($marked)"
[ "${onOutput:-1}" -eq 0 ] || fail "the clean window shows the overlay ($marked)"
"$tool" render "${args[@]}" -q -o "$work/render.png" && cmp -s "$work/play.png" "$work/render.png" ||
  fail "play --output-display 1 saved another frame than render"
expected="fluxgrain: no display 2 for --output-display: there are displays 0 to 1"
said=$("$tool" play --plugins "$plugins" --frames 1 --output-display 2 2>&1 >/dev/null)
[ "$said" = "$expected" ] || fail "play --output-display 2 said '$said', not '$expected'"
[ "$failed" -ne 0 ] || echo "ok: the clean window on display 1 ($output), the first with its overlay ($first; $marked)"
exit "$failed"
