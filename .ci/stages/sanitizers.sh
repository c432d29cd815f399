#!/usr/bin/env bash
# The whole suite under AddressSanitizer + UndefinedBehaviorSanitizer.
cmake -S . -B build-san -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFLUXGRAIN_SANITIZE=ON \
  -DFLUXGRAIN_BENCHMARKS=OFF
cmake --build build-san -j"$(nproc)"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-san --output-on-failure -j"$(nproc)"
