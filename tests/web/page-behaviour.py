#!/usr/bin/env python3
"""The live page in headless Chromium, driven over the DevTools protocol (--remote-debugging-pipe):
Chromium's fake camera playing a clip of our own runs frames and changes them, and so does a
picture file, at its own size; a refused or missing camera, a file that is not a picture or
video, bad addresses and a lost WebGL2 context each show their message while the page runs on;
the keys of `fluxgrain play` change the effect and a parameter and the address keeps them; the
snapshot downloads a PNG of the frame's size and the recording a WebM clip.

    tests/web/page-behaviour.py PAGE_URL     (the page served over HTTP, e.g. by tests/web/serve.sh)
"""
import contextlib
import fcntl
import json
import os
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
CHROMIUM = ["chromium", "--headless=new", "--no-sandbox", "--use-angle=swiftshader",
            "--enable-unsafe-swiftshader", "--no-first-run", "--remote-debugging-pipe"]


class Browser:
    """One Chromium with one page, spoken to as JSON texts ended by NUL bytes on fds 3 and 4."""

    def __init__(self, extra_flags):
        commands_read, self.commands = os.pipe()
        self.answers, answers_write = os.pipe()
        self.profile = tempfile.TemporaryDirectory(ignore_cleanup_errors=True)

        def pipes():  # in the child: the pipes' ends moved out of the way, then onto 3 and 4
            high = [fcntl.fcntl(fd, fcntl.F_DUPFD, 10) for fd in (commands_read, answers_write)]
            os.dup2(high[0], 3)
            os.dup2(high[1], 4)

        self.process = subprocess.Popen(
            CHROMIUM + extra_flags + [f"--user-data-dir={self.profile.name}", "about:blank"],
            close_fds=False, preexec_fn=pipes,
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(commands_read)
        os.close(answers_write)
        self.next_id = 0
        self.buffer = b""
        self.session = None

    def call(self, method, timeout=30, **params):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params}
        if self.session and not method.startswith(("Target.", "Browser.")):
            message["sessionId"] = self.session
        os.write(self.commands, json.dumps(message).encode() + b"\0")
        deadline = time.time() + timeout
        while time.time() < deadline:
            while b"\0" in self.buffer:
                text, self.buffer = self.buffer.split(b"\0", 1)
                answer = json.loads(text)
                if answer.get("id") == self.next_id:
                    if "error" in answer:
                        raise RuntimeError(f"{method}: {answer['error']}")
                    return answer.get("result", {})
            self.buffer += os.read(self.answers, 1 << 16)
        raise TimeoutError(method)

    def open(self, url):
        target = self.call("Target.createTarget", url=url)["targetId"]
        self.session = self.call("Target.attachToTarget", targetId=target, flatten=True)["sessionId"]

    def evaluate(self, expression):
        result = self.call("Runtime.evaluate", expression=expression, returnByValue=True,
                           awaitPromise=True)
        if "exceptionDetails" in result:
            raise RuntimeError(f"{expression}: {result['exceptionDetails']}")
        return result["result"].get("value")

    def wait_for(self, expression, what, seconds=30):
        deadline = time.time() + seconds
        while time.time() < deadline:
            value = self.evaluate(expression)
            if value:
                return value
            time.sleep(0.2)
        raise AssertionError(f"{what}: not within {seconds} s; the page says: {self.messages()}")

    def messages(self):
        return self.evaluate("[...document.querySelectorAll('#messages li')].map(l => l.textContent)")

    def close(self):
        self.process.kill()
        self.process.wait()
        self.profile.cleanup()


# The canvas's pixels summed with their positions: a cheap fingerprint of the shown frame.
FINGERPRINT = """(() => { const v = document.getElementById('view');
  const d = v.getContext('2d').getImageData(0, 0, v.width, v.height).data;
  let s = 0; for (let i = 0; i < d.length; i += 7) s = (s * 31 + d[i]) >>> 0; return s; })()"""
SOURCE = "document.querySelector('input[name=source]:checked').value"


@contextlib.contextmanager
def started_page(url, query, flags=(), walk="cpu", before_open=None):
    """A browser on the page at ?query, once #walk shows `walk` (None: either walk)."""
    browser = Browser(list(flags))
    try:
        if before_open:
            before_open(browser)
        browser.open(f"{url}/index.html?{query}")
        walks = [walk] if walk else ["cpu", "gpu"]
        browser.wait_for(f"{walks}.includes(document.getElementById('walk')?.textContent)", f"?{query} starts")
        yield browser
    finally:
        browser.close()


