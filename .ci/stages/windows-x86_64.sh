#!/usr/bin/env bash
# The 64-bit Windows DLLs: cross-built, inspected and run under 64-bit Wine against the Linux build.
.ci/cross-build.sh cmake/mingw-x86_64.cmake build-win64
rc=0
tests/windows/wine-check.sh build-win64 build build-win64/wine-check || rc=$?
# 77: Wine could not be installed; the DLLs were still inspected (the script said so).
[ $rc -eq 0 ] || [ $rc -eq 77 ] || exit $rc
