#!/usr/bin/env python3
"""The browser build's game against the floor (bench_floor built for the
page), in one headless Chromium, watched through the DevTools protocol;
prints one table (bench/figures.py makes it from what this writes down).

    python3 bench/web_bench.py [BUILD] [WORK]

BUILD is the browser build's folder (build-web) with the game's page and
bench_floor.js/.wasm; WORK (a fresh temporary folder when not given) gets
the page of the floor (the game's page with the floor's program in it)
and web.json, what was seen.  `python3 bench/figures.py web WORK` makes
the table again.  Run where the web build runs (tools/web/run.sh CACHE
exec ...), with the packages of make web-test, gzip and brotli.

Knobs (environment): BENCH_PAIRS (first-frame pairs, 11), BENCH_TICK_PAIRS
(timer pairs per interval, 3), BENCH_IDLE_S (seconds per resting state,
10), BENCH_IDLE_RUNS (runs of each resting state, 3), BENCH_JUMPS (jumps before the second memory reading, 60),
BENCH_DECODE_RUNS (runs of each that count the picture's decodes, 3).

Every load is a fresh page (its own document and memory) in the same
browser, the HTTP cache off, so that each is a first visit; game and floor
alternate.  A script put into each page before its own scripts counts the
timers and animation frames the page asks for, keeps the program's
WebAssembly memory, and watches the game window's canvas for the horse.
"""

import json
import os
import queue
import shutil
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "web"))
sys.path.insert(0, os.path.join(HERE, "..", "tools", "web"))

from browser import Browser  # noqa: E402
import serve  # noqa: E402

import figures  # noqa: E402
import wasm_module  # noqa: E402

# The page's own scripts and what they load, the program's two files last.
PAGE_FILES = ("index.html", "page.js", "qtloader.js", "horse.ico")

# Put into every page before its own scripts.  window.__bench holds:
# firstFrame  performance.now() when the horse first shows at its place
# frames      the times of the page's requestAnimationFrame calls
# timeouts    the times of its setTimeout calls; fired, of their callbacks
# intervals   its setInterval calls
# memory      the program's WebAssembly.Memory
INSTRUMENT = """
(() => {
  const now = () => performance.now();
  const frame = window.requestAnimationFrame.bind(window);
  const timeout = window.setTimeout.bind(window);
  const interval = window.setInterval.bind(window);
  const bench = window.__bench = {firstFrame: null, frames: [], timeouts: [], fired: [],
                                  intervals: 0, memory: null};
  window.requestAnimationFrame = callback => { bench.frames.push(now()); return frame(callback); };
  window.setTimeout = (callback, ...rest) => {
    bench.timeouts.push(now());
    if (typeof callback !== 'function')
      return timeout(callback, ...rest);
    return timeout(function (...args) { bench.fired.push(now()); return callback.apply(this, args); },
                   ...rest);
  };
  window.setInterval = (...args) => { ++bench.intervals; return interval(...args); };
  const keep = result => {
    if (window.__benchPauseAtStart)
      debugger;  // the decodes' count sets its breakpoint here, before main()
    const instance = result.instance || result;
    if (instance && instance.exports)
      bench.memory = Object.values(instance.exports).find(e => e instanceof WebAssembly.Memory) || null;
    return result;
  };
  const instantiate = WebAssembly.instantiate;
  WebAssembly.instantiate = function (...args) { return instantiate.apply(this, args).then(keep); };
  const streaming = WebAssembly.instantiateStreaming;
  if (streaming)
    WebAssembly.instantiateStreaming = function (...args) { return streaming.apply(this, args).then(keep); };
  // The horse's dark body in the game window's canvas (the client area's
  // 200, 176 below the menu bar: any row of 0-40 below the canvas's top).
  function look() {
    const host = [...document.querySelectorAll('#screen *')].find(e => e.shadowRoot);
    const canvas = host && host.shadowRoot.querySelector('.qt-window canvas');
    if (canvas && canvas.width > 0) {
      const context = canvas.getContext('2d');
      if (context) {
        const strip = context.getImageData(200 + 20, 176, 30, 80).data;
        let dark = 0;
        for (let i = 0; i < strip.length; i += 4)
          if (strip[i] < 64 && strip[i + 3] > 0) ++dark;
        if (dark > 100) { bench.firstFrame = now(); return; }
      }
    }
    frame(look);
  }
  frame(look);
})();
"""

