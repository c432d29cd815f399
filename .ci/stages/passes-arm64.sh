#!/usr/bin/env bash
# Every pass kernel of the 64-bit ARM build (the NEON walk) against the reference, under qemu:
# the plain driver of the pass check replays the kernel tests' cases and the fuzzing corpus and
# runs 200 random passes. libFuzzer does not cross-build; this is its stand-in.
# The arm64 tree of the suites' stage, which the lock lets both share.
.ci/cross-build.sh cmake/linux-aarch64.cmake build-arm64 fluxgrain_pass_driver
qemu-aarch64 -L /usr/aarch64-linux-gnu build-arm64/tests/fuzz/fluxgrain_pass_driver \
  tests/fuzz/seeds/passes tests/fuzz/corpus/passes --random 200
