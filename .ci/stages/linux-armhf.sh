#!/usr/bin/env bash
# The 32-bit ARM build (armhf): its unit and plug-in suites under qemu-arm, and the frames of all
# eight plug-ins in both depths byte-equal to the x86-64 build's (its maths library rounds some
# sines differently in the last bit; a differing table cell would be named, and whether it lies
# on a truncation boundary).
.ci/cross-build.sh cmake/linux-armhf.cmake build-armhf
ctest --test-dir build-armhf --output-on-failure -j"$(nproc)"
tests/crossbuild/compare_builds.py --exact build build-armhf build-armhf/compare