# The game window's canvas in the page: its place, and the menu bar's
# height (the first row, down a column the controls never reach, that is
# the client area's white).
CANVAS = """
(() => {
  const host = [...document.querySelectorAll('#screen *')].find(e => e.shadowRoot);
  const canvas = host.shadowRoot.querySelector('.qt-window canvas');
  const box = canvas.getBoundingClientRect();
  const pixels = canvas.getContext('2d').getImageData(660, 0, 1, 60).data;
  let menu = null;
  for (let y = 0; y + 4 < 60 && menu === null; ++y) {
    let white = true;
    for (let k = 0; k < 4; ++k)
      for (let c = 0; c < 3; ++c)
        white = white && pixels[(y + k) * 4 + c] === 255;
    if (white) menu = y;
  }
  return {left: box.left, top: box.top, menu: menu};
})()
"""

COUNTS = """
(() => ({frames: __bench.frames.length, timeouts: __bench.timeouts.length,
         fired: __bench.fired.length, intervals: __bench.intervals, now: performance.now()}))()
"""

START = (92, 404)
PAUSE = (228, 404)
# The menu's commands, at the middle of their captions along the bar.
MENU = {1000: 27, 600: 80, 300: 138}


def knob(name, default):
    return int(os.environ.get(name, default))


class Bench:
    def __init__(self, browser, urls):
        self.browser, self.urls = browser, urls
        self.origin = None  # the client area's top-left corner in the page
        self.menu = 0       # the menu bar's height above it

    def load(self, kind):
        """A fresh page with `kind`'s program, to its first frame: the time
        from navigation to it, in ms."""
        self.browser.new_page()
        self.open_page(kind)
        return self.wait_first_frame(kind)

    def open_page(self, kind):
        b = self.browser
        b.send("Network.enable")
        b.send("Network.setCacheDisabled", cacheDisabled=True)
        b.send("Performance.enable")
        b.open(self.urls[kind], before_load=INSTRUMENT)

    def wait_first_frame(self, kind):
        b = self.browser
        first = b.wait_for(lambda: b.evaluate("window.__bench && window.__bench.firstFrame"),
                           "%s: no first frame" % kind)
        place = b.evaluate(CANVAS)
        if place["menu"] is None or not 10 <= place["menu"] <= 40:
            raise AssertionError("%s: the menu bar's height was not found (%r)" % (kind, place))
        self.origin = (place["left"], place["top"] + place["menu"])
        self.menu = place["menu"]
        return first

    def memory(self):
        """(WebAssembly memory, JS heap used), bytes, after a garbage collection."""
        b = self.browser
        b.send("HeapProfiler.collectGarbage")
        heap = b.send("Runtime.getHeapUsage")["usedSize"]
        wasm = b.evaluate("__bench.memory ? __bench.memory.buffer.byteLength : null")
        return wasm, heap

    def task_ms(self):
        """The page's main thread's busy time so far, ms (all its tasks)."""
        metrics = self.browser.send("Performance.getMetrics")["metrics"]
        return 1000 * next(m["value"] for m in metrics if m["name"] == "TaskDuration")

    def counts(self):
        counts = self.browser.evaluate(COUNTS)
        counts["task_ms"] = self.task_ms()
        return counts

    def click(self, point):
        self.browser.click(self.origin[0] + point[0], self.origin[1] + point[1])

    def click_menu(self, interval):
        self.browser.click(self.origin[0] + MENU[interval], self.origin[1] - self.menu // 2)

    def park(self):
        """The pointer where no control ever is (the client area's right strip)."""
        self.browser.mouse("mouseMoved", self.origin[0] + 650, self.origin[1] + 410, button="none",
                           clicks=0)

    def rest(self, seconds):
        """The counts over `seconds` of rest: differences of two readings."""
        before = self.counts()
        time.sleep(seconds)
        after = self.counts()
        return {k: after[k] - before[k] for k in after}

    def run_timer(self, interval, ticks):
        """Runs the program at `interval` ms: the frame requests over `ticks`
        ticks from the second on, the busy time over them, and the memory
        after them."""
        self.park()
        if interval != 1000:
            self.click_menu(interval)
        self.click(START)
        self.park()
        started = self.browser.evaluate("performance.now()")
        # From half an interval after the first tick on.
        time.sleep((started + 1.5 * interval - self.browser.evaluate("performance.now()")) / 1000)
        before = self.counts()
        time.sleep(ticks * interval / 1000)
        after = self.counts()
        frames = self.browser.evaluate("__bench.frames.slice(%d, %d)" % (before["frames"], after["frames"]))
        fired = self.browser.evaluate("__bench.fired.slice(%d, %d)" % (before["fired"], after["fired"]))
        return {"interval": interval, "frames": frames, "fired": fired,
                "task_ms": after["task_ms"] - before["task_ms"],
                "span_ms": after["now"] - before["now"], "memory": self.memory()}


def count_decodes(browser, url, offset, jumps=10):
    """Loads the page with the debugger on, a breakpoint at `offset` in the
    program's module put before its main() runs; starts the game at 300 ms
    and lets it jump: the breakpoint's hits."""
    browser.new_page()
    session = browser.session
    while not browser.events.empty():
        browser.events.get()
    browser.send("Debugger.enable")
    browser.send("Page.addScriptToEvaluateOnNewDocument", source="window.__benchPauseAtStart = true;")
    hits, modules, done = [0], [], threading.Event()

    def watch():
        while not done.is_set():
            try:
                event = browser.events.get(timeout=0.1)
            except queue.Empty:
                continue
            if event.get("sessionId") != session:
                continue
            method, params = event.get("method"), event.get("params", {})
            if method == "Debugger.scriptParsed" and params.get("scriptLanguage") == "WebAssembly":
                modules.append(params["scriptId"])
            elif method == "Debugger.paused":
                if params.get("hitBreakpoints"):
                    hits[0] += 1
                elif params.get("reason") == "other" and modules:
                    for module in modules:
                        browser.send("Debugger.setBreakpoint",
                                     location={"scriptId": module, "lineNumber": 0, "columnNumber": offset})
                browser.send("Debugger.resume")
    watcher = threading.Thread(target=watch, daemon=True)
    watcher.start()
    try:
        bench = Bench(browser, {"page": url})
        bench.open_page("page")
        bench.wait_first_frame("page")
        bench.run_timer(300, jumps)
    finally:
        done.set()
        watcher.join()
    if not modules:
        raise AssertionError("no WebAssembly module was seen")
    return hits[0]


def say(text):
    print("web_bench.py: " + text, file=sys.stderr, flush=True)


def floor_page(build, work):
    """The game's page with the floor's program in it (the page loads
    melteshok.js, which fetches the .wasm it was linked with by name)."""
    folder = os.path.join(work, "floor-page")
    os.makedirs(folder, exist_ok=True)
    for name in PAGE_FILES:
        shutil.copy(os.path.join(build, name), folder)
    shutil.copy(os.path.join(build, "bench", "bench_floor.js"), os.path.join(folder, "melteshok.js"))
    shutil.copy(os.path.join(build, "bench", "bench_floor.wasm"), folder)
    return folder


def sizes(folder, wasm):
    """The page's files: raw, gzip -9 and brotli (best) bytes, as
    figures.SIZE_COMMANDS names the commands (the .wasm is named
    "melteshok.wasm" whatever its own name)."""
    result = {}
    for name in PAGE_FILES + ("melteshok.js", wasm):
        path = os.path.join(folder, name)
        packed = [len(subprocess.run(command.split() + [path], check=True,
                                     stdout=subprocess.PIPE).stdout)
                  for command in figures.SIZE_COMMANDS]
        result["melteshok.wasm" if name == wasm else name] = [os.path.getsize(path)] + packed
    return result


def main(argv):
    build = os.path.abspath(argv[1] if len(argv) > 1 else "build-web")
    work = argv[2] if len(argv) > 2 else tempfile.mkdtemp(prefix="melteshok-web-bench-")
    os.makedirs(work, exist_ok=True)
    for path in [os.path.join(build, n) for n in PAGE_FILES + ("melteshok.js", "melteshok.wasm")] + \
            [os.path.join(build, "bench", n) for n in ("bench_floor.js", "bench_floor.wasm")]:
        if not os.path.isfile(path):
            say("%s is missing (make web-bench builds it)" % path)
            return 2
    for tool in ("gzip", "brotli"):
        if not shutil.which(tool):
            say("%s is not installed (make web-bench installs it)" % tool)
            return 2
    pairs = knob("BENCH_PAIRS", 11)
    tick_pairs = knob("BENCH_TICK_PAIRS", 3)
    idle_s = knob("BENCH_IDLE_S", 10)
    idle_runs = knob("BENCH_IDLE_RUNS", 3)
    jumps = knob("BENCH_JUMPS", 60)
    seen = {"pairs": pairs, "tick_pairs": tick_pairs, "idle_s": idle_s, "jumps": jumps,
            "startup": [], "idle": {}, "timer": [], "sizes": {}}

    servers = {"game": serve.start(build), "floor": serve.start(floor_page(build, work))}
    try:
        with Browser() as browser:
            bench = Bench(browser, {k: s.url for k, s in servers.items()})
            say("first frame and memory: %d pairs, game then floor..." % pairs)
            bench.load("game")
            bench.load("floor")   # the files read once from the disk
            for _ in range(pairs):
                pair = []
                for kind in ("game", "floor"):
                    first = bench.load(kind)
                    pair.append([first, *bench.memory()])
                seen["startup"].append(pair)

            say("at rest: ready (game, floor), paused (game), %d s each, %d runs..." % (idle_s, idle_runs))
            for label in ("ready-game", "ready-floor", "paused-game"):
                seen["idle"][label] = []
            for _ in range(idle_runs):
                for kind in ("game", "floor"):
                    bench.load(kind)
                    bench.park()
                    time.sleep(1.5)
                    seen["idle"]["ready-" + kind].append(bench.rest(idle_s))
                bench.load("game")
                bench.click(START)
                time.sleep(0.5)
                bench.click(PAUSE)
                bench.park()
                time.sleep(1.5)
                seen["idle"]["paused-game"].append(bench.rest(idle_s))

            say("timer at 1000, 600, 300 ms: %d pairs each, %d jumps at 300 ms..." % (tick_pairs, jumps))
            for interval, ticks in ((1000, 12), (600, 20), (300, jumps)):
                for _ in range(tick_pairs):
                    for kind in ("game", "floor"):
                        bench.load(kind)
                        run = bench.run_timer(interval, ticks)
                        run["kind"] = kind
                        seen["timer"].append(run)
            decode_runs = knob("BENCH_DECODE_RUNS", 3)
            say("picture decodes: %d runs each, the debugger on..." % decode_runs)
            seen["decodes"] = {}
            programs = {"game": os.path.join(build, "melteshok"),
                        "floor": os.path.join(build, "bench", "bench_floor")}
            for kind, program in programs.items():
                offset = wasm_module.decoder_offset(program)
                seen["decodes"][kind] = [count_decodes(browser, servers[kind].url, offset)
                                         for _ in range(decode_runs)]
    finally:
        for server in servers.values():
            server.shutdown()

    seen["sizes"] = {"game": sizes(build, "melteshok.wasm"),
                     "floor": sizes(os.path.join(work, "floor-page"), "bench_floor.wasm")}
    with open(os.path.join(work, "web.json"), "w", encoding="utf-8") as f:
        json.dump(seen, f)
    print("\n".join(figures.web_table(seen)))
    say("what was seen: %s" % os.path.join(work, "web.json"))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
