"""A small client of Chromium's DevTools protocol for the browser tests.

Starts Debian's Chromium headless on a private profile, opens one page,
and offers what the tests need: commands, waiting for an event or a
condition, screenshots decoded to pixels, and the browser's own input
events (Input.dispatchMouseEvent and Input.dispatchKeyEvent, which go
through the page as a player's mouse and keyboard do).
"""

import base64
import json
import os
import queue
import re
import shutil
import struct
import subprocess
import tempfile
import threading
import time
import zlib

from websockets.sync.client import connect

PATIENCE = 60.0  # seconds: every wait's bound, generous for a busy machine

BROWSERS = ("chromium", "chromium-headless-shell", "chromium-browser")


def find_browser():
    """Debian's Chromium, or a clear failure naming what is missing."""
    named = os.environ.get("MELTESHOK_CHROMIUM")
    for name in ((named,) if named else BROWSERS):
        path = shutil.which(name)
        if path:
            return path
    raise RuntimeError("no Chromium found (looked for %s): make web-test installs Debian's "
                       "chromium" % ", ".join(BROWSERS))


class Png:
    """A screenshot's pixels: RGB(A) 8-bit, not interlaced, as Chromium
    writes them."""

    def __init__(self, data):
        if data[:8] != b"\x89PNG\r\n\x1a\n":
            raise ValueError("not a PNG")
        pos, idat = 8, b""
        while pos < len(data):
            length, kind = struct.unpack(">I4s", data[pos:pos + 8])
            body = data[pos + 8:pos + 8 + length]
            if kind == b"IHDR":
                self.width, self.height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
                if depth != 8 or colour not in (2, 6) or interlace:
                    raise ValueError("unexpected PNG kind: depth %d colour %d" % (depth, colour))
                self.channels = 3 if colour == 2 else 4
            elif kind == b"IDAT":
                idat += body
            pos += 12 + length
        raw = zlib.decompress(idat)
        stride = self.width * self.channels
        rows, previous = [], bytearray(stride)
        for y in range(self.height):
            start = y * (stride + 1)
            kind, line = raw[start], bytearray(raw[start + 1:start + 1 + stride])
            bpp = self.channels
            for i in range(stride):
                left = line[i - bpp] if i >= bpp else 0
                up = previous[i]
                corner = previous[i - bpp] if i >= bpp else 0
                if kind == 1:
                    line[i] = (line[i] + left) & 0xFF
                elif kind == 2:
                    line[i] = (line[i] + up) & 0xFF
                elif kind == 3:
                    line[i] = (line[i] + ((left + up) >> 1)) & 0xFF
                elif kind == 4:
                    p = left + up - corner
                    pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                    pred = left if pa <= pb and pa <= pc else (up if pb <= pc else corner)
                    line[i] = (line[i] + pred) & 0xFF
            rows.append(bytes(line))
            previous = line
        self.rows = rows

    def pixel(self, x, y):
        row, i = self.rows[y], x * self.channels
        return row[i], row[i + 1], row[i + 2]

    def grey(self, x, y):
        r, g, b = self.pixel(x, y)
        return (r * 299 + g * 587 + b * 114) // 1000


