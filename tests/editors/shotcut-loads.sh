#!/bin/bash
# Debian's Shotcut, started under Xvfb, reads the eight filter folders and adds each filter by its
# name ("added filter "Fluxgrain Pellum"" in its log), as it does for the .deb's folders. Shotcut
# 22.12 reads filter folders only from ../share/shotcut/qml/filters beside its program, so a copy of
# the program runs from a tree that holds Shotcut's own folders and ours.
# Exits 77 (skipped) with the reason when Shotcut or Xvfb is missing.
# usage: shotcut-loads.sh SHOTCUT_DIR FILTER_DIR WORK_DIR
#   SHOTCUT_DIR  the folders fluxgrain_EFFECT/ (build/editors/shotcut, or a package's
#                usr/share/shotcut/qml/filters)
set -uo pipefail
[ $# -eq 3 ] || { echo "usage: $0 SHOTCUT_DIR FILTER_DIR WORK_DIR" >&2; exit 2; }
descriptions=$1 filters=$2 work=$3
source "$(dirname "$0")/stop-when.sh"
for tool in shotcut xvfb-run; do
  command -v $tool >/dev/null ||
    { echo "SKIP: $tool is not installed (scripts/install-deps.sh --with-editors)"; exit 77; }
done
rm -rf "$work" && mkdir -p "$work/bin" "$work/share/shotcut/qml/filters" "$work/home" || exit 1
cp "$(command -v shotcut)" "$work/bin/"
for entry in /usr/share/shotcut/*; do
  [ "$(basename "$entry")" = qml ] || ln -s "$entry" "$work/share/shotcut/"
done
for entry in /usr/share/shotcut/qml/*; do
  [ "$(basename "$entry")" = filters ] || ln -s "$entry" "$work/share/shotcut/qml/"
done
for entry in /usr/share/shotcut/qml/filters/*; do
  case $(basename "$entry") in fluxgrain_*) ;; *) ln -s "$entry" "$work/share/shotcut/qml/filters/" ;; esac
done
cp -r "$descriptions"/fluxgrain_* "$work/share/shotcut/qml/filters/"

names=()
for folder in "$descriptions"/fluxgrain_*; do
  word=${folder##*_}
  names+=("Fluxgrain ${word^}")
done
[ ${#names[@]} -eq 8 ] || { echo "${#names[@]} Shotcut folders in $descriptions, expected 8" >&2; exit 1; }

log=$work/shotcut.log
# In a process group of its own, so that Shotcut, Xvfb and xvfb-run end together.
HOME=$work/home FREI0R_PATH=$filters setsid xvfb-run -a -s "-screen 0 1024x768x24" \
  "$work/bin/shotcut" --noupgrade >"$log" 2>&1 &
runner=$!
# Shotcut reads every filter folder at start; it is stopped once it has read ours (or after a
# minute).
all_added() {
  local name
  for name in "${names[@]}"; do grep -qF "added filter \"$name\"" "$log" || return 1; done
}
stop_when $runner 60 all_added
failures=0
for name in "${names[@]}"; do
  grep -qF "added filter \"$name\"" "$log" ||
    { echo "Shotcut did not add \"$name\"" >&2; failures=$((failures + 1)); }
done
if [ $failures -gt 0 ]; then
  grep -i "fluxgrain" "$log" >&2
  exit 1
fi
echo "Shotcut added all eight filters: ${names[*]}"
