#!/bin/bash
# Runs the eight frei0r filters in a real frei0r host (FFmpeg, GStreamer or MLT's melt) and checks
# every frame byte for byte against the FreeFrame plug-in's FF_PROCESSFRAMECOPY frames from the
# reference host (fluxgrain-drive) for the same input and parameters. Exits 77 (skipped) with the
# reason when the host is missing; scripts/install-deps.sh --with-frei0r-hosts installs them.
# usage: frei0r-hosts.sh ffmpeg|gstreamer|melt FILTER_DIR PLUGIN_DIR REFERENCE_HOST WORK_DIR
#   FILTER_DIR  the filters (CTest passes the lib/frei0r-1 of a `cmake --install` prefix)
#   PLUGIN_DIR  the FreeFrame plug-ins the reference host runs
set -uo pipefail
[ $# -eq 5 ] || { echo "usage: $0 ffmpeg|gstreamer|melt FILTER_DIR PLUGIN_DIR REFERENCE_HOST WORK_DIR" >&2; exit 2; }
host=$1 filters=$2 plugins=$3 drive=$4 work=$5
skip() { echo "SKIP: $*"; exit 77; }
missing() { skip "$1 is not installed (scripts/install-deps.sh --with-frei0r-hosts installs it)"; }

# Small frames keep the run short; frei0r wants sides that are multiples of 8.
W=64 H=48 FRAMES=10
# effect word, FreeFrame plug-in; parameters away from every default, so that a value lost on
# the way shows in the frames. The eight-parameter plug-ins take all of them, the others seven.
. "$(dirname "$0")/../../scripts/effectTable.sh"
effects=$(paste -d: <(effect_column source) <(effect_column name))
values=(0.3 0.35 0.45 0.5 0.55 0.6 0.9 0.45)
names=(blend scale-xy1 scale-xy2 scale-xy3 scale-xy4 dist-mul step-val ang-mul)

case "$host" in
  ffmpeg)
    command -v ffmpeg >/dev/null || missing "ffmpeg"
    grep -qw frei0r <<<"$(ffmpeg -hide_banner -filters 2>/dev/null)" ||
      missing "an FFmpeg with the frei0r filter" ;;
  gstreamer)
    command -v gst-launch-1.0 >/dev/null || missing "gst-launch-1.0 (gstreamer1.0-tools)"
    export GST_REGISTRY=$work/gst-registry.bin
    gst-inspect-1.0 rawvideoparse >/dev/null 2>&1 || missing "rawvideoparse (gstreamer1.0-plugins-base)"
    gst-inspect-1.0 frei0r >/dev/null 2>&1 || missing "GStreamer's frei0r plug-in (gstreamer1.0-plugins-bad)" ;;
  melt)
    command -v melt >/dev/null || missing "melt"
    command -v ffmpeg >/dev/null || missing "ffmpeg (it makes melt's input clips)" ;;
  *) echo "unknown host $host" >&2; exit 2 ;;
esac
command -v python3 >/dev/null || missing "python3"

