#!/usr/bin/env python3
"""The browser build's time from navigation to its first frame, in headless
Chromium: the page served on 127.0.0.1 from BUILD (build-web), loaded
RUNS times in a fresh browser each, and the time (the page's own
performance.now(), which counts from the navigation's start) at which the
game window's canvas first shows the horse where the layout puts it.

    python3 bench/web_first_frame.py [BUILD] [RUNS]

Prints each run and the median.  Run where the web build runs (tools/web/
run.sh CACHE exec ...), with the packages of make web-test.
"""

import os
import statistics
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "web"))
sys.path.insert(0, os.path.join(HERE, "..", "tools", "web"))

from browser import Browser  # noqa: E402
import serve  # noqa: E402

# Runs in the page before its own scripts: on every animation frame, look
# for the horse's dark body in the game window's canvas (its client area
# at 200, 176 below the menu bar: any row of 0-40 below the canvas's top).
WATCH = """
(() => {
  window.__firstFrame = null;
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
        if (dark > 100) { window.__firstFrame = performance.now(); return; }
      }
    }
    requestAnimationFrame(look);
  }
  requestAnimationFrame(look);
})();
"""


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build-web"
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 11
    server = serve.start(build)
    times = []
    try:
        for run in range(runs):
            with Browser() as browser:
                browser.open(server.url, before_load=WATCH)
                value = browser.wait_for(lambda: browser.evaluate("window.__firstFrame"),
                                         "no first frame")
                times.append(value)
                print("run %2d: %.0f ms" % (run + 1, value), flush=True)
    finally:
        server.shutdown()
    print("navigation to first frame: median %.0f ms over %d runs (min %.0f, max %.0f)"
          % (statistics.median(times), runs, min(times), max(times)))


if __name__ == "__main__":
    main()
