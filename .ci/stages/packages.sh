#!/usr/bin/env bash
# The packages people install: scripts/package.sh builds every Debian package, deken package and
# Windows zip into dist/ (the cross builds hold the plug-ins only: no tests, no benchmarks), and
# each is checked as its users install it (the .deb and a .dek unpacked and run in Pd + Gem, the
# demo patch played, the frei0r filters found by FFmpeg, the zips' contents).
set -euo pipefail
export CMAKE_CXX_COMPILER_LAUNCHER=ccache CMAKE_C_COMPILER_LAUNCHER=ccache
scripts/package.sh
tests/packaging/check-packages.sh dist build-pkg/check build/tests/host/fluxgrain-drive
