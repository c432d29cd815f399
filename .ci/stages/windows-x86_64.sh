#!/usr/bin/env bash
# The 64-bit Windows DLLs: cross-built, inspected and run under 64-bit Wine against the Linux build.
if command -v ccache >/dev/null; then
  export CMAKE_CXX_COMPILER_LAUNCHER=ccache CMAKE_C_COMPILER_LAUNCHER=ccache
fi
cmake -S . -B build-win64 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-x86_64.cmake \
  -DCMAKE_BUILD_TYPE=Release -DFLUXGRAIN_BENCHMARKS=OFF
cmake --build build-win64 -j"$(nproc)"
rc=0
tests/windows/wine-check.sh build-win64 build build-win64/wine-check || rc=$?
# 77: Wine could not be installed; the DLLs were still inspected (the script said so).
[ $rc -eq 0 ] || [ $rc -eq 77 ] || exit $rc
