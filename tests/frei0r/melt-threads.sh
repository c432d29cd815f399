#!/bin/bash
# The eight frei0r filters under MLT's parallel rendering, as an editor's export runs them: melt
# with real_time=-1 (one thread), -2 and -4 (one filter instance per thread, frames out of order).
# For each effect:
# - a clip with the filter: every render byte-equal to the FreeFrame plug-in's FF_PROCESSFRAMECOPY
#   frames from the reference host (fluxgrain-drive) for the same input and parameters;
# - a render of part of a timeline (the clip's frames 40-55, so the filter's first time is 1.6 s):
#   the same frames at every thread count, with the animation of that time: as its trails build
#   up, its last frame comes close to frame 55 of the FreeFrame plug-in's run from the start, and
#   stays far from frame 15 (the frame of a render whose animation started at frame 0);
# - a seek (frames 0-19, then 40-55 of the same clip and filter): the same frames at every thread
#   count, the first 20 the from-start frames, the last 16 those of the later start;
# and once, several streams at once (two tracks, at two sizes and at one; a clip after a one-frame
# clip, each with its own filter): the same frames at every thread count; and a clip of large
# frames (1920x1080 Fennix, whose instances take about a second each to make, one thread at a
# time): the same frames at real_time -1, -4 and -8.
# Exits 77 (skipped) with the reason when melt, ffmpeg or python3 is missing.
# usage: melt-threads.sh FILTER_DIR PLUGIN_DIR REFERENCE_HOST WORK_DIR
set -uo pipefail
[ $# -eq 4 ] || { echo "usage: $0 FILTER_DIR PLUGIN_DIR REFERENCE_HOST WORK_DIR" >&2; exit 2; }
filters=$1 plugins=$2 drive=$3 work=$4
for tool in melt ffmpeg python3; do
  command -v $tool >/dev/null ||
    { echo "SKIP: $tool is not installed (scripts/install-deps.sh --with-frei0r-hosts)"; exit 77; }
done

W=160 H=120 FRAMES=40 LATER=40 LATER_FRAMES=16
. "$(dirname "$0")/../../scripts/effectTable.sh"
effects=$(paste -d: <(effect_column source) <(effect_column name))
# Away from every default, with a brisk animation and short trails, so that ten frames after a
# late start the trails of the frames before it have faded.
values=(0.45 0.35 0.45 0.5 0.55 0.6 0.9 0.45)
threads="-1 -2 -4"

mkdir -p "$work" || exit 1
# MLT reads a relative path in a timeline file from the file's folder.
work=$(cd "$work" && pwd)
rm -f "$work"/*.raw "$work"/*.log "$work"/*.mlt
export FREI0R_PATH=$filters
python3 -c "
import random, sys
random.seed(29)
sys.stdout.buffer.write(bytes(random.getrandbits(8) for _ in range($W * $H * 4)))" >"$work/in.raw"
# MLT drops the last frame of a file clip, so the clip is longer than the renders.
for _ in $(seq $((LATER + LATER_FRAMES + 4))); do cat "$work/in.raw"; done >"$work/clip.raw"
ffmpeg -nostdin -v error -f rawvideo -pix_fmt rgba -s ${W}x$H -r 25 -i "$work/clip.raw" \
  -c:v rawvideo -pix_fmt rgba -y "$work/clip.nut" || { echo "ffmpeg could not make the clip" >&2; exit 1; }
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

source "$(dirname "$0")/melt-raw.sh"
profile=$work/profile
# render OUT RT ARGS...: melt_raw with the profile $profile; fails, with melt's messages, when melt
# fails or says anything (a filter it could not load).
render() {
  local out=$1 rt=$2 rc; shift 2
  melt_raw "$out" "$rt" "$profile" "$@"
  rc=$?
  if [ $rc -ne 0 ] || [ -s "$out.log" ]; then
    echo "melt failed (exit status $rc) for $out:" >&2; cat "$out.log" >&2; return 1
  fi
}

# A timeline of the clip with the filter on it: its frames IN-OUT, and then those of each
# further IN:OUT pair, at the filter's own times (the clip's frame positions).
timeline() {
  local file=$1 filter=$2 entry; shift 2
  {
    echo '<?xml version="1.0"?>'
    echo '<mlt>'
    echo "  <producer id=\"clip\"><property name=\"resource\">$work/clip.nut</property>"
    echo "    <filter><property name=\"mlt_service\">frei0r.$filter</property>"
    for ((i = 0; i < count; i++)); do echo "      <property name=\"$i\">${values[i]}</property>"; done
    echo '    </filter>'
    echo '  </producer>'
    echo '  <playlist id="main">'
    for entry in "$@"; do
      echo "    <entry producer=\"clip\" in=\"${entry%:*}\" out=\"${entry#*:}\"/>"
    done
    echo '  </playlist>'
    echo '</mlt>'
  } >"$file"
}

# frames FILE FIRST COUNT: COUNT frames of FILE from frame FIRST on
frames() { tail -c +$(($2 * W * H * 4 + 1)) "$1" | head -c $(($3 * W * H * 4)); }
same() { cmp -s <(frames "$1" "$2" "$5") <(frames "$3" "$4" "$5"); }

failures=0
fail() { echo "$effect: $*" >&2; failures=$((failures + 1)); }
for pair in $effects; do
  effect=${pair%%:*} plugin=${pair#*:}
  count=7
  case $effect in gralden|lumbra|solvane) count=8 ;; esac
  changes=() indexed=()
  for ((i = 0; i < count; i++)); do
    changes+=("0:$i=${values[i]}")
    indexed+=("$i=${values[i]}")
  done
  ref=$work/$effect-ref.raw
  "$drive" --copy "$plugins/$plugin.so" ${W}x$H $((LATER + LATER_FRAMES)) "$work/in.raw" "$ref" "${changes[@]}" \
    >"$work/$effect-ref.log" 2>&1 || { cat "$work/$effect-ref.log" >&2; exit 1; }
  last=$((LATER + LATER_FRAMES - 1))
  timeline "$work/$effect-later.mlt" "fluxgrain_$effect" "$LATER:$last"
  timeline "$work/$effect-seek.mlt" "fluxgrain_$effect" "0:19" "$LATER:$last"
  ok=1
  for rt in $threads; do
    clip=$work/$effect$rt.raw later=$work/$effect-later$rt.raw seek=$work/$effect-seek$rt.raw
    render "$clip" $rt "$work/clip.nut" in=0 out=$((FRAMES - 1)) \
      -filter "frei0r.fluxgrain_$effect" "${indexed[@]}" || { fail "clip, real_time=$rt"; ok=0; continue; }
    same "$clip" 0 "$ref" 0 $FRAMES && [ "$(stat -c %s "$clip")" = $((FRAMES * W * H * 4)) ] ||
      { fail "real_time=$rt: the $FRAMES frames differ from the FreeFrame plug-in's"; ok=0; }
    render "$later" $rt "$work/$effect-later.mlt" || { fail "later start, real_time=$rt"; ok=0; continue; }
    render "$seek" $rt "$work/$effect-seek.mlt" || { fail "seek, real_time=$rt"; ok=0; continue; }
    if [ "$rt" != -1 ]; then
      cmp -s "$later" "$work/$effect-later-1.raw" ||
        { fail "real_time=$rt: the later start differs from one thread's"; ok=0; }
      cmp -s "$seek" "$work/$effect-seek-1.raw" ||
        { fail "real_time=$rt: the seek differs from one thread's"; ok=0; }
    fi
    same "$seek" 0 "$ref" 0 20 || { fail "real_time=$rt: the 20 frames before the seek differ"; ok=0; }
    same "$seek" 20 "$later" 0 $LATER_FRAMES ||
      { fail "real_time=$rt: the frames after the seek are not those of the later start"; ok=0; }
  done
  # The later start's last frame against the from-start frame of its time and against the frame
  # as far from the start, whose animation started at frame 0: mean absolute byte difference.
  if [ $ok -eq 1 ] && [ "$effect" != orvial ]; then
    read -r near far < <(python3 - "$work/$effect-later-1.raw" "$ref" $W $H $LATER_FRAMES <<'PY'
import sys
later, ref = open(sys.argv[1], 'rb').read(), open(sys.argv[2], 'rb').read()
n = int(sys.argv[3]) * int(sys.argv[4]) * 4
count = int(sys.argv[5])
frame = lambda data, k: data[k * n:(k + 1) * n]
diff = lambda a, b: sum(abs(x - y) for x, y in zip(a, b)) / n
mine = frame(later, count - 1)
print(f"{diff(mine, frame(ref, len(ref) // n - 1)):.2f} {diff(mine, frame(ref, count - 1)):.2f}")
PY
)
    echo "$effect: later start's frame $last against the from-start one: $near;" \
         "against frame $((LATER_FRAMES - 1)): $far"
    python3 -c "import sys; sys.exit(0 if $near * 3 < $far else 1)" ||
      { fail "the later start's animation is not that of its time ($near vs $far)"; ok=0; }
  fi
  [ $ok -eq 1 ] && echo "$effect: real_time $threads byte-equal to the FreeFrame plug-in; later start and seek the same at every thread count"
done

# Two clips one after the other, each with its own filter: the first one frame long (frame 40 of
# the clip, so its filter's time, 1.6 s, is far from the second's), which a thread of a parallel
# render may never run; the second, frames 0-29 at the parameters of the runs above, must be the
# FreeFrame plug-in's frames from the start.
sequence() {
  local file=$1 first=$2 i
  {
    echo '<?xml version="1.0"?>'
    echo '<mlt>'
    echo "  <producer id=\"a\"><property name=\"resource\">$work/clip.nut</property>"
    echo "    <filter><property name=\"mlt_service\">frei0r.fluxgrain_$first</property>"
    echo '      <property name="0">0.3</property><property name="6">0.9</property></filter>'
    echo '  </producer>'
    echo "  <producer id=\"b\"><property name=\"resource\">$work/clip.nut</property>"
    echo '    <filter><property name="mlt_service">frei0r.fluxgrain_gralden</property>'
    for ((i = 0; i < 8; i++)); do echo "      <property name=\"$i\">${values[i]}</property>"; done
    echo '    </filter>'
    echo '  </producer>'
    echo "  <playlist id=\"main\"><entry producer=\"a\" in=\"$LATER\" out=\"$LATER\"/>"
    echo '    <entry producer="b" in="0" out="29"/></playlist>'
    echo '</mlt>'
  } >"$file"
}
sequence "$work/after-gralden.mlt" gralden
sequence "$work/after-fennix.mlt" fennix
# Several streams at once, each case: name, then melt's arguments. Every render the same at every
# thread count; the clips after a one-frame clip also the FreeFrame plug-in's frames.
tracks=("$work/clip.nut" in=0 out=$((FRAMES - 1)) -filter frei0r.fluxgrain_gralden 0=0.3
        -track "$work/clip.nut" in=0 out=$((FRAMES - 1)) -filter frei0r.fluxgrain_gralden 0=0.6 6=0.2)
cases=(
  "two tracks, one Gralden each, at two sizes (the upper one composited at half size)"
  "two tracks, one Gralden each, at one size (the upper one blended over the whole frame)"
  "a Gralden clip after a one-frame Gralden clip"
  "a Gralden clip after a one-frame Fennix clip"
)
# Sets args to case C's melt arguments.
args_of() {
  case $1 in
    0) args=("${tracks[@]}" -transition composite a_track=0 b_track=1 geometry=0/0:50%x50%) ;;
    1) args=("${tracks[@]}" -transition composite a_track=0 b_track=1 geometry=0/0:100%x100%:50) ;;
    2) args=("$work/after-gralden.mlt") ;;
    3) args=("$work/after-fennix.mlt") ;;
  esac
}
effect=streams
for c in "${!cases[@]}"; do
  args_of $c
  ok=1
  for rt in $threads; do
    out=$work/streams$c$rt.raw
    render "$out" $rt "${args[@]}" || { fail "${cases[c]}, real_time=$rt"; ok=0; continue; }
    [ "$rt" = -1 ] || cmp -s "$out" "$work/streams$c-1.raw" ||
      { fail "${cases[c]}: real_time=$rt differs from one thread's"; ok=0; }
    if [ $c -ge 2 ]; then
      same "$out" 1 "$work/gralden-ref.raw" 0 30 && [ "$(stat -c %s "$out")" = $((31 * W * H * 4)) ] ||
        { fail "${cases[c]}: real_time=$rt: the second clip is not the FreeFrame plug-in's frames"; ok=0; }
    fi
  done
  [ $ok -eq 1 ] && echo "${cases[c]}: the same at real_time $threads"
done

# Large frames: the threads' first frames wait for the instances other threads are still making.
effect=large
ffmpeg -nostdin -v error -f lavfi -i testsrc2=s=1920x1080:r=25 -frames:v 14 -pix_fmt rgba -c:v ffv1 \
  -y "$work/large.mkv" || { echo "ffmpeg could not make the large clip" >&2; exit 1; }
sed -e 's/^description=.*/description=1920x1080 25 fps/' -e 's/^width=.*/width=1920/' \
  -e 's/^height=.*/height=1080/' -e 's/^display_aspect_num=.*/display_aspect_num=16/' \
  -e 's/^display_aspect_den=.*/display_aspect_den=9/' "$work/profile" >"$work/large-profile"
profile=$work/large-profile
ok=1
for rt in -1 -4 -8; do
  out=$work/large$rt.raw
  render "$out" $rt "$work/large.mkv" in=0 out=11 -filter frei0r.fluxgrain_fennix ||
    { fail "a 1920x1080 Fennix clip, real_time=$rt"; ok=0; continue; }
  if [ "$rt" = -1 ]; then
    [ "$(stat -c %s "$out")" = $((12 * 1920 * 1080 * 4)) ] ||
      { fail "a 1920x1080 Fennix clip: not 12 frames"; ok=0; }
  else
    cmp -s "$out" "$work/large-1.raw" ||
      { fail "a 1920x1080 Fennix clip: real_time=$rt differs from one thread's"; ok=0; }
  fi
done
[ $ok -eq 1 ] && echo "a 1920x1080 Fennix clip: the same at real_time -1 -4 -8" &&
  rm -f "$work"/large*.raw
[ $failures -eq 0 ] || { echo "$failures failures" >&2; exit 1; }
echo "all eight effects: melt's parallel renders equal one thread's and the FreeFrame plug-in's"
