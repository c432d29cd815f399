#!/usr/bin/env bash
# The web page in headless Chromium: built with emscripten into build/web/, served over HTTP, its
# scripted digests for all eight effects at 320x240 and 161x97 with settings changed, on the
# WebAssembly walk and on the WebGL2 walk (SwiftShader), against `fluxgrain render` (about a
# minute).
set -euo pipefail
scripts/build-web.sh
tests/web/page-digests.sh build/web build/tools/fluxgrain cpu gpu
