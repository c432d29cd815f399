#!/usr/bin/env bash
# The 32-bit x86 build: its suite, and its frames against the 64-bit build's.
.ci/cross-build.sh cmake/linux-i686.cmake build-32
ctest --test-dir build-32 --output-on-failure -j"$(nproc)"
tests/crossbuild/compare_builds.py build build-32 build-32/compare
