#!/usr/bin/env python3
"""Start-up of two Windows builds of the game under Wine, pair by pair.

    startup_windows.py LINUX_BUILD NAME=ZIP NAME=ZIP [--pairs 21]

Each zip is unpacked into a folder of its own, and its melteshok.exe started
in turn, the first then the second, in one Wine prefix on a private Xvfb,
by the method of bench/run_windows.sh's start-up rows: the same prefix
settings (tools/windows/prepare_prefix.sh), Wine's own start-up out of the
way first (its server, the prefix's services, the desktop process, kept
open by a program that waits for ever), two warm-up starts of each, the
pointer parked off the windows, and the time from just before the Wine
loader is exec'd (bench_launch) to the first put of at least 100,000
pixels having reached the X server (bench/wine_probe.c, which then ends the
program).  Prints the medians of each and of the pairs' ratios (second to
first), and what of the graphics stack each had loaded at its first frame.

LINUX_BUILD holds bench/bench_launch and bench/wine_probe.so (make
windows-startup builds them).  Needs Wine (wine64), Xvfb and xdotool.
BENCH_KEEP=1 keeps the work folder.
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import zipfile

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
WINE = os.path.join(TOP, "tools", "windows", "wine.sh")


def fail(message):
    print(f"startup_windows.py: {message}", file=sys.stderr)
    sys.exit(1)


def unpack(zip_path, into):
    with zipfile.ZipFile(zip_path) as archive:
        archive.extractall(into)
    for folder, _, files in os.walk(into):
        if "melteshok.exe" in files:
            return os.path.join(folder, "melteshok.exe")
    fail(f"no melteshok.exe in {zip_path}")


def start_xvfb(work):
    read_end, write_end = os.pipe()
    log = open(os.path.join(work, "xvfb.log"), "wb")
    xvfb = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-noreset", "-nolisten", "tcp",
         "-screen", "0", "1280x1024x24"],
        pass_fds=(write_end,), stdout=log, stderr=log)
    os.close(write_end)
    with os.fdopen(read_end) as reader:
        number = reader.readline().strip()
    if not number:
        xvfb.kill()
        fail("Xvfb did not start")
    return xvfb, f":{number}"


def first_frame(env, launch, loader, probe, program, work, log):
    """One start: (ms to the first frame, CPU ms, peak KiB) or None; what
    the probe saw of the graphics stack goes to graphics.txt beside the
    program's folder."""
    out = os.path.join(work, "first.txt")
    graphics = os.path.join(os.path.dirname(os.path.dirname(program)), "graphics.txt")
    if os.path.exists(out):
        os.remove(out)
    subprocess.run(["xdotool", "mousemove", "1270", "1010"], env=env, check=False)
    run_env = dict(env, LD_PRELOAD=probe, BENCH_PROBE_OUT=out, BENCH_PROBE_MIN_PUT="100000",
                   BENCH_PROBE_GRAPHICS_OUT=graphics)
    try:
        subprocess.run(["timeout", "60", launch, loader, program], env=run_env, stdout=log,
                       stderr=log, check=False)
    except OSError as error:
        fail(f"cannot start {program}: {error}")
    try:
        with open(out) as text:
            fields = dict(part.split("=", 1) for part in text.read().split())
        return (int(fields["first_frame_ns"]) / 1e6, int(fields["cpu_ns"]) / 1e6,
                int(fields["vmhwm_kb"]))
    except (OSError, KeyError, ValueError):
        return None


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("linux_build")
    parser.add_argument("first", help="NAME=ZIP")
    parser.add_argument("second", help="NAME=ZIP")
    parser.add_argument("--pairs", type=int, default=int(os.environ.get("BENCH_PAIRS", "21")))
    args = parser.parse_args()

    launch = os.path.join(os.path.abspath(args.linux_build), "bench", "bench_launch")
    probe = os.path.join(os.path.abspath(args.linux_build), "bench", "wine_probe.so")
    for path in (launch, probe):
        if not os.path.exists(path):
            fail(f"{path} is missing (make windows-startup builds it)")
    builds = []
    for given in (args.first, args.second):
        name, _, zip_path = given.partition("=")
        if not name or not os.path.isfile(zip_path):
            fail(f"not NAME=ZIP of a zip that is there: {given}")
        builds.append((name, os.path.abspath(zip_path)))
    for tool in ("Xvfb", "xdotool"):
        if not shutil.which(tool):
            fail(f"'{tool}' is not installed (make windows-test-deps installs it)")
    loader = subprocess.run([WINE, "--loader"], capture_output=True, text=True, check=True).stdout.strip()
    wineserver = os.path.join(os.path.dirname(loader), "wineserver")

    work = tempfile.mkdtemp(prefix="melteshok-startup-")
    xvfb = None
    keeper = None
    env = dict(os.environ)
    env.update(WINEPREFIX=os.path.join(work, "prefix"), WINEDEBUG="-all",
               WINEDLLOVERRIDES="mscoree,mshtml=")
    env.pop("WAYLAND_DISPLAY", None)
    try:
        programs = [unpack(zip_path, os.path.join(work, name)) for name, zip_path in builds]
        xvfb, display = start_xvfb(work)
        env["DISPLAY"] = display
        runtime = os.path.join(work, "runtime")
        os.mkdir(runtime, 0o700)
        env["XDG_RUNTIME_DIR"] = runtime
        print("startup_windows.py: a Wine prefix of its own...", file=sys.stderr)
        subprocess.run([os.path.join(TOP, "tools", "windows", "prepare_prefix.sh"), env["WINEPREFIX"]],
                       env=env, check=True)
        subprocess.run([wineserver, "-p"], env=env, check=True)
        subprocess.run([loader, "wineboot"], env=env, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
        # The desktop process stays while a program waits on it for ever.
        keeper = subprocess.Popen([loader, "cmd.exe"], env=env, stdin=subprocess.PIPE,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        log = open(os.path.join(work, "programs.log"), "ab")
        for _ in range(2):
            for program in programs:
                first_frame(env, launch, loader, probe, program, work, log)
        print(f"startup_windows.py: {args.pairs} pairs, {builds[0][0]} then {builds[1][0]}...",
              file=sys.stderr)
        pairs = []
        for _ in range(args.pairs):
            pairs.append([first_frame(env, launch, loader, probe, program, work, log)
                          for program in programs])
        graphics = {}
        for (name, _), program in zip(builds, programs):
            path = os.path.join(os.path.dirname(os.path.dirname(program)), "graphics.txt")
            try:
                with open(path) as text:
                    graphics[name] = text.read().strip()
            except OSError:
                graphics[name] = "graphics=? threads=?"
    finally:
        if keeper:
            keeper.kill()
        subprocess.run([wineserver, "-k"], env=env, check=False, stderr=subprocess.DEVNULL)
        subprocess.run([wineserver, "-w"], env=env, check=False, stderr=subprocess.DEVNULL)
        if xvfb:
            xvfb.kill()
            xvfb.wait()
        if os.environ.get("BENCH_KEEP") == "1":
            print(f"startup_windows.py: work folder kept: {work}", file=sys.stderr)
        else:
            shutil.rmtree(work, ignore_errors=True)

    complete = [pair for pair in pairs if None not in pair]
    if len(complete) < (args.pairs + 1) // 2:
        fail(f"only {len(complete)} of {args.pairs} pairs reached a first frame")
    first, second = builds[0][0], builds[1][0]

    def median(values):
        return statistics.median(values)

    rows = [
        ("first frame, ms (median)", 0, 1),
        ("CPU to first frame, ms (all threads)", 1, 1),
        ("peak memory at first frame, MiB (VmHWM)", 2, 1024),
    ]
    print(f"| metric ({len(complete)} pairs) | {first} | {second} | ratio {second}/{first} |")
    print("| --- | ---: | ---: | ---: |")
    for label, field, scale in rows:
        a = median([pair[0][field] / scale for pair in complete])
        b = median([pair[1][field] / scale for pair in complete])
        ratio = median([pair[1][field] / pair[0][field] for pair in complete if pair[0][field] > 0])
        print(f"| {label} | {a:.1f} | {b:.1f} | {ratio:.3f} |")
    print()
    for name in (first, second):
        print(f"{name} at its first frame: {graphics[name]}")
    with open("/proc/loadavg") as loadavg:
        load = " ".join(loadavg.read().split()[:3])
    version = subprocess.run([loader, "--version"], capture_output=True, text=True, check=False).stdout.strip()
    print(f"nproc {os.cpu_count()}, load average {load}, {version}")


if __name__ == "__main__":
    main()
