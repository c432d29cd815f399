# Sourced by the melt tests. melt_raw OUT REAL_TIME PROFILE ARGS...: melt renders ARGS to raw RGBA
# frames in OUT with real_time=REAL_TIME (0: every frame in the consumer's thread, none dropped;
# -N: N threads), its messages in OUT.log; melt answers 0 even when a filter is missing, so the
# caller checks that log. Beside busy programs melt now and then hangs or ends at once without a
# frame or a message, filter or none (it does so with no filter at all): such a run, and only such
# a run, is tried again, up to five times. Answers melt's exit status (124: it hung every time).
melt_raw() {
  local out=$1 rt=$2 profile=$3 attempt rc; shift 3
  for attempt in 1 2 3 4 5; do
    timeout 60 melt -quiet -profile "$profile" "$@" -consumer "avformat:$out" real_time="$rt" an=1 \
      f=rawvideo vcodec=rawvideo pix_fmt=rgba >"$out.log" 2>&1
    rc=$?
    if [ $rc -ne 124 ] && { [ -s "$out" ] || [ -s "$out.log" ]; }; then return $rc; fi
    echo "melt $attempt: $([ $rc -eq 124 ] && echo "hung" || echo "no frames and no message")" >&2
  done
  return $rc
}
