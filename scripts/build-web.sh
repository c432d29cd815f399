#!/usr/bin/env bash
# The web page: installs what is missing (apt-get, as root: Debian's emscripten, chromium for the
# page's tests, nodejs), builds the WebAssembly module into build-web/ and puts the page
# together in build/web/, a folder any static host serves as it is:
#   python3 -m http.server -d build/web      (then open http://localhost:8000/)
set -euo pipefail
cd "$(dirname "$0")/.."
missing=()
for tool in emcc:emscripten chromium:chromium node:nodejs; do
  command -v "${tool%%:*}" >/dev/null || missing+=("${tool#*:}")
done
if [ ${#missing[@]} -gt 0 ]; then
  [ "$(id -u)" -eq 0 ] || { echo "missing ${missing[*]}: run as root to install them" >&2; exit 1; }
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
cmake -S . -B build-web -DCMAKE_TOOLCHAIN_FILE=cmake/emscripten.cmake -DCMAKE_BUILD_TYPE=Release \
  -DFLUXGRAIN_WEB_DIR="$(pwd)/build/web"
cmake --build build-web -j"$(nproc)"
echo "web page: $(pwd)/build/web  (serve it: python3 -m http.server -d build/web)"
