# Sourced by the page's tests: serve_page DIR serves the folder on 127.0.0.1 at a free port
# (PAGE_URL), stopped when the sourcing script exits; page_dom URL prints the page after its
# scripts ran in headless Chromium (SwiftShader's WebGL2).
serve_page() {
  local port
  port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  python3 -m http.server "$port" --bind 127.0.0.1 -d "$1" >/dev/null 2>&1 &
  SERVER_PID=$!
  trap 'kill $SERVER_PID 2>/dev/null' EXIT
  PAGE_URL="http://127.0.0.1:$port"
  for _ in $(seq 50); do
    python3 -c "import urllib.request as u; u.urlopen('$PAGE_URL/index.html')" 2>/dev/null && return 0
    sleep 0.1
  done
  echo "the page server on port $port did not start" >&2
  return 1
}

CHROMIUM_FLAGS=(--headless=new --no-sandbox --use-angle=swiftshader --enable-unsafe-swiftshader
                --disable-gpu-sandbox --no-first-run --user-data-dir="$(mktemp -d)")

page_dom() {
  chromium "${CHROMIUM_FLAGS[@]}" --virtual-time-budget=120000 --dump-dom "$1" 2>/dev/null
}

# The text of the element with id $2 in the page dump $1.
element_text() {
  sed -n "s/.*id=\"$2\"[^>]*>\([^<]*\)<.*/\1/p" <<<"$1" | head -n 1
}
