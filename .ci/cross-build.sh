#!/usr/bin/env bash
# Configures and builds a cross-built tree for the CI stages (ccache when it exists; the tool and
# the benchmarks left out, as they need libraries of the target). Stages that share a tree, the
# arm64 suites, the arm64 real-host test and the arm64 pass check, may run at the same time: a
# lock on the tree lets one build while the other waits, and the second then finds its targets
# built.
#   .ci/cross-build.sh TOOLCHAIN_FILE BUILD_DIR [TARGET...]   (from the repository's root)
set -euo pipefail
toolchain=$1 dir=$2
shift 2
if command -v ccache >/dev/null; then
  export CMAKE_CXX_COMPILER_LAUNCHER=ccache CMAKE_C_COMPILER_LAUNCHER=ccache
  export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}
fi
mkdir -p "$dir"
exec 9>"$dir/.build-lock"
flock 9
cmake -S . -B "$dir" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
  -DFLUXGRAIN_TOOL=OFF -DFLUXGRAIN_BENCHMARKS=OFF
targets=()
[ $# -eq 0 ] || targets=(--target "$@")
cmake --build "$dir" -j"$(nproc)" "${targets[@]}"
