#!/bin/bash
# fluxgrain play --midi with a MIDI controller on a JACK server of the test's own (the dummy
# driver: no sound card, no realtime): a knob learned with L drives its parameter and is kept in
# midi.txt; the next run, on the first port (--midi alone), loads the map and the knob drives the
# parameter without learning; a program change recalls a preset; --midi list names the port; a missing port gives one line, status 1
# and no saved frame. Exits 77 (skipped) when jackd is missing (scripts/install-deps.sh installs it).
# usage: midi-jack.sh FLUXGRAIN MIDI_SENDER PLUGIN_DIR WORK_DIR
set -uo pipefail
[ $# -eq 4 ] || { echo "usage: $0 FLUXGRAIN MIDI_SENDER PLUGIN_DIR WORK_DIR" >&2; exit 2; }
tool=$1 sender=$2 plugins=$3 work=$4
for need in jackd jack_wait jack_lsp; do
  command -v "$need" >/dev/null || { echo "SKIP: $need is not installed (apt-get install jackd2)"; exit 77; }
done
rm -rf "$work" && mkdir -p "$work/config" || exit 1
# A server of this run's own name, so that runs side by side and a user's server stay apart.
export JACK_DEFAULT_SERVER=fluxgrain-test-$$ JACK_NO_AUDIO_RESERVATION=1 XDG_CONFIG_HOME=$work/config
export SDL_VIDEODRIVER=offscreen ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0"
jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy >"$work/jackd.log" 2>&1 &
server=$!
controller=""
stop() {
  [ -z "$controller" ] || { kill "$controller"; wait "$controller"; } 2>/dev/null
  kill "$server" 2>/dev/null
  wait "$server" 2>/dev/null
}
trap stop EXIT
jack_wait -w -t 10 >/dev/null 2>&1 || { echo "FAIL: the JACK server did not start:"; cat "$work/jackd.log"; exit 1; }

# knob MESSAGE...: the controller's port "knob", sending MESSAGE over and over from now on.
knob() {
  [ -z "$controller" ] || { kill "$controller"; wait "$controller"; } 2>/dev/null
  "$sender" knob "$@" &
  controller=$!
  for _ in $(seq 100); do jack_lsp | grep -qx controller:knob && return; sleep 0.05; done
  echo "FAIL: the controller's port did not appear"
  exit 1
}
failed=0
# expect WHAT TEXT LINE: TEXT holds LINE as a whole line.
expect() {
  if grep -qxF -- "$3" <<<"$2"; then echo "ok: $1"; else echo "FAIL: $1: no line '$3' in:"; echo "$2"; failed=1; fi
}
play() { "$tool" play caldor --plugins "$plugins" --size 64x48 --frames 45 --print-overlay "$@"; }

# Controller 7 on channel 1 at 100: L on the first frame learns it for Blend (the selected
# parameter), and the moves after it set Blend to 100/127.
knob B0:07:64
overlay=$(play --midi knob --keys L) || { echo "FAIL: play --midi knob failed"; failed=1; }
expect "L learns the knob" "$overlay" "controller 7 on channel 1 drives Blend"
expect "the learned knob drives Blend" "$overlay" "> Blend      0.787402"
expect "the map is kept" "$(cat "$work/config/fluxgrain/midi.txt")" "1 7 7 = Blend"

# The next run loads the map: the knob, now at 30, drives Blend on the first port, unlearned.
knob B0:07:1E
overlay=$(play --midi) || { echo "FAIL: play --midi failed"; failed=1; }
expect "--midi alone opens the first port, and the kept map drives Blend" "$overlay" "> Blend      0.236220"

# A program change (1: preset 2) recalls the preset slot from the configuration folder.
printf '[2]\neffect = Gralden\nStep Val = 0.5\n' >"$work/config/fluxgrain/presets.txt"
knob C0:01
overlay=$(play --midi knob) || { echo "FAIL: play --midi knob failed"; failed=1; }
expect "a program change recalls its preset" "$overlay" "preset 2 recalled"
expect "the recalled preset's effect runs" "$overlay" "6/8 Gralden"
expect "with its values" "$overlay" "  Step Val   0.500000"

expect "--midi list" "$("$tool" play --midi list)" "0: controller:knob (JACK)"
said=$("$tool" play caldor --plugins "$plugins" --frames 2 --midi nanoKONTROL --save "$work/none.png" 2>&1)
status=$?
if [ "$status" != 1 ] || [ -e "$work/none.png" ] ||
   [ "$said" != "fluxgrain: no MIDI input port 'nanoKONTROL': expected one of 0: controller:knob (JACK)" ]; then
  echo "FAIL: a missing port: status $status, said '$said'"
  failed=1
else
  echo "ok: a missing port"
fi
exit "$failed"