class Browser:
    """One headless Chromium with one page, driven over the DevTools
    protocol.  Use as a context manager."""

    def __init__(self, width=1280, height=800):
        self.width, self.height = width, height
        self.profile = tempfile.mkdtemp(prefix="melteshok-chromium-")
        self.events = queue.Queue()
        self.pending = {}
        self.next_id = 0
        self.lock = threading.Lock()
        self.console = []
        self.dialogs = []
        self.exceptions = []

    def __enter__(self):
        args = [find_browser(), "--headless", "--no-sandbox", "--disable-gpu",
                "--no-first-run", "--no-default-browser-check", "--disable-extensions",
                "--disable-background-networking", "--disable-component-update",
                "--disable-sync", "--metrics-recording-only", "--mute-audio",
                "--hide-scrollbars", "--force-device-scale-factor=1",
                "--window-size=%d,%d" % (self.width, self.height),
                "--remote-debugging-port=0", "--user-data-dir=" + self.profile, "about:blank"]
        self.process = subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.PIPE, text=True)
        address, seen = None, []
        deadline = time.monotonic() + PATIENCE
        while time.monotonic() < deadline:
            line = self.process.stderr.readline()
            if not line:
                break
            seen.append(line)
            match = re.search(r"DevTools listening on (ws://\S+)", line)
            if match:
                address = match.group(1)
                break
        if not address:
            self.process.kill()
            raise RuntimeError("Chromium did not start:\n" + "".join(seen[-20:]))
        # The rest of its chatter is read away, so that it never blocks.
        threading.Thread(target=self.process.stderr.read, daemon=True).start()
        self.socket = connect(address, max_size=None, open_timeout=PATIENCE)
        threading.Thread(target=self._read, daemon=True).start()
        self._attach()
        return self

    def _attach(self):
        self.target = self.call("Target.createTarget", url="about:blank")["targetId"]
        self.session = self.call("Target.attachToTarget", targetId=self.target,
                                 flatten=True)["sessionId"]
        for domain in ("Page", "Runtime"):
            self.send(domain + ".enable")
        self.send("Emulation.setDeviceMetricsOverride", width=self.width, height=self.height,
                  deviceScaleFactor=1, mobile=False)

    def new_page(self):
        """Closes the page and opens a fresh one in the same browser: its
        own document, scripts, memory and DevTools session."""
        old = self.target
        self._attach()
        self.call("Target.closeTarget", targetId=old)

    def __exit__(self, *exc):
        try:
            self.socket.close()
        finally:
            self.process.kill()
            self.process.wait()
            shutil.rmtree(self.profile, ignore_errors=True)

    def _read(self):
        try:
            for text in self.socket:
                message = json.loads(text)
                if "id" in message:
                    with self.lock:
                        waiter = self.pending.pop(message["id"], None)
                    if waiter:
                        waiter.put(message)
                    continue
                method, params = message.get("method"), message.get("params", {})
                if method == "Runtime.consoleAPICalled":
                    self.console.append(" ".join(str(a.get("value", a.get("description", "")))
                                                 for a in params.get("args", [])))
                elif method == "Runtime.exceptionThrown":
                    self.exceptions.append(params["exceptionDetails"].get("exception", {})
                                           .get("description", params["exceptionDetails"].get("text")))
                elif method == "Page.javascriptDialogOpening":
                    self.dialogs.append(params)
                self.events.put(message)
        except Exception:  # noqa: BLE001 - the socket closed: the browser is gone
            pass

    def call(self, method, session=None, **params):
        """A command and its result; a protocol error is an exception."""
        waiter = queue.Queue()
        with self.lock:
            self.next_id += 1
            ident = self.next_id
            self.pending[ident] = waiter
        message = {"id": ident, "method": method, "params": params}
        if session:
            message["sessionId"] = session
        self.socket.send(json.dumps(message))
        try:
            reply = waiter.get(timeout=PATIENCE)
        except queue.Empty:
            raise TimeoutError("no answer to %s in %.0f s" % (method, PATIENCE)) from None
        if "error" in reply:
            raise RuntimeError("%s: %s" % (method, reply["error"]))
        return reply.get("result", {})

    def send(self, method, **params):
        """A command to the page."""
        return self.call(method, session=self.session, **params)

    def evaluate(self, expression):
        result = self.send("Runtime.evaluate", expression=expression, returnByValue=True,
                           awaitPromise=True)
        if "exceptionDetails" in result:
            raise RuntimeError("%s: %s" % (expression, result["exceptionDetails"]))
        return result["result"].get("value")

    def wait_for(self, condition, what, patience=PATIENCE, interval=0.05):
        """Polls `condition` until it is true; fails naming `what`."""
        deadline = time.monotonic() + patience
        while True:
            value = condition()
            if value:
                return value
            if time.monotonic() > deadline:
                raise AssertionError("%s: not within %.0f s" % (what, patience))
            time.sleep(interval)

    def open(self, url, before_load=None):
        """Navigates to `url`; `before_load` is a script that runs in the
        page before any of its own."""
        if before_load:
            self.send("Page.addScriptToEvaluateOnNewDocument", source=before_load)
        self.send("Page.navigate", url=url)

    def screenshot(self):
        data = self.send("Page.captureScreenshot", format="png")["data"]
        return Png(base64.b64decode(data))

    # --- the player's input ------------------------------------------------
    def mouse(self, kind, x, y, button="left", clicks=1):
        self.send("Input.dispatchMouseEvent", type=kind, x=x, y=y, button=button,
                  buttons=1 if kind == "mousePressed" else 0, clickCount=clicks)

    def click(self, x, y):
        self.mouse("mouseMoved", x, y, button="none", clicks=0)
        self.mouse("mousePressed", x, y)
        self.mouse("mouseReleased", x, y)

    KEYS = {  # key, code, Windows key code
        "Tab": ("Tab", "Tab", 9), "Enter": ("Enter", "Enter", 13), "Space": (" ", "Space", 32),
        "Escape": ("Escape", "Escape", 27), "F10": ("F10", "F10", 121),
        "Alt": ("Alt", "AltLeft", 18), "Right": ("ArrowRight", "ArrowRight", 39),
        "Left": ("ArrowLeft", "ArrowLeft", 37), "Down": ("ArrowDown", "ArrowDown", 40),
    }

    ALT = 1  # the protocol's modifier bit for Alt

    def key(self, name, modifiers=0):
        key, code, vk = self.KEYS[name]
        text = {"Enter": "\r", "Space": " "}.get(name)
        # A keyboard reports Alt as held while Alt itself goes down, and no
        # longer held as it comes up.
        held = modifiers | (self.ALT if name == "Alt" else 0)
        down = dict(type="keyDown" if text else "rawKeyDown", key=key, code=code,
                    windowsVirtualKeyCode=vk, nativeVirtualKeyCode=vk, modifiers=held)
        if text:
            down.update(text=text, unmodifiedText=text)
        self.send("Input.dispatchKeyEvent", **down)
        self.send("Input.dispatchKeyEvent", type="keyUp", key=key, code=code,
                  windowsVirtualKeyCode=vk, nativeVirtualKeyCode=vk, modifiers=modifiers)
