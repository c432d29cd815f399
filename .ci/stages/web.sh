#!/usr/bin/env bash
# The web page in headless Chromium: built with emscripten into build/web/, served over HTTP, its
# scripted digests for all eight effects at 320x240 and 161x97 with settings changed, on the
# WebAssembly walk and on the WebGL2 walk (SwiftShader), against `fluxgrain render` (about a
# minute); then the live page (below).
set -euo pipefail
scripts/build-web.sh
tests/web/page-digests.sh build/web build/tools/fluxgrain cpu gpu
# The WebAssembly walk under Node, every frame against the native reference pass.
node tests/web/wasm-walk.mjs build-web/web/fluxgrain-node.cjs build/tools/fluxgrain
# The live page over the DevTools protocol: the fake camera, a refused camera, files that are no
# picture or video, bad addresses, a lost WebGL2 context and the keys (about half a minute).
source tests/web/serve.sh
serve_page build/web
tests/web/page-behaviour.py "$PAGE_URL"
