#!/usr/bin/env bash
# The 32-bit x86 build: its suite, and its frames against the 64-bit build's.
cmake -S . -B build-32 -DCMAKE_TOOLCHAIN_FILE=cmake/linux-i686.cmake -DCMAKE_BUILD_TYPE=Release \
  -DFLUXGRAIN_BENCHMARKS=OFF
cmake --build build-32 -j"$(nproc)"
ctest --test-dir build-32 --output-on-failure -j"$(nproc)"
tests/crossbuild/compare_builds.py build build-32 build-32/compare
