#!/usr/bin/env bash
# The README's pictures of OBS Studio, taken headless (Xvfb) with the module from build/: OBS's
# window showing two "Fluxgrain Lumbra" filters on a ring picture with a transparent
# background over a plain colour, the left one keeping the ring's alpha (the default), the
# right one letting the effect's own alpha through; and the last frame of the 3 s recording.
#   scripts/render-obs-pictures.sh     (writes docs/images/obs-window.png and obs-alpha.png)
set -euo pipefail
cd "$(dirname "$0")/.."
work=$(pwd)/build/obs-pictures
mkdir -p "$work"
# A ring of colour bands on transparency, 240x240.
ffmpeg -v error -y -f lavfi -i color=c=black@0:s=240x240,format=rgba -frames:v 1 \
  -vf "geq=r='128+127*sin(X/9)':g='128+127*sin(Y/13)':b='128+127*cos((X+Y)/17)':a='255*lt(abs(hypot(X-120,Y-120)-80),28)'" "$work/ring.png"
ring=$work/ring.png
item() {  # name id x y
  printf '{"name": "%s", "id": %d, "visible": true, "locked": false, "rot": 0.0,
    "pos": {"x": %s, "y": %s}, "scale": {"x": 1.0, "y": 1.0}, "align": 5, "bounds_type": 0,
    "bounds_align": 0, "bounds": {"x": 0.0, "y": 0.0}, "crop_left": 0, "crop_top": 0,
    "crop_right": 0, "crop_bottom": 0, "scale_filter": "disable", "blend_method": "default",
    "blend_type": "normal"}' "$1" "$2" "$3" "$4"
}
ringSource() {  # name keep_source_alpha
  printf '{"id": "image_source", "versioned_id": "image_source", "name": "%s",
    "settings": {"file": "%s"},
    "filters": [{"id": "fluxgrain_lumbra", "versioned_id": "fluxgrain_lumbra",
      "name": "Fluxgrain Lumbra", "enabled": true, "settings": {"keep_source_alpha": %s}}]}' \
    "$1" "$ring" "$2"
}
cat > "$work/scene.json" <<EOF
{
  "name": "C", "current_scene": "Scene", "current_program_scene": "Scene",
  "scene_order": [{"name": "Scene"}],
  "sources": [
    {"id": "scene", "versioned_id": "scene", "name": "Scene",
     "settings": {"id_counter": 3, "items": [$(item Background 1 0 0), $(item "Source alpha" 2 50 60),
                                            $(item "Effect alpha" 3 350 60)]}},
    {"id": "color_source_v3", "versioned_id": "color_source_v3", "name": "Background",
     "settings": {"color": 4284887075, "width": 640, "height": 360}},
    $(ringSource "Source alpha" true),
    $(ringSource "Effect alpha" false)
  ],
  "modules": {"output-timer": {"autoStartRecordTimer": true, "recordTimerHours": 0,
                               "recordTimerMinutes": 0, "recordTimerSeconds": 3}}
}
EOF
tests/obs/real-obs.sh build/obs/bin build/obs/data "$work/run" docs/images/obs-window.png \
  "$work/scene.json" 640 360
rm -f docs/images/obs-alpha.png
ffmpeg -v error -i "$(ls "$work"/run/rec/*.mkv)" -update 1 docs/images/obs-alpha.png
[ -s docs/images/obs-alpha.png ]
echo "docs/images/obs-window.png docs/images/obs-alpha.png"
