#!/usr/bin/env bash
# The real host on arm64: Debian's arm64 Pd + Gem, unpacked into a folder and run under
# qemu-aarch64, load the arm64 build's plug-ins; every frame Gem writes must be byte-equal to the
# reference host's (the arm64 fluxgrain-drive, emulated too) for the same input and parameters.
# A few small frames per session: everything here is emulated.
.ci/cross-build.sh cmake/linux-aarch64.cmake build-arm64 plugins fluxgrain-drive
# The unpacked host is kept between runs (55 MB of packages).
cache=/var/cache/fluxgrain
mkdir -p "$cache" 2>/dev/null && [ -w "$cache" ] || cache=$PWD/build-arm64
scripts/make-arm64-sysroot.sh "$cache/arm64-gem"
work=$PWD/build-arm64/gem-arm64
mkdir -p "$work"
mapfile -t emulator < build-arm64/tests/host/emulator
{ echo '#!/bin/sh'; printf 'exec'; printf ' %q' "${emulator[@]}" "$PWD/build-arm64/tests/host/fluxgrain-drive"
  echo ' "$@"'; } > "$work/reference-drive"
chmod +x "$work/reference-drive"
plugins=$(cd build-arm64/plugins && ls OxaFG*1.so | sed 's/\.so$//')
# gem-smoke.sh exits 77 when the host is missing: here that is a failure.
PATH="$cache/arm64-gem/bin:$PATH" GEM_CHECK_FRAMES=4 \
  tests/gem/gem-smoke.sh build-arm64/plugins "$work/out" "$work/reference-drive" $plugins
