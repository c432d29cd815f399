#!/usr/bin/env bash
# The one-command demo: installs what is missing (apt-get, as root), builds the eight plug-ins,
# their frei0r filters and the fluxgrain tool into build/, and renders the gallery of all eight
# effects from the built-in test pattern into build/gallery/.
#
#   scripts/build.sh [--with-32bit] [--with-host]    (options go to scripts/install-deps.sh)
set -euo pipefail
cd "$(dirname "$0")/.."
# The GL headers (--with-gl) for the FFGL plug-ins.
scripts/install-deps.sh --with-gl "$@"
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j"$(nproc)"

gallery=$(pwd)/build/gallery
build/tools/fluxgrain gallery "$gallery"
echo
echo "plug-ins:  $(pwd)/build/plugins  (FreeFrame 1.0, one .so per effect)"
echo "frei0r:    $(pwd)/build/frei0r  (the same effects for FFmpeg, GStreamer and MLT: fluxgrain_*.so)"
echo "FFGL:      $(pwd)/build/ffgl  (the same effects as FFGL 2 plug-ins, on the GPU: Fluxgrain*.so)"
if [ -e build/obs/bin/fluxgrain-obs.so ]; then
  echo "OBS:       $(pwd)/build/obs/bin/fluxgrain-obs.so  (OBS Studio's filters; data in build/obs/data)"
fi
echo "tool:      $(pwd)/build/tools/fluxgrain  (try: build/tools/fluxgrain --help)"
echo "gallery:   $gallery  (contact-sheet.png, a still and a clip per effect)"
