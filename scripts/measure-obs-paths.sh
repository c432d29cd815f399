#!/usr/bin/env bash
# OBS's own profiler figures for its graphics thread with a Fluxgrain filter on each path: OBS
# Studio under Xvfb (tests/obs/real-obs.sh) records 3 s (x264) of a colour source of each size,
# with no filter, then "Fluxgrain Gralden" on the GPU, on the CPU a frame behind, and on the CPU
# the same frame; prints the medians of obs_graphics_thread and render_main_texture from OBS's
# log, one row a run. With Mesa's llvmpipe these are CPU figures: they compare the paths, not
# graphics cards.
#   scripts/measure-obs-paths.sh [BUILD_DIR] [WxH ...]   (default: build, 640x360 1280x720)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
shift || true
sizes=("$@")
[ $# -gt 0 ] || sizes=(640x360 1280x720)
source tests/obs/obs-scene.sh
# x264 through OBS's standard output: the FFmpeg output's FFV1 recorder may crash as it stops at
# 1280x720 on a loaded machine, before OBS prints its profiler's figures.
export FLUXGRAIN_OBS_RECORDER=x264
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '%-9s  %-26s  %22s  %22s\n' size path "graphics thread (ms)" "main texture (ms)"
for size in "${sizes[@]}"; do
  w=${size%x*} h=${size#*x}
  for path in none gpu cpu-staged cpu-same-frame; do
    filters='[]'
    if [ "$path" != none ]; then
      lowest=false
      [ "$path" = cpu-same-frame ] && lowest=true
      filters='[{"id": "fluxgrain_gralden", "versioned_id": "fluxgrain_gralden",
                 "name": "Fluxgrain Gralden", "enabled": true,
                 "settings": {"lowest_latency": '$lowest'}}]'
    fi
    obs_scene Colour '{"id": "color_source", "versioned_id": "color_source_v3", "name": "Colour",
     "settings": {"color": 4282400896, "width": '$w', "height": '$h'}, "filters": '"$filters"'}' \
      > "$work/scene.json"
    export FLUXGRAIN_OBS_PATH=
    case $path in cpu-*) export FLUXGRAIN_OBS_PATH=cpu ;; esac
    tests/obs/real-obs.sh "$build/obs/bin" "$build/obs/data" "$work/run" "" "$work/scene.json" \
      "$w" "$h" > "$work/out.log" 2>&1 || { cat "$work/out.log" >&2; exit 1; }
    median() { grep -m1 "$1" "$work/run/obs.log" | grep -oE 'median=[0-9.]+' | cut -d= -f2; }
    printf '%-9s  %-26s  %22s  %22s\n' "$size" "$path" "$(median 'obs_graphics_thread(')" \
      "$(median render_main_texture)"
  done
done
