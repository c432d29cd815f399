#!/usr/bin/env bash
# Installs what is missing (apt-get, as root), builds everything into build/ and runs the whole
# test suite there.
#
#   scripts/test.sh [--with-all] [--with-32bit] [--with-host] [--with-robustness] [--with-windows]
#                   [--with-arm] [--with-frei0r-hosts] [--with-packaging] [--with-obs]
#   (options go to scripts/install-deps.sh)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh "$@"
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j"$(nproc)"
ctest --test-dir build --output-on-failure -j"$(nproc)"
