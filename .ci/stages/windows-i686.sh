#!/usr/bin/env bash
# The 32-bit Windows DLLs: cross-built, inspected and run under Wine against the Linux build.
.ci/cross-build.sh cmake/mingw-i686.cmake build-win
rc=0
tests/windows/wine-check.sh build-win build build-win/wine-check || rc=$?
# 77: Wine could not be installed; the DLLs were still inspected (the script said so).
[ $rc -eq 0 ] || [ $rc -eq 77 ] || exit $rc
