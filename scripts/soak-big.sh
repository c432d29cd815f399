#!/usr/bin/env bash
# Full-HD soak: each plug-in for 2000 frames (or FRAMES) at 1920x1080 with its parameters swept
# through and beyond their range, twice: resident memory flat after the first frames, no
# allocation on the way, the same checksums in both runs. Prints a line per plug-in.
# Usage: scripts/soak-big.sh [BUILD_DIR] [FRAMES]   (builds the soak program in BUILD_DIR if needed)
set -euo pipefail
build=${1:-build}
frames=${2:-2000}
cd "$(dirname "$0")/.."
[ -d "$build" ] || cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" --target fluxgrain_soak -j"$(nproc)" >/dev/null
exec "$build/tests/robust/fluxgrain_soak" "$frames" 1920x1080
