#!/usr/bin/env bash
# The 32-bit ARM build (armhf): its unit and plug-in suites under qemu-arm, and the frames of all
# eight plug-ins in both depths byte-equal to the x86-64 build's (its maths library rounds some
# sines differently in the last bit; a differing table cell would be named, and whether it lies
# on a truncation boundary).
.ci/cross-build.sh cmake/linux-armhf.cmake build-armhf
# qemu-arm's default processor has NEON: the NEON walk must be the one chosen.
FLUXGRAIN_EXPECT_NEON=1 ctest --test-dir build-armhf --output-on-failure -j"$(nproc)"
# An ARMv7 processor without NEON: the scalar pass must be chosen (a NEON instruction would stop
# the program), and every kernel test holds.
FLUXGRAIN_EXPECT_NEON=0 qemu-arm -cpu cortex-r5f -L /usr/arm-linux-gnueabihf \
  build-armhf/tests/fluxgrain_unit_tests --gtest_brief=1 --gtest_filter='PassKernels*:*Neon*'
tests/crossbuild/compare_builds.py --exact build build-armhf build-armhf/compare
