#!/usr/bin/env bash
# The 64-bit ARM build: its unit and plug-in suites under qemu-aarch64, and the frames of all eight
# plug-ins in both depths byte-equal to the x86-64 build's.
.ci/cross-build.sh cmake/linux-aarch64.cmake build-arm64
ctest --test-dir build-arm64 --output-on-failure -j"$(nproc)"
tests/crossbuild/compare_builds.py --exact build build-arm64 build-arm64/compare
