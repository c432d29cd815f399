#!/usr/bin/env bash
# One short run of the benchmarks: figures are printed, never checked.
build/bench/fluxgrain_benchmarks --benchmark_min_time=0.01 --benchmark_counters_tabular=true
