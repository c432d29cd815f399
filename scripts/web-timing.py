#!/usr/bin/env python3
"""The web page's speed for docs/speed.md: for each effect, walk and input at 1280x720 and
1920x1080, the live page in headless Chromium (WebGL2 on SwiftShader) reports the overlay's time
per frame (the effect alone, on the GPU walk with the upload and the read-back) and its frames a
second, read once a second for a few seconds after it has settled (the mean and the lowest).
The inputs: the test pattern, and Chromium's fake camera (640x480, scaled to the frame size).

    scripts/web-timing.py [PAGE_DIR] [EFFECT...]   (default: build/web, pellum and gralden)
"""
import os
import re
import subprocess
import sys
import time

from page_driver import behaviour, root

kSettle, kSamples = 3, 6  # seconds before the first reading, readings a second apart

page = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "build/web")
effects = sys.argv[2:] or ["pellum", "gralden"]
server = subprocess.Popen([sys.executable, "-m", "http.server", "8498", "--bind", "127.0.0.1", "-d", page],
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
time.sleep(0.5)
camera_flags = ["--use-fake-device-for-media-stream", "--use-fake-ui-for-media-stream"]


def readings(effect, size, walk, source):
    """The overlay's (ms per frame, fps) once a second, after the page has settled."""
    browser = behaviour.Browser(camera_flags if source == "camera" else [])
    try:
        browser.open(f"http://127.0.0.1:8498/index.html?effect={effect}&size={size}&walk={walk}")
        browser.wait_for(f"document.getElementById('walk')?.textContent === '{walk}'", "the page starts")
        if source == "camera":
            browser.evaluate("document.querySelector('input[name=source][value=camera]').click()")
            browser.wait_for("document.querySelector('input[name=source]:checked').value === 'camera'",
                             "the camera starts")
        time.sleep(kSettle)
        found = []
        for _ in range(kSamples):
            time.sleep(1)
            overlay = browser.evaluate("document.getElementById('overlay').textContent")
            shown = re.search(r"([0-9.]+) ms per frame · ([0-9.]+) fps", overlay)
            found.append((float(shown.group(1)), float(shown.group(2))))
        return found
    finally:
        browser.close()


try:
    for effect in effects:
        for size in ("1280x720", "1920x1080"):
            for walk in ("cpu", "gpu"):
                for source in ("pattern", "camera"):
                    found = readings(effect, size, walk, source)
                    ms = sum(m for m, _ in found) / len(found)
                    fps = [f for _, f in found]
                    print(f"{effect} {size} {walk} {source}: {ms:.2f} ms per frame, "
                          f"{sum(fps) / len(fps):.1f} fps (lowest {min(fps):.1f})", flush=True)
finally:
    server.kill()
