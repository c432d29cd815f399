#!/usr/bin/env bash
# Every pass kernel of the 64-bit ARM build (the NEON walk) against the reference, under qemu:
# the plain driver of the pass check replays the kernel tests' cases and the fuzzing corpus and
# runs 200 random passes. libFuzzer does not cross-build; this is its stand-in.
cmake -S . -B build-arm64-passes -DCMAKE_TOOLCHAIN_FILE=cmake/linux-aarch64.cmake \
  -DCMAKE_BUILD_TYPE=Release -DFLUXGRAIN_BENCHMARKS=OFF -DFLUXGRAIN_TOOL=OFF
cmake --build build-arm64-passes -j"$(nproc)" --target fluxgrain_pass_driver
qemu-aarch64 -L /usr/aarch64-linux-gnu build-arm64-passes/tests/fuzz/fluxgrain_pass_driver \
  tests/fuzz/seeds/passes tests/fuzz/corpus/passes --random 200
