#!/usr/bin/env bash
# One run of the benchmarks at 640x480 and 1920x1080, and of the busy host's frame loop from a
# new instance at 640x480: figures are printed, never checked. The 3840x2160 rows (minutes of
# frames and table builds) are left to scripts/run-benchmarks.sh.
set -e
build/bench/fluxgrain_benchmarks --benchmark_min_time=0.01 --benchmark_counters_tabular=true \
  --benchmark_filter=-3840x2160
build/bench/fluxgrain_busy_host --size 640x480 --frames 61