def message_with(browser, part, what):
    return browser.wait_for("[...document.querySelectorAll('#messages li')].map(l => l.textContent)"
                            f".find(t => t.includes({json.dumps(part)}))", what)


def check(condition, what):
    if not condition:
        raise AssertionError(what)
    print(f"ok   {what}")


def check_runs_on(browser, what):
    before = browser.evaluate(FINGERPRINT)
    time.sleep(0.5)
    check(browser.evaluate(FINGERPRINT) != before, what)


def y4m_clip(path, width=160, height=120, frames=20):
    """A clip for the fake camera: a bright bar that moves across a grey ramp."""
    with open(path, "wb") as clip:
        clip.write(f"YUV4MPEG2 W{width} H{height} F20:1 Ip A1:1 C420jpeg\n".encode())
        for n in range(frames):
            luma = bytes(235 if (x - 8 * n) % width < 12 else 16 + (200 * x) // width
                         for _ in range(height) for x in range(width))
            chroma = bytes([128]) * ((width // 2) * (height // 2))
            clip.write(b"FRAME\n" + luma + chroma + chroma)


def fake_camera(url, work):
    clip = os.path.join(work, "camera.y4m")
    y4m_clip(clip)
    flags = ["--use-fake-device-for-media-stream", "--use-fake-ui-for-media-stream",
             f"--use-file-for-fake-video-capture={clip}"]
    with started_page(url, "effect=zentrik&walk=cpu", flags) as browser:
        browser.evaluate("document.querySelector('input[name=source][value=camera]').click()")
        browser.wait_for("document.getElementById('view')?.width === 160", "the camera's frame size")
        check_runs_on(browser, "the fake camera's frames run and change the picture")
        check(browser.evaluate(SOURCE) == "camera" and browser.messages() == [],
              "the camera stays the input, with no message")


def camera_problems(url):
    """A refused camera and a missing one (no fake device: this machine has no camera)."""
    deny = lambda browser: browser.call("Browser.setPermission", permission={"name": "camera"},
                                        setting="denied", origin=url)
    cases = [("the camera was refused", ["--use-fake-device-for-media-stream"], deny),
             ("no camera was found", ["--use-fake-ui-for-media-stream"], None)]
    for expected, flags, before_open in cases:
        with started_page(url, "effect=pellum&walk=cpu", flags, before_open=before_open) as browser:
            browser.evaluate("document.querySelector('input[name=source][value=camera]').click()")
            said = message_with(browser, "camera", f"the message: {expected}")
            check(expected in said, f"the page says {expected}: {said!r}")
            check(browser.evaluate(SOURCE) == "pattern", "the test pattern stays the input")
            check_runs_on(browser, "the page keeps running after the camera's problem")


def bad_file(url, work):
    text = os.path.join(work, "notes.txt")
    with open(text, "w") as f:
        f.write("not a picture\n")
    fake_png = os.path.join(work, "broken.png")
    with open(fake_png, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + b"\0" * 40)
    with started_page(url, "effect=caldor&walk=cpu") as browser:
        document = browser.call("DOM.getDocument")["root"]["nodeId"]
        node = browser.call("DOM.querySelector", nodeId=document, selector="#file")["nodeId"]
        for path in (text, fake_png):
            name = os.path.basename(path)
            browser.call("DOM.setFileInputFiles", files=[path], nodeId=node)
            said = message_with(browser, name, f"the message for {name}")
            check("is not a picture or video" in said, f"{name} is refused: {said!r}")
        check(browser.evaluate(SOURCE) == "pattern", "the test pattern stays the input")
        check_runs_on(browser, "the page keeps running after the refused files")
        picture = os.path.join(ROOT, "docs/images/OxaFGPellum1.png")  # 128x96
        browser.call("DOM.setFileInputFiles", files=[picture], nodeId=node)
        browser.wait_for("document.getElementById('view').width === 128", "the picture's frame size")
        check(browser.evaluate(SOURCE) == "file", "a picture becomes the input, at its own size")
        check_runs_on(browser, "the effect runs on the picture")


def lost_context(url):
    with started_page(url, "effect=gralden&walk=gpu", walk="gpu") as browser:
        browser.evaluate("document.getElementById('gl').getContext('webgl2')"
                         ".getExtension('WEBGL_lose_context').loseContext()")
        browser.wait_for("document.getElementById('walk')?.textContent === 'cpu'",
                         "the WebAssembly walk takes over")
        check(any("WebGL2 walk stopped" in m for m in browser.messages()),
              "a lost WebGL2 context hands over to the WebAssembly walk, with a message")
        check_runs_on(browser, "the page runs on after the lost context")


# Addresses with bad parts: each part's message, and the page still running.
BAD_ADDRESSES = [
    ("effect=nothing", 'unknown effect "nothing": expected one of Pellum, Caldor, Fennix, Orvial, '
                       'Zentrik, Gralden, Lumbra, Solvane'),
    ("effect=pellum&size=9000x100", 'bad size "9000x100": expected WIDTHxHEIGHT, each 1 to 8192'),
    ("effect=pellum&size=0x10", 'bad size "0x10": expected WIDTHxHEIGHT, each 1 to 8192'),
    ("effect=pellum&set=Ang+Mul=0.5", 'unknown parameter "Ang Mul" for Pellum: expected one of '
                                      '"Blend", "Scale XY1", "Scale XY2", "Scale XY3", "Scale XY4", '
                                      '"Dist Mul", "Step Val" or an index from 0 to 6'),
    ("effect=lumbra&set=Blend=much", 'bad value in "Blend=much": expected a number (parameters run '
                                     'from 0 to 1)'),
    ("effect=orvial&set=Blend=%2B0.5", 'bad value in "Blend=+0.5": expected a number (parameters run '
                                       'from 0 to 1)'),
    ("effect=solvane&walk=fast", 'unknown walk "fast": expected gpu or cpu'),
]


def bad_addresses(url):
    for query, message in BAD_ADDRESSES:
        with started_page(url, query, walk=None) as browser:
            check(message in browser.messages(), f"?{query} says: {message}")
            check_runs_on(browser, f"?{query} runs on")


def keys_and_address(url):
    with started_page(url, "walk=cpu") as browser:
        press = "document.dispatchEvent(new KeyboardEvent('keydown', {key: '%s', shiftKey: %s}))"
        browser.evaluate(press % ("2", "false"))
        check(browser.evaluate("document.getElementById('effect').selectedOptions[0].text") == "2 Caldor",
              "key 2 chooses the second effect")
        browser.evaluate(press % ("ArrowRight", "false"))
        browser.evaluate(press % ("ArrowDown", "false"))
        browser.evaluate(press % ("ArrowLeft", "true"))
        query = browser.evaluate("decodeURIComponent(location.search)")
        check(query == "?effect=caldor&walk=cpu&set=Blend=0.13&set=Scale+XY1=0.099",
              f"Right, Down and Shift+Left change the parameters and the address keeps them: {query}")
        browser.evaluate(press % ("0", "false"))
        check(browser.evaluate("decodeURIComponent(location.search)") == "?effect=caldor&walk=cpu",
              "key 0 sets the defaults")


def downloads(url, work):
    folder = os.path.join(work, "downloads")
    os.makedirs(folder)
    allow = lambda browser: browser.call("Browser.setDownloadBehavior", behavior="allow",
                                         downloadPath=folder)
    with started_page(url, "effect=fennix&size=200x150&walk=cpu", before_open=allow) as browser:
        browser.evaluate("document.getElementById('snapshot').click()")
        png = os.path.join(folder, "fluxgrain-fennix.png")
        wait_for_file(png)
        with open(png, "rb") as f:
            head = f.read(24)
        check(head[:8] == b"\x89PNG\r\n\x1a\n" and head[16:24] == (200).to_bytes(4, "big") + (150).to_bytes(4, "big"),
              "the snapshot is a 200x150 PNG, downloaded")
        browser.evaluate("document.getElementById('record').click()")
        time.sleep(2)
        browser.evaluate("document.getElementById('record').click()")
        webm = os.path.join(folder, "fluxgrain-fennix.webm")
        wait_for_file(webm)
        with open(webm, "rb") as f:
            clip = f.read()
        check(clip[:4] == b"\x1a\x45\xdf\xa3" and b"webm" in clip[:64] and len(clip) > 2000,
              f"the recording is a WebM clip of {len(clip)} bytes, downloaded")


def wait_for_file(path, seconds=20):
    deadline = time.time() + seconds
    while time.time() < deadline:
        if os.path.exists(path) and os.path.getsize(path) > 0:
            time.sleep(0.3)  # the last bytes land
            return
        time.sleep(0.2)
    raise AssertionError(f"no {os.path.basename(path)} downloaded within {seconds} s")


def main():
    url = sys.argv[1].rstrip("/")
    with tempfile.TemporaryDirectory() as work:
        fake_camera(url, work)
        camera_problems(url)
        bad_file(url, work)
        lost_context(url)
        bad_addresses(url)
        keys_and_address(url)
        downloads(url, work)
    print("the live page: camera, refusals, bad input, lost context and keys as expected")


if __name__ == "__main__":
    main()
