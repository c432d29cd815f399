#!/usr/bin/env bash
# Builds a libFuzzer target (clang-14, ASan + UBSan) in build-fuzz/ and fuzzes it for a time budget:
#   scripts/run-fuzz.sh [TARGET] [seconds] [more libFuzzer options]   (default: hostCalls, 60 seconds)
# TARGET is one of
#   hostCalls  sequences of host calls against every plug-in (tests/fuzz/hostCalls_fuzz.cpp)
#   passes     every pass kernel of this CPU against the reference pass (tests/fuzz/passCase.h)
#   readers    the fluxgrain tool's PNG and raw-frame readers (tests/fuzz/readers_fuzz.cpp)
#   frei0r     the frei0r face and its stream on one thread against the door (tests/fuzz/frei0r_fuzz.cpp)
#   streamTimeline  frame times through the frei0r timeline against its rules
#   obs        the OBS face's core against FF_PROCESSFRAMECOPY (tests/fuzz/obs_fuzz.cpp)
#   gpuWalk    the GPU walk against the CPU frame on EGL (exits 0 with a line where there is no GL)
#   ffgl       FFGL calls into the FFGL face on EGL against FreeFrame and the host's GL state
# It starts from the committed seeds (tests/fuzz/corpus/TARGET; for passes also the kernel tests'
# cases in tests/fuzz/seeds/passes) in a working corpus (build-fuzz/corpus-TARGET) that grows from
# run to run. A crash, leak, sanitizer report or broken promise ends the run with a non-zero exit
# and leaves the input that caused it in build-fuzz/ (replay: give that file to the target
# instead of a corpus). The last line sums the run up: executions, executions a second, coverage
# (cov: edges, ft: features) and the corpus size.
# A long run on both cores: scripts/run-fuzz.sh passes 3600 -fork=2 (the summary then reads the
# fork mode's last status line)
set -euo pipefail
cd "$(dirname "$0")/.."
target=hostCalls
if [[ $# -gt 0 && ! $1 =~ ^[0-9]+$ ]]; then
  target=$1
  shift
fi
seconds=${1:-60}
shift || true
# hostCalls inputs stop at 1 KiB: that holds about as many calls as a session makes (256 at the
# most), and libFuzzer would otherwise let them grow to 4 KiB, each execution then costing
# several times more for no further reach.
limits=()
case $target in
  hostCalls) binary=fluxgrain_fuzz; limits=(-max_len=1024) ;;
  passes) binary=fluxgrain_passes_fuzz ;;
  readers) binary=fluxgrain_readers_fuzz ;;
  frei0r) binary=fluxgrain_frei0r_fuzz; limits=(-max_len=1024) ;;
  streamTimeline) binary=fluxgrain_streamTimeline_fuzz ;;
  obs) binary=fluxgrain_obs_fuzz; limits=(-max_len=512) ;;
  gpuWalk) binary=fluxgrain_gpuWalk_fuzz; limits=(-max_len=128) ;;
  ffgl) binary=fluxgrain_ffgl_fuzz; limits=(-max_len=512) ;;
  *) echo "run-fuzz.sh: unknown target '$target': expected hostCalls, passes, readers, frei0r," \
       "streamTimeline, obs, gpuWalk or ffgl" >&2; exit 2 ;;
esac
cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DFLUXGRAIN_FUZZ=ON -DFLUXGRAIN_BENCHMARKS=OFF > /dev/null
cmake --build build-fuzz -j"$(nproc)" --target "$binary"
corpus=build-fuzz/corpus-$target
mkdir -p "$corpus"
seeds=(tests/fuzz/corpus/"$target")
[[ $target == passes ]] && seeds+=(tests/fuzz/seeds/passes)
log=build-fuzz/fuzz-$target.log
# KMP_BLOCKTIME=0: OpenMP workers sleep between table builds instead of spinning on the cores.
status=0
KMP_BLOCKTIME=0 build-fuzz/tests/fuzz/"$binary" "$corpus" "${seeds[@]}" -max_total_time="$seconds" \
  -timeout=30 -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix=build-fuzz/"$target"- \
  "${limits[@]}" "$@" \
  2>&1 | tee "$log" || status=$?
# -fork=N prints its own status lines ("#RUNS: cov: ... time: SECONDSs ..."), each with the
# executions of all jobs and the time they took (its exec/s is the last job's); the jobs' own lines
# and final statistics, which a job that finds something prints, count that job alone.
status_line=$(grep -E '^#[0-9]+: cov: ' "$log" | tail -1 || true)
if [[ -n $status_line ]]; then
  coverage=$(grep -oE 'cov: [0-9]+ ft: [0-9]+' <<<"$status_line")
  runs=$(grep -oE '^#[0-9]+' <<<"$status_line" | tr -d '#')
  took=$(grep -oE ' time: [0-9]+' <<<"$status_line" | grep -oE '[0-9]+$' || true)
  rate=
  [[ ${took:-0} -gt 0 ]] && rate=$((runs / took)) && seconds=$took
else
  coverage=$(grep -oE 'cov: [0-9]+ ft: [0-9]+' "$log" | tail -1 || true)
  runs=$(grep -oE 'number_of_executed_units: *[0-9]+' "$log" | grep -oE '[0-9]+$' || true)
  rate=$(grep -oE 'average_exec_per_sec: *[0-9]+' "$log" | grep -oE '[0-9]+$' || true)
fi
runs=${runs:-?}
rate=${rate:-?}
echo "fuzz $target: $runs executions in $seconds s, $rate a second, ${coverage:-no coverage line}," \
  "corpus $(ls "$corpus" | wc -l) inputs"
exit "$status"
