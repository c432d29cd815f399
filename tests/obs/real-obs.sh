#!/usr/bin/env bash
# OBS Studio itself under Xvfb with the module from a build or a package: a media source
# playing a still, busy clip with "Fluxgrain Gralden" on it, recorded losslessly (FFV1) until
# OBS's output timer stops the recording after 3 s. Checks that OBS loaded the module and created the filter, that
# its log holds no error from the module, and that the recording shows the effect: most pixels
# of the recorded frames differ from the clip's.
#
#   tests/obs/real-obs.sh MODULE_DIR DATA_DIR WORK_DIR [SCREENSHOT.png [SCENE.json WIDTH HEIGHT]]
# MODULE_DIR holds fluxgrain-obs.so, DATA_DIR the folder fluxgrain-obs/ (OBS_PLUGINS_PATH and
# OBS_PLUGINS_DATA_PATH): build/obs/bin and build/obs/data for a build.
# With SCREENSHOT.png, also takes a picture of OBS's window while it records. SCENE.json replaces
# the scene collection (@WORK@ in it stands for WORK_DIR, where clip.mkv is) and WIDTH x HEIGHT
# the canvas size, for pictures and figures: the recording is then only checked to be there.
# FLUXGRAIN_OBS_RECORDER=x264 records through OBS's standard output with x264 instead of FFV1
# through its FFmpeg output, which may free its encoder while the encoding thread still sends it a
# frame, and crash, as a recording of a large canvas stops on a loaded machine (with a scene only).
# Exit status 77 when OBS, Xvfb or FFmpeg is not installed.
set -euo pipefail
modules=$(realpath "$1")
data=$(realpath "$2")
work=$3
shot=${4:-}
[ -z "$shot" ] || shot=$(realpath -m "$shot")
scene=${5:-}
width=${6:-320}
height=${7:-240}
for tool in obs Xvfb ffmpeg python3; do
  command -v $tool > /dev/null || { echo "real OBS test skipped: $tool is not installed"; exit 77; }
done
[ -e "$modules/fluxgrain-obs.so" ] || { echo "no fluxgrain-obs.so in $modules" >&2; exit 1; }
[ -e "$data/fluxgrain-obs/locale/en-US.ini" ] || { echo "no fluxgrain-obs/ data in $data" >&2; exit 1; }
rm -rf "$work"
mkdir -p "$work/config/obs-studio/basic/profiles/P" "$work/config/obs-studio/basic/scenes" \
         "$work/home" "$work/rec"
work=$(realpath "$work")

# The clip: one busy frame of FFmpeg's test picture held for 3 s, 320x240 at 30 fps.
ffmpeg -v error -f lavfi -i testsrc2=size=320x240:rate=30 -vf loop=loop=-1:size=1 -t 3 \
       -c:v ffv1 -pix_fmt bgra "$work/clip.mkv"

cfg=$work/config/obs-studio
cat > "$cfg/global.ini" <<EOF
[General]
FirstRun=true
LastVersion=486539266
ConfirmOnExit=false

[Basic]
Profile=P
ProfileDir=P
SceneCollection=C
SceneCollectionFile=C

[OBSWebSocket]
FirstLoad=false
ServerEnabled=false
EOF
cat > "$cfg/basic/profiles/P/basic.ini" <<EOF
[General]
Name=P

[Video]
BaseCX=$width
BaseCY=$height
OutputCX=$width
OutputCY=$height
FPSType=1
FPSInt=30
ColorFormat=RGB
ColorSpace=sRGB
ColorRange=Full

[Output]
Mode=Advanced
FilenameFormatting=rec
OverwriteIfExists=true

