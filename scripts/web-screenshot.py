#!/usr/bin/env python3
"""Takes the README's picture of the web page (docs/images/web-page.png): Gralden on the test
pattern with the overlay, in headless Chromium driven over the DevTools pipe, a few seconds into
the show, in 256 colours to keep the file small.

    scripts/web-screenshot.py [PAGE_DIR]     (default: build/web; needs chromium and ffmpeg)
"""
import base64
import os
import subprocess
import sys
import time

from page_driver import behaviour, root

page = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "build/web")
out = os.path.join(root, "docs/images/web-page.png")
server = subprocess.Popen([sys.executable, "-m", "http.server", "8497", "--bind", "127.0.0.1", "-d", page],
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
browser = behaviour.Browser(["--window-size=1200,760", "--hide-scrollbars"])
try:
    time.sleep(0.5)
    browser.open("http://127.0.0.1:8497/index.html?effect=gralden&walk=cpu&size=640x480&set=Blend=0.5")
    browser.call("Emulation.setDeviceMetricsOverride", width=1200, height=760, deviceScaleFactor=1, mobile=False)
    browser.wait_for("document.getElementById('walk')?.textContent === 'cpu'", "the page starts")
    time.sleep(4)
    shot = base64.b64decode(browser.call("Page.captureScreenshot", format="png")["data"])
finally:
    browser.close()
    server.kill()
subprocess.run(["ffmpeg", "-loglevel", "error", "-f", "png_pipe", "-i", "-", "-vf",
                "split[a][b];[a]palettegen[p];[b][p]paletteuse=dither=none", "-y", out],
               input=shot, check=True)
print(f"{out}: {os.path.getsize(out) // 1024} KiB")