mkdir -p "$work" || exit 1
rm -f "$work"/*.raw "$work"/*.nut "$work"/*.mkv "$work"/*.log
export FREI0R_PATH=$filters
# One busy input picture, fed every frame (as the reference host feeds it).
python3 -c "
import random, sys
random.seed(13)
sys.stdout.buffer.write(bytes(random.getrandbits(8) for _ in range($W * $H * 4)))" >"$work/in.raw"
frames_of() { for _ in $(seq "$1"); do cat "$work/in.raw"; done; }
if [ "$host" = melt ]; then
  # MLT drops the last frame of a file clip, so the clip is longer than the render; rawvideo
  # keeps RGBA as it is, and FFV1 in yuv420p makes MLT convert before and after the filter.
  frames_of $((FRAMES + 4)) >"$work/clip.raw"
  for clip in "clip.nut -c:v rawvideo -pix_fmt rgba" "clip-yuv.mkv -c:v ffv1 -pix_fmt yuv420p"; do
    set -- $clip
    ffmpeg -nostdin -v error -f rawvideo -pix_fmt rgba -s ${W}x$H -r 25 -i "$work/clip.raw" \
      "${@:2}" -y "$work/$1" || { echo "ffmpeg could not make $1" >&2; exit 1; }
  done
  cat >"$work/profile" <<PROFILE
description=${W}x$H 25 fps
frame_rate_num=25
frame_rate_den=1
width=$W
height=$H
progressive=1
sample_aspect_num=1
sample_aspect_den=1
display_aspect_num=4
display_aspect_den=3
colorspace=709
PROFILE
  listed=$(melt -query filters 2>/dev/null)
else
  frames_of "$FRAMES" >"$work/frames.raw"
fi

source "$(dirname "$0")/melt-raw.sh"

failures=0
for pair in $effects; do
  effect=${pair%%:*} plugin=${pair#*:}
  count=7
  case $effect in gralden|lumbra|solvane) count=8 ;; esac
  changes=() params=() props=() indexed=()
  for ((i = 0; i < count; i++)); do
    changes+=("0:$i=${values[i]}")
    params+=("${values[i]}")
    props+=("${names[i]}=${values[i]}")
    indexed+=("$i=${values[i]}")
  done
  ref=$work/$effect-ref.raw out=$work/$effect-$host.raw
  "$drive" --copy "$plugins/$plugin.so" ${W}x$H $FRAMES "$work/in.raw" "$ref" "${changes[@]}" \
    >"$work/$effect-ref.log" 2>&1 || { cat "$work/$effect-ref.log" >&2; exit 1; }
  case "$host" in
    ffmpeg)
      filter_params=$(IFS='|'; echo "${params[*]}")
      ffmpeg -nostdin -v error -f rawvideo -pix_fmt rgba -s ${W}x$H -r 25 -i "$work/frames.raw" \
        -vf "frei0r=filter_name=fluxgrain_$effect:filter_params=$filter_params" \
        -f rawvideo -pix_fmt rgba -y "$out" 2>"$out.log" ;;
    gstreamer)
      gst-launch-1.0 -q filesrc location="$work/frames.raw" \
        ! rawvideoparse width=$W height=$H format=rgba framerate=25/1 \
        ! "frei0r-filter-fluxgrain-$effect" "${props[@]}" \
        ! filesink location="$out" >"$out.log" 2>&1 ;;
    melt)
      grep -qx "  - frei0r.fluxgrain_$effect" <<<"$listed" ||
        { echo "$effect: melt does not list frei0r.fluxgrain_$effect" >&2; failures=$((failures + 1)); continue; }
      melt_raw "$out" 0 "$work/profile" "$work/clip.nut" in=0 out=$((FRAMES - 1)) \
        -filter "frei0r.fluxgrain_$effect" "${indexed[@]}" ;;
  esac
  rc=$?
  if [ $rc -ne 0 ] || [ -s "$out.log" ]; then
    echo "$effect: $host failed (exit status $rc):" >&2; cat "$out.log" >&2
    failures=$((failures + 1)); continue
  fi
  if ! cmp -s "$ref" "$out"; then
    echo "$effect: $host's $FRAMES frames differ from the FreeFrame plug-in's" \
         "($(stat -c %s "$out") bytes, expected $(stat -c %s "$ref"))" >&2
    failures=$((failures + 1)); continue
  fi
  if [ "$host" = melt ]; then
    # A YUV clip, converted by MLT to RGBA for the filter and back: it must run, and change the
    # picture (melt runs on without a filter it cannot load).
    melt_raw "$work/$effect-yuv.raw" 0 "$work/profile" "$work/clip-yuv.mkv" in=0 out=$((FRAMES - 1)) \
      -filter "frei0r.fluxgrain_$effect" "${indexed[@]}"
    rc=$?
    [ -f "$work/plain-yuv.raw" ] ||
      melt_raw "$work/plain-yuv.raw" 0 "$work/profile" "$work/clip-yuv.mkv" in=0 out=$((FRAMES - 1))
    if [ $rc -ne 0 ] || [ -s "$work/$effect-yuv.raw.log" ] ||
       [ "$(stat -c %s "$work/$effect-yuv.raw")" != "$(stat -c %s "$ref")" ] ||
       cmp -s "$work/$effect-yuv.raw" "$work/plain-yuv.raw"; then
      echo "$effect: melt did not run the filter over a YUV clip (exit status $rc):" >&2
      cat "$work/$effect-yuv.raw.log" >&2
      failures=$((failures + 1)); continue
    fi
  fi
  echo "$effect: $FRAMES frames from $host equal the FreeFrame plug-in's"
done
[ $failures -eq 0 ] || { echo "$failures of 8 effects failed in $host" >&2; exit 1; }
echo "all eight effects in $host: frames byte-equal"