[AdvOut]
RecType=FFmpeg
FFOutputToFile=true
FFFilePath=$work/rec
FFExtension=mkv
FFFormat=matroska
FFVEncoder=ffv1
FFVEncoderId=33
FFAEncoder=pcm_s16le
FFAEncoderId=65536
FFAudioMixes=1
FFIgnoreCompat=true
EOF
if [ "${FLUXGRAIN_OBS_RECORDER:-}" = x264 ]; then
  sed -i -e 's/^RecType=FFmpeg/RecType=Standard/' "$cfg/basic/profiles/P/basic.ini"
  printf 'RecFilePath=%s\nRecFormat=mkv\nRecEncoder=obs_x264\nRecTracks=1\n' "$work/rec" \
    >> "$cfg/basic/profiles/P/basic.ini"
  echo '{"rate_control": "CRF", "crf": 23, "preset": "ultrafast"}' \
    > "$cfg/basic/profiles/P/recordEncoder.json"
fi
if [ -n "$scene" ]; then
  sed "s|@WORK@|$work|g" "$scene" > "$cfg/basic/scenes/C.json"
else
source "$(dirname "$0")/obs-scene.sh"
obs_scene Clip '{"id": "ffmpeg_source", "versioned_id": "ffmpeg_source", "name": "Clip",
     "settings": {"local_file": "'"$work"'/clip.mkv", "is_local_file": true, "looping": true,
                  "restart_on_activate": true},
     "filters": [{"id": "fluxgrain_gralden", "versioned_id": "fluxgrain_gralden",
                  "name": "Fluxgrain Gralden", "enabled": true, "settings": {}}]}' \
  > "$cfg/basic/scenes/C.json"
fi

exec 3> "$work/display"
Xvfb -displayfd 3 -screen 0 1280x720x24 -nolisten tcp > "$work/xvfb.log" 2>&1 &
xvfb=$!
obs_pid=
cleanup() {
  [ -z "$obs_pid" ] || kill -KILL "$obs_pid" 2> /dev/null || true
  kill "$xvfb" 2> /dev/null || true
}
trap cleanup EXIT
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
display=:$(head -n1 "$work/display")

# A crash leaves a core in WORK_DIR, whose backtrace is shown below.
ulimit -c unlimited 2> /dev/null || true
cd "$work"
XDG_CONFIG_HOME=$work/config HOME=$work/home DISPLAY=$display \
  OBS_PLUGINS_PATH=$modules OBS_PLUGINS_DATA_PATH=$data \
  obs --multi --disable-updater --disable-missing-files-check --startrecording \
  > "$work/obs.log" 2>&1 &
obs_pid=$!
stopped=false
for i in $(seq 900); do
  if grep -q "Recording Stop" "$work/obs.log"; then stopped=true; break; fi
  if [ -n "$shot" ] && [ "$i" -eq 40 ]; then
    ffmpeg -v error -y -f x11grab -video_size 1280x720 -i "$display" -frames:v 1 "$shot" || true
  fi
  kill -0 "$obs_pid" 2> /dev/null || break
  sleep 0.1
done
kill -INT "$obs_pid" 2> /dev/null || true
for _ in $(seq 300); do kill -0 "$obs_pid" 2> /dev/null || break; sleep 0.1; done
# OBS 29 also now and then hangs while shutting down on a loaded machine: still running 30 s after
# SIGINT, its threads' stacks are taken and it is killed, so that the check ends either way.
hung_stacks=""
if kill -0 "$obs_pid" 2> /dev/null; then
  if command -v gdb > /dev/null; then
    hung_stacks=$(timeout -k 5 60 gdb -batch -p "$obs_pid" -ex "thread apply all bt 30" 2>&1                   | grep -E "^#|^Thread" || true)
  fi
  kill -KILL "$obs_pid" 2> /dev/null || true
fi
wait "$obs_pid" && status=0 || status=$?
obs_pid=
$stopped || { tail -n 40 "$work/obs.log" >&2; echo "the recording did not stop" >&2; exit 1; }
# A hang is let pass, said, as the crash below is: after the recording and in OBS's shutdown, with
# no frame of the module on any thread.
if [ "$status" -eq 137 ] && [ -n "$hung_stacks" ] && grep -q "Shutting down" "$work/obs.log" \
   && ! grep -q "fluxgrain" <<<"$hung_stacks"; then
  echo "note: OBS hung while shutting down and was killed (no frame of the module on any thread)"
  status=0
