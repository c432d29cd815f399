#!/usr/bin/env python3
"""The web page's time per frame (the overlay's figure: the effect alone, on the GPU walk with
the upload and the read-back) for each walk at 1280x720 and 1920x1080, on the test pattern in
headless Chromium (WebGL2 on SwiftShader), after a few seconds of running; for docs/speed.md.

    scripts/web-timing.py [PAGE_DIR] [EFFECT...]   (default: build/web, pellum and gralden)
"""
import os
import re
import subprocess
import sys
import time

from page_driver import behaviour, root

page = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "build/web")
effects = sys.argv[2:] or ["pellum", "gralden"]
server = subprocess.Popen([sys.executable, "-m", "http.server", "8498", "--bind", "127.0.0.1", "-d", page],
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
time.sleep(0.5)
try:
    for effect in effects:
        for size in ("1280x720", "1920x1080"):
            for walk in ("cpu", "gpu"):
                browser = behaviour.Browser([])
                try:
                    browser.open(f"http://127.0.0.1:8498/index.html?effect={effect}&size={size}&walk={walk}")
                    browser.wait_for(f"document.getElementById('walk')?.textContent === '{walk}'", "the page starts")
                    time.sleep(8)
                    overlay = browser.evaluate("document.getElementById('overlay').textContent")
                finally:
                    browser.close()
                ms = re.search(r"([0-9.]+) ms per frame · ([0-9.]+) fps", overlay)
                print(f"{effect} {size} {walk}: {ms.group(1)} ms per frame, {ms.group(2)} fps shown")
finally:
    server.kill()
