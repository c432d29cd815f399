# Prints an OBS scene collection of one scene showing one source, whose recording OBS's output
# timer stops after 3 s. Sourced by tests/obs/real-obs.sh and scripts/measure-obs-paths.sh.
#   obs_scene NAME SOURCE_JSON   (SOURCE_JSON: the source's object, named NAME)
obs_scene() {
  cat <<SCENE
{
  "name": "C",
  "current_scene": "Scene",
  "current_program_scene": "Scene",
  "scene_order": [{"name": "Scene"}],
  "sources": [
    {"id": "scene", "versioned_id": "scene", "name": "Scene",
     "settings": {"id_counter": 1, "items": [
       {"name": "$1", "id": 1, "visible": true, "locked": false, "rot": 0.0,
        "pos": {"x": 0.0, "y": 0.0}, "scale": {"x": 1.0, "y": 1.0}, "align": 5,
        "bounds_type": 0, "bounds_align": 0, "bounds": {"x": 0.0, "y": 0.0},
        "crop_left": 0, "crop_top": 0, "crop_right": 0, "crop_bottom": 0,
        "scale_filter": "disable", "blend_method": "default", "blend_type": "normal"}]}},
    $2
  ],
  "modules": {"output-timer": {"autoStartRecordTimer": true, "recordTimerHours": 0,
                               "recordTimerMinutes": 0, "recordTimerSeconds": 3}}
}
SCENE
}