fi
# OBS 29 itself now and then crashes in Qt while closing its window on a loaded machine, with no
# filter at all. Such a crash is let pass, said, when it came after the recording and the scene
# data were done with and no thread's stack holds a frame of the module; any other is a failure.
if [ "$status" -ne 0 ]; then
  core=$(ls "$work"/core* 2> /dev/null | head -n 1 || true)
  stacks=""
  if [ -n "$core" ] && command -v gdb > /dev/null; then
    stacks=$(gdb -batch -ex "thread apply all bt 30" "$(command -v obs)" "$core" 2>&1 \
             | grep -E "^#|^Thread" || true)
  fi
  if [ "$status" -eq 139 ] && [ -n "$stacks" ] && grep -q "All scene data cleared" "$work/obs.log" \
     && head -n 1 <<<"$stacks" | grep -q "libQt5" && ! grep -q "fluxgrain" <<<"$stacks"; then
    echo "note: OBS crashed in Qt after clearing its scene data (no frame of the module on any" \
         "thread): $(head -n 1 <<<"$stacks")"
  else
    tail -n 40 "$work/obs.log" >&2
    echo "OBS exited with $status" >&2
    [ -z "$stacks" ] || echo "$stacks" >&2
    exit 1
  fi
fi

log=$work/obs.log
grep -q "^.*fluxgrain-obs" "$log" || { echo "the module does not appear in OBS's log" >&2; exit 1; }
[ -n "$scene" ] || grep -q "Fluxgrain Gralden' (fluxgrain_gralden)" "$log" || {
  echo "OBS did not create the filter" >&2; grep -i fluxgrain "$log" >&2; exit 1; }
if grep -i "fluxgrain" "$log" | grep -iE "error|fail|warning"; then
  echo "OBS's log has the lines above from the module" >&2
  exit 1
fi
# OBS draws with OpenGL here: the filter runs the GPU walk in OBS's context unless
# FLUXGRAIN_OBS_PATH=cpu asks for the CPU, and only a CPU path is logged (with why the GPU path
# was not taken).
if [ "${FLUXGRAIN_OBS_PATH:-}" != cpu ] && grep "fluxgrain-obs.*runs on the CPU" "$log"; then
  echo "the filter did not take the GPU path" >&2
  exit 1
fi

rec=$(ls "$work"/rec/*.mkv)
if [ -n "$scene" ]; then
  echo "OBS Studio recorded $rec"
  exit 0
fi
# Each recorded frame against the clip's one picture: the share of pixels whose colour differs.
ffmpeg -v error -i "$work/clip.mkv" -frames:v 1 -f rawvideo -pix_fmt rgb24 "$work/clip.rgb"
ffmpeg -v error -i "$rec" -f rawvideo -pix_fmt rgb24 "$work/rec.rgb"
python3 - "$work/clip.rgb" "$work/rec.rgb" <<'EOF'
import sys
clip = open(sys.argv[1], 'rb').read()
rec = open(sys.argv[2], 'rb').read()
size = len(clip)
frames = len(rec) // size
assert frames >= 60, f"{frames} frames recorded, expected about 90"
shares = []
for f in range(frames):
    frame = rec[f * size:(f + 1) * size]
    differing = sum(1 for p in range(0, size, 3) if frame[p:p + 3] != clip[p:p + 3])
    shares.append(differing / (size // 3))
low = min(shares)
print(f"{frames} frames recorded; pixels differing from the clip: {low:.0%} to {max(shares):.0%}")
assert low > 0.5, "a recorded frame is mostly the clip: the effect did not show"
EOF
echo "OBS Studio loaded fluxgrain-obs from $modules and recorded Fluxgrain Gralden on a media source"
