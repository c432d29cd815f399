#!/bin/bash
# Debian's Kdenlive, started under Xvfb on a project whose clip carries all eight filters, reads
# our effect descriptions from a user's folder (~/.local/share/kdenlive/effects/) and builds each
# filter's panel from them. Kdenlive logs, per effect of the project, the parameters it found
# ("XML parsing of "SERVICE" . found N parameters") and each parameter it sets; only our
# descriptions make the parameters animated (keyframes: "0=VALUE"), where the panel Kdenlive
# builds from MLT's metadata alone sets plain values. For each filter the check wants the number
# of parameters of its description, every one animated, and no "plugin not available" (MLT loads
# the filter the description names).
# Exits 77 (skipped) with the reason when Kdenlive, Xvfb, dbus-run-session or ffmpeg is missing.
# usage: kdenlive-loads.sh KDENLIVE_DIR FILTER_DIR WORK_DIR
#   KDENLIVE_DIR  the files frei0r_fluxgrain_EFFECT.xml (build/editors/kdenlive)
set -uo pipefail
[ $# -eq 3 ] || { echo "usage: $0 KDENLIVE_DIR FILTER_DIR WORK_DIR" >&2; exit 2; }
descriptions=$1 filters=$2 work=$3
for tool in kdenlive xvfb-run dbus-run-session ffmpeg; do
  command -v $tool >/dev/null ||
    { echo "SKIP: $tool is not installed (scripts/install-deps.sh --with-editors)"; exit 77; }
done
source "$(dirname "$0")/kdenlive-project.sh"
source "$(dirname "$0")/stop-when.sh"
rm -rf "$work" && mkdir -p "$work/home/.local/share/kdenlive/effects" "$work/tmp" || exit 1
work=$(cd "$work" && pwd)
cp "$descriptions"/frei0r_fluxgrain_*.xml "$work/home/.local/share/kdenlive/effects/" || exit 1

services=() counts=()
for file in "$descriptions"/frei0r_fluxgrain_*.xml; do
  name=$(basename "$file" .xml)
  services+=("frei0r.${name#frei0r_}")
  counts+=("$(grep -c "<parameter " "$file")")
done
[ ${#services[@]} -eq 8 ] || { echo "${#services[@]} Kdenlive files in $descriptions, expected 8" >&2; exit 1; }
ffmpeg -nostdin -v error -f lavfi -i testsrc2=size=160x90:rate=25 -t 4 -pix_fmt yuv420p \
  -y "$work/clip.mp4" || { echo "ffmpeg could not make the clip" >&2; exit 1; }
kdenlive_project "$work/all.kdenlive" "$work/clip.mp4" 160 90 "${services[@]}"

log=$work/kdenlive.log
# In a process group of its own, so that Kdenlive, its bus, Xvfb and xvfb-run end together. Kdenlive
# keeps a lock file in the temporary folder while it starts, and asks whether to reset its settings
# when it finds one left by a run that was stopped then: the run has a folder of its own.
HOME=$work/home XDG_DATA_HOME=$work/home/.local/share TMPDIR=$work/tmp \
  FREI0R_PATH=$filters:/usr/lib/x86_64-linux-gnu/frei0r-1:/usr/lib/frei0r-1 \
  setsid xvfb-run -a -s "-screen 0 1280x800x24" dbus-run-session kdenlive "$work/all.kdenlive" \
  >"$log" 2>&1 &
runner=$!
# Stopped once it has built the eight panels (or after two minutes).
panels_built() { [ "$(grep -c '^END parsing of  "frei0r.fluxgrain_' "$log")" -ge 8 ]; }
stop_when $runner 120 panels_built

failures=0
for i in "${!services[@]}"; do
  service=${services[i]} count=${counts[i]}
  # The lines from Kdenlive's parsing of this effect to its end.
  section=$(sed -n "/^XML parsing of  \"$service\" /,/^END parsing of  \"$service\" /p" "$log")
  found=$(sed -n "s/^XML parsing of  \"$service\" \. found \([0-9]*\) parameters$/\1/p" <<<"$section")
  animated=$(grep -c '^ = = SET EFFECT PARAM:  "[0-9]*"  =  0=' <<<"$section")
  set=$(grep -c '^ = = SET EFFECT PARAM: ' <<<"$section")
  if [ "$found" != "$count" ] || [ "$animated" != "$count" ] || [ "$set" != "$count" ]; then
    echo "$service: Kdenlive found ${found:-no} parameters, set $set, $animated of them" \
         "animated; expected $count, all animated" >&2
    failures=$((failures + 1))
  fi
  if grep -qF "plugin not available: \"$service\"" "$log"; then
    echo "$service: Kdenlive says MLT has no such filter" >&2
    failures=$((failures + 1))
  fi
done
if [ $failures -gt 0 ]; then
  grep -iE "fluxgrain|error" "$log" | head -40 >&2
  exit 1
fi
echo "Kdenlive built all eight panels from our descriptions: ${services[*]}"
