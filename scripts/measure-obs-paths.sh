#!/usr/bin/env bash
# OBS's own profiler figures for its graphics thread with a Fluxgrain filter on each path: OBS
# Studio under Xvfb (tests/obs/real-obs.sh) records 3 s of a colour source of each size, with no
# filter, then "Fluxgrain Gralden" on the GPU, on the CPU a frame behind, and on the CPU the same
# frame; prints the medians of obs_graphics_thread and render_main_texture from OBS's log, one
# row a run. With Mesa's llvmpipe these are CPU figures: they compare the paths, not graphics
# cards.
#   scripts/measure-obs-paths.sh [BUILD_DIR] [WxH ...]   (default: build, 640x360 1280x720)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
shift || true
sizes=("$@")
[ $# -gt 0 ] || sizes=(640x360 1280x720)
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
    cat > "$work/scene.json" <<JSON
{
  "name": "C", "current_scene": "Scene", "current_program_scene": "Scene",
  "scene_order": [{"name": "Scene"}],
  "sources": [
    {"id": "scene", "versioned_id": "scene", "name": "Scene",
     "settings": {"id_counter": 1, "items": [
       {"name": "Colour", "id": 1, "visible": true, "locked": false, "rot": 0.0,
        "pos": {"x": 0.0, "y": 0.0}, "scale": {"x": 1.0, "y": 1.0}, "align": 5,
        "bounds_type": 0, "bounds_align": 0, "bounds": {"x": 0.0, "y": 0.0},
        "crop_left": 0, "crop_top": 0, "crop_right": 0, "crop_bottom": 0,
        "scale_filter": "disable", "blend_method": "default", "blend_type": "normal"}]}},
    {"id": "color_source", "versioned_id": "color_source_v3", "name": "Colour",
     "settings": {"color": 4282400896, "width": $w, "height": $h},
     "filters": $filters}
  ],
  "modules": {"output-timer": {"autoStartRecordTimer": true, "recordTimerHours": 0,
                               "recordTimerMinutes": 0, "recordTimerSeconds": 3}}
}
JSON
    export FLUXGRAIN_OBS_PATH=
    case $path in cpu-*) export FLUXGRAIN_OBS_PATH=cpu ;; esac
    tests/obs/real-obs.sh "$build/obs/bin" "$build/obs/data" "$work/run" "" "$work/scene.json" \
      "$w" "$h" > "$work/out.log" 2>&1 || { cat "$work/out.log" >&2; exit 1; }
    median() { grep -m1 "$1" "$work/run/obs.log" | grep -oE 'median=[0-9.]+' | cut -d= -f2; }
    printf '%-9s  %-26s  %22s  %22s\n' "$size" "$path" "$(median 'obs_graphics_thread(')" \
      "$(median render_main_texture)"
  done
done
