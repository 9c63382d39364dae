#!/usr/bin/env python3
"""The game's start-up on Wayland, in variants that differ only in their
environment, on a private headless weston, pair by pair in one run.

    bench/wayland_first_frame.py GAME NAME=[VAR=VALUE,...] NAME=[...] [PAIRS]

For each start: the time from the program's start to its first frame (the
first wl_surface.commit after a buffer is attached, read from libwayland's
own trace, WAYLAND_DEBUG=client, whose time stamps are the realtime clock's
microseconds), the memory at that moment (Pss and Rss from smaps_rollup,
the peak VmHWM), and the graphics libraries mapped by then (Mesa's DRI
drivers, its EGL and GLX vendors, Qt's EGL integration).  Prints one table:
medians over the pairs, and each variant's ratio to the first, pair by pair.

    bench/wayland_first_frame.py build/melteshok \\
        as-built= no-driver=QT_WAYLAND_CLIENT_BUFFER_INTEGRATION=none 21
"""

import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

TRACE = re.compile(r"^\[\s*(\d+)\.(\d{3})\]\s+->\s+wl_surface@(\d+)\.(attach|commit)\((\S*)")
DRIVERS = ("_dri.so", "libEGL_mesa", "libGLX_mesa", "libgallium", "WaylandEglClientHwIntegration")


def start_weston(runtime):
    socket = "wayland-bench"
    log = os.path.join(runtime, "weston.log")
    env = dict(os.environ, XDG_RUNTIME_DIR=runtime)
    env.pop("DISPLAY", None)
    env.pop("WAYLAND_DISPLAY", None)
    weston = subprocess.Popen(["weston", "--backend=headless-backend.so", f"--socket={socket}", "--no-config",
                               "--width=1280", "--height=1024", f"--log={log}"], env=env,
                              stdout=subprocess.DEVNULL, stderr=subprocess.STDOUT)
    deadline = time.monotonic() + 30
    while not os.path.exists(os.path.join(runtime, socket)):
        if weston.poll() is not None or time.monotonic() > deadline:
            sys.exit(f"weston did not start: {open(log).read() if os.path.exists(log) else ''}")
        time.sleep(0.05)
    return weston, socket


def one_start(game, runtime, socket, assignments):
    env = dict(os.environ, XDG_RUNTIME_DIR=runtime, WAYLAND_DISPLAY=socket, WAYLAND_DEBUG="client",
               QT_QPA_PLATFORM="wayland")
    env.pop("DISPLAY", None)
    env.update(assignments)
    started_us = int(time.time() * 1e6) & 0xFFFFFFFF
    program = subprocess.Popen([game], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    attached = set()
    result = None
    deadline = time.monotonic() + 60
    for line in program.stderr:
        match = TRACE.match(line)
        if match:
            stamp_us = int(match.group(1)) * 1000 + int(match.group(2))
            surface, request, argument = match.group(3), match.group(4), match.group(5)
            if request == "attach" and not argument.startswith("nil"):
                attached.add(surface)
            elif request == "commit" and surface in attached:
                with open(f"/proc/{program.pid}/smaps_rollup") as f:
                    rollup = f.read()
                with open(f"/proc/{program.pid}/status") as f:
                    status = f.read()
                with open(f"/proc/{program.pid}/maps") as f:
                    maps = f.read()
                kib = lambda text, key: int(re.search(rf"^{key}:\s+(\d+) kB", text, re.M).group(1))
                mapped = sorted({os.path.basename(l.split()[-1]) for l in maps.splitlines()
                                 if any(d in l for d in DRIVERS)})
                result = {"ms": ((stamp_us - started_us) & 0xFFFFFFFF) / 1000.0,
                          "pss": kib(rollup, "Pss") / 1024.0, "rss": kib(rollup, "Rss") / 1024.0,
                          "hwm": kib(status, "VmHWM") / 1024.0, "drivers": mapped}
                break
        if time.monotonic() > deadline:
            break
    program.terminate()
    try:
        program.communicate(timeout=30)
    except subprocess.TimeoutExpired:
        program.kill()
        program.communicate()
    if result is None:
        sys.exit(f"no first frame of {game} with {assignments}")
    return result


def main(argv):
    if len(argv) < 3 or not all("=" in a for a in argv[1:3]):
        sys.exit(__doc__)
    game = os.path.abspath(argv[0])
    variants = []
    for variant in argv[1:]:
        if "=" not in variant:
            break
        name, _, rest = variant.partition("=")
        variants.append((name, dict(a.split("=", 1) for a in rest.split(",") if a)))
    pairs = int(argv[-1]) if "=" not in argv[-1] else 21
    if not shutil.which("weston"):
        sys.exit("weston is not installed (make test-deps installs it)")
    with tempfile.TemporaryDirectory(prefix="melteshok-wayland-") as runtime:
        os.chmod(runtime, 0o700)
        weston, socket = start_weston(runtime)
        try:
            one_start(game, runtime, socket, variants[0][1])   # warms the caches, not counted
            runs = {name: [] for name, _ in variants}
            for _ in range(pairs):
                for name, assignments in variants:
                    runs[name].append(one_start(game, runtime, socket, assignments))
        finally:
            weston.terminate()
            weston.wait()
    first = variants[0][0]
    print(f"{os.path.basename(game)} on headless weston, {pairs} starts of each, medians")
    print(f"{'variant':<12} {'first frame ms':>15} {'Pss MiB':>8} {'Rss MiB':>8} {'peak MiB':>9} "
          f"{'ratio ms':>9} {'ratio Pss':>10}  graphics libraries at the first frame")
    for name, _ in variants:
        r = runs[name]
        med = lambda key: statistics.median(x[key] for x in r)
        ratio = lambda key: statistics.median(a[key] / b[key] for a, b in zip(r, runs[first]))
        drivers = sorted({d for x in r for d in x["drivers"]})
        print(f"{name:<12} {med('ms'):>15.1f} {med('pss'):>8.1f} {med('rss'):>8.1f} {med('hwm'):>9.1f} "
              f"{ratio('ms'):>9.3f} {ratio('pss'):>10.3f}  {' '.join(drivers) or 'none'}")


if __name__ == "__main__":
    main(sys.argv[1:])
