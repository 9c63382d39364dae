#!/usr/bin/env python3
"""The figures of the benchmarks and their table.

bench/run.sh (the Linux build) and bench/run_windows.sh (the Windows build
under Wine) start the programs, drive them and leave what they saw in their
work folder; this turns those files into the table they print.

    figures.py counters PID          per thread of PID: "tid switches cpu-ns"
    figures.py linux WORK [knobs]    the Linux table
    figures.py windows WORK [knobs]  the table under Wine
    figures.py web WORK              the browser's table (bench/web_bench.py)

The knobs (--pairs, --tick-pairs, ...: the scripts' BENCH_* settings) are
read from the work folder's knobs.txt, and those given here override them.

The work folder's files (a line each, fields apart by spaces):
    startup.txt      a start-up pair: game-ns floor-ns game-cpu floor-cpu
                     game-kb floor-kb and the probes' last figures ("nan"
                     where a probe wrote nothing)
    snap-NAME.txt    a snapshot of counters (the first command)
    idle-spans.txt   label from-snapshot to-snapshot: a resting state
    tick-runs.txt    kind number from-line to-line (and under Wine the
                     server's CPU before and after, in ns) of a per-tick
                     run, whose probe log is tick-KIND-NUMBER.log; "kind
                     number -" where the program showed no window
    frozen.txt       the click's time in ns of the frozen-clock run
                     (frozen.log); missing where its window was not found
    decode-logs.txt  the probe logs whose decodes count (Linux)
    micro.csv        Google Benchmark's report (Linux, when it was built)
    clicks.txt       log time-ns what: a click that must have repainted
                     the game (Wine)
    decode-KIND-N.log  gdb's log of a decode run (Wine)
Times are ns of the monotonic clock, as the probes write them.
"""

import argparse
import csv
import json
import math
import os
import sys

MS = 1e6


# --- statistics ---------------------------------------------------------------

def median(values):
    """The middle value, or the mean of the middle two; None when empty."""
    ordered = sorted(values)
    n = len(ordered)
    if n == 0:
        return None
    if n % 2:
        return ordered[n // 2]
    return (ordered[n // 2 - 1] + ordered[n // 2]) / 2


def maximum(values):
    return max(values) if values else None


def deviation(dt, interval):
    """A gap between two ticks as whole intervals (at least one: a wake
    missed makes a gap of k) and how far it is from them."""
    k = int(dt / interval + 0.5)
    if k < 1:
        k = 1
    return k, abs(dt - k * interval)


# --- the probes' logs ---------------------------------------------------------

def read_lines(path):
    """The lines of a probe's log, split into fields; [] when it is missing."""
    try:
        with open(path, encoding="ascii", errors="replace") as f:
            return [line.split() for line in f.read().split("\n")]
    except FileNotFoundError:
        return []


def events(lines, kind, start=0, end=None):
    """The events of one kind ("P", "T", "D") in lines start+1 .. end, as
    numbers: the probes write seven after the kind."""
    for fields in lines[start:end]:
        if len(fields) == 8 and fields[0] == kind:
            yield [int(v) for v in fields[1:]]


def tick_deviations(times, waited, interval):
    """Ticks and deviations between successive wakes at `times`: each
    deviation as seen, and with the main thread's waits for a CPU
    (`waited`, cumulative) taken out."""
    deviations, ticks = [], 0
    for i in range(1, len(times)):
        dt = times[i] - times[i - 1]
        k, d = deviation(dt, interval)
        dc = abs(dt - waited[i] + waited[i - 1] - k * interval)
        deviations.append((d, dc))
        ticks += k
    return ticks, deviations


def wakes_linux(lines, start, end, interval):
    """The timer's wakes ("T": the event loop's wait ended by its timeout)
    in lines start+1 .. end: (wakes, ticks, deviations), each deviation
    (as seen, with the main thread's waits for a CPU taken out)."""
    times, waited = [], []
    for e in events(lines, "T", start, end):
        times.append(e[0])
        waited.append(e[2] - e[3])
    ticks, deviations = tick_deviations(times, waited, interval)
    return len(times) - 1, ticks, deviations


def wakes_windows(lines, start, end, interval):
    """Under Wine a tick starts where the main thread is woken ("T") and
    then puts a frame ("P") before it waits again: (wakes, ticks, requests
    to the server over them, deviations, largest, largest without waits)."""
    times, waited, asked = [], [], []
    pending = None
    for fields in lines[start:end]:
        if len(fields) != 8:
            continue
        if fields[0] == "T":
            e = [int(v) for v in fields[1:]]
            pending = (e[0], e[2] - e[3], e[5])
        elif fields[0] == "P" and pending:
            times.append(pending[0])
            waited.append(pending[1])
            asked.append(pending[2])
            pending = None
    ticks, deviations = tick_deviations(times, waited, interval)
    requests = asked[-1] - asked[0] if len(times) > 1 else 0
    largest = max((d for d, _ in deviations), default=0)
    largest_c = max((dc for _, dc in deviations), default=0)
    return len(times) - 1, ticks, requests, deviations, largest, largest_c


def bursts(lines, start, end, interval):
    """Puts come in bursts, one per tick that moved something (a tick whose
    draws land where the controls stand puts nothing: the gap is then a
    multiple of the interval).  The first put of a burst marks the frame:
    (ticks, CPU from the first frame to the last, frame deviations)."""
    times, cpu = [], []
    last = None
    for e in events(lines, "P", start, end):
        if not times or e[0] - last > 100_000_000:
            times.append(e[0])
            cpu.append(e[1])
        last = e[0]
    if len(times) < 2:
        return 0, 0, []
    total, deviations = 0, []
    for i in range(1, len(times)):
        k, d = deviation(times[i] - times[i - 1], interval)
        total += k
        deviations.append(d)
    return total, cpu[-1] - cpu[0], deviations


def frozen_puts(lines, clicked):
    """With the clock frozen every jump after the first lands where the
    controls stand: the first burst of puts from 150 ms after the click on
    is the first tick's, and every put after it counts against the goal.
    (puts of the first tick, puts after it)"""
    first = after = 0
    first_end = None
    for e in events(lines, "P"):
        if e[0] < clicked + 150_000_000:
            continue
        if not after and (first == 0 or e[0] - first_end <= 100_000_000):
            first += 1
            first_end = e[0]
        else:
            after += 1
    return first, after


def puts_since(lines, since):
    return sum(1 for e in events(lines, "P") if e[0] > since)


# --- the counters of /proc ----------------------------------------------------

def counters(pid):
    """Per thread of a process: (tid, context switches, CPU ns): voluntary
    and involuntary switches, and the first field of schedstat."""
    task = f"/proc/{pid}/task"
    try:
        tids = sorted(os.listdir(task), key=int)
    except OSError:
        return []
    result = []
    for tid in tids:
        try:
            with open(f"{task}/{tid}/schedstat") as f:
                cpu = int(f.read().split()[0])
            switches = 0
            with open(f"{task}/{tid}/status") as f:
                for line in f:
                    name, _, value = line.partition(":")
                    if name in ("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches"):
                        switches += int(value)
        except (OSError, ValueError, IndexError):
            continue   # the thread ended meanwhile
        result.append((tid, switches, cpu))
    return result


def read_snapshot(path):
    snapshot = {}
    with open(path) as f:
        for line in f:
            fields = line.split()
            if len(fields) == 3:
                snapshot[fields[0]] = (int(fields[1]), int(fields[2]))
    return snapshot


def difference(before, after):
    """The switches and CPU between two snapshots: (switches, cpu, churn).
    A thread started in between counts whole; one that ended counts one
    switch at least (its counters went with it)."""
    switches = cpu = churn = 0
    for tid, (c, u) in after.items():
        if tid in before:
            switches += c - before[tid][0]
            cpu += u - before[tid][1]
        else:
            switches += c
            cpu += u
            churn += 1
    for tid in before:
        if tid not in after:
            switches += 1
            churn += 1
    return switches, cpu, churn


# --- the work folder ----------------------------------------------------------

def number(text):
    """A figure as a script or a probe wrote it: None for "nan" or nothing."""
    try:
        return int(text)
    except (TypeError, ValueError):
        pass
    try:
        value = float(text)
    except (TypeError, ValueError):
        return None
    return None if math.isnan(value) else value


class Work:
    def __init__(self, folder):
        self.folder = folder

    def path(self, name):
        return os.path.join(self.folder, name)

    def table_lines(self, name):
        """A work file's lines, split; [] when it is missing."""
        try:
            with open(self.path(name), encoding="utf-8") as f:
                return [line.split() for line in f if line.strip()]
        except FileNotFoundError:
            return []

    def startup(self):
        return [[number(v) for v in fields] for fields in self.table_lines("startup.txt")]

    def idle(self):
        """label -> (switches, cpu ns)"""
        result = {}
        for label, first, second in self.table_lines("idle-spans.txt"):
            try:
                before = read_snapshot(self.path(f"snap-{first}.txt"))
                after = read_snapshot(self.path(f"snap-{second}.txt"))
            except FileNotFoundError:
                continue
            result[label] = difference(before, after)[:2]
        return result

    def tick_runs(self):
        """(kind, number, from-line or None, to-line, the rest) a run."""
        for fields in self.table_lines("tick-runs.txt"):
            kind, run = fields[0], fields[1]
            if len(fields) < 4:
                yield kind, run, None, None, []
            else:
                yield kind, run, int(fields[2]), int(fields[3]), [int(v) for v in fields[4:]]


def column(rows, index):
    return [r[index] for r in rows if len(r) > index and r[index] is not None]


def ratio_column(rows, a, b):
    return [r[a] / r[b] for r in rows
            if len(r) > max(a, b) and r[a] is not None and r[b] is not None and r[a] > 0 and r[b] > 0]


# --- the table ----------------------------------------------------------------

def num(value, decimals=2):
    return "n/a" if value is None else f"{value:.{decimals}f}"


def met(value, op, goal):
    if value is None or goal is None:
        return "n/a"
    ok = value <= goal if op == "<=" else value == goal
    return "yes" if ok else "NO"


def text(value):
    return "n/a" if value is None else str(value)


def row(metric, game, floor, ratio, goal, ok):
    return f"| {metric:<48} | {game:>14} | {floor:>14} | {ratio:>7} | {goal:<17} | {ok:<4} |"


def head():
    return [row("metric", "game", "floor", "ratio", "goal", "met?"),
            row("-" * 48, "-" * 14, "-" * 14, "-" * 7, "-" * 17, "----")]


# What a per-tick run that did not happen gives.
NO_RUN = {"ticks": 0, "cpu": 0, "server": 0, "requests": None, "largest": None, "largest_c": None}


class Shared:
    """What both tables give: start-up and memory; CPU per tick; the timer's
    deviations and the frames'."""

    def __init__(self, work, interval, ticks_of_run, warn):
        # A start-up whose probe wrote nothing ("nan") is left out of every
        # figure it would enter.
        startup = work.startup()
        self.startup_ratio = median(ratio_column(startup, 0, 1))
        self.startup_game_ms = median([v / MS for v in column(startup, 0)])
        self.startup_floor_ms = median([v / MS for v in column(startup, 1)])
        self.startup_cpu_ratio = median(ratio_column(startup, 2, 3))
        self.startup_game_cpu = median([v / MS for v in column(startup, 2)])
        self.startup_floor_cpu = median([v / MS for v in column(startup, 3)])
        self.mem_ratio = median(ratio_column(startup, 4, 5))
        self.mem_game = median([v / 1024 for v in column(startup, 4)])
        self.mem_floor = median([v / 1024 for v in column(startup, 5)])
        self.startup = startup

        # Each pair of per-tick runs, game then floor; a run whose program
        # showed no window counts nothing.
        self.devs = {"game": [], "floor": []}
        self.frames = {"game": [], "floor": []}
        runs = {"game": {}, "floor": {}}
        for kind, run, start, end, rest in work.tick_runs():
            if start is None:
                runs[kind][run] = None
                continue
            lines = read_lines(work.path(f"tick-{kind}-{run}.log"))
            result = ticks_of_run(lines, start, end, interval, rest)
            # Nearly every wake is one tick; far fewer wakes than ticks
            # means the program did not run at the interval (a click that
            # missed "Сложно").
            if result["wakes"] < 1 or result["wake_ticks"] * 2 > result["wakes"] * 3:
                warn(f"{kind} run {run} did not tick every {interval // 1_000_000} ms "
                     f"({result['wakes']} wakes for {result['wake_ticks']} ticks)")
            self.devs[kind] += result["deviations"]
            ticks, cpu, frames = bursts(lines, start, end, interval)
            self.frames[kind] += frames
            result.update(ticks=ticks, cpu=cpu)
            runs[kind][run] = result
        numbers = sorted(set(runs["game"]) | set(runs["floor"]), key=int)
        self.pairs = [(runs["game"].get(n) or dict(NO_RUN), runs["floor"].get(n) or dict(NO_RUN))
                      for n in numbers]

        self.tick_game_us = median([g["cpu"] / g["ticks"] / 1000 for g, _ in self.pairs if g["ticks"] > 0])
        self.tick_floor_us = median([f["cpu"] / f["ticks"] / 1000 for _, f in self.pairs if f["ticks"] > 0])
        self.tick_ratio = median([(g["cpu"] / g["ticks"]) / (f["cpu"] / f["ticks"]) for g, f in self.pairs
                                  if g["ticks"] > 0 and f["ticks"] > 0 and f["cpu"] > 0])
        self.tick_count_game = sum(g["ticks"] for g, _ in self.pairs)
        self.tick_count_floor = sum(f["ticks"] for _, f in self.pairs)

        for kind in ("game", "floor"):
            seen = [d / MS for d, _ in self.devs[kind]]
            without_waits = [dc / MS for _, dc in self.devs[kind]]
            frames = [d / MS for d in self.frames[kind]]
            setattr(self, f"dev_max_{kind}", maximum(seen))
            setattr(self, f"dev_med_{kind}", median(seen))
            setattr(self, f"devw_max_{kind}", maximum(without_waits))
            setattr(self, f"devw_med_{kind}", median(without_waits))
            setattr(self, f"over2_{kind}", sum(1 for d, _ in self.devs[kind] if d > 2e6))
            setattr(self, f"frame_max_{kind}", maximum(frames))
            setattr(self, f"frame_med_{kind}", median(frames))
        self.dev_n = len(self.devs["game"])

    def start(self, title, pairs):
        """The table's title and head, and its first rows: start-up and memory."""
        return ["", title, ""] + head() + [
            row(f"first frame, ms (median of {pairs} pairs)", num(self.startup_game_ms, 1),
                num(self.startup_floor_ms, 1), num(self.startup_ratio), "ratio <= 1.10",
                met(self.startup_ratio, "<=", 1.10)),
            row("  CPU to first frame, ms (all threads)", num(self.startup_game_cpu, 1),
                num(self.startup_floor_cpu, 1), num(self.startup_cpu_ratio), "-", "-"),
            row("peak memory at first frame, MiB (VmHWM)", num(self.mem_game, 1), num(self.mem_floor, 1),
                num(self.mem_ratio, 3), "ratio <= 1.05", met(self.mem_ratio, "<=", 1.05)),
        ]


def ms_of(ns):
    return None if ns is None else ns / MS


def min_max(values):
    """"min/max" of counts; a run that counted nothing ("nan") is the least."""
    if not values:
        return "nan", "nan"
    counted = [v for v in values if v is not None]
    low = "nan" if len(counted) < len(values) else str(min(counted))
    high = str(max(counted)) if counted else "nan"
    return low, high


# --- the Linux table ----------------------------------------------------------

def linux_run(lines, start, end, interval, _rest):
    wakes, ticks, deviations = wakes_linux(lines, start, end, interval)
    return {"wakes": wakes, "wake_ticks": ticks, "deviations": deviations}


def micro_value(rows, name):
    """A benchmark's CPU time, readable: "18.0 ns", "47.4 us"."""
    for r in rows:
        if r and r[0] == name:
            value, unit = float(r[3]), r[4]
            if unit == "ns" and value >= 1000:
                value, unit = value / 1000, "us"
            if unit == "us" and value >= 1000:
                value, unit = value / 1000, "ms"
            return f"{value:.1f} {unit}"
    return None


def micro_cpu(rows, name):
    for r in rows:
        if r and r[0] == name:
            return float(r[3])
    return None


def rest_and_tick_rows(idle, knobs, s):
    """The rows both tables share: the switches in the rest after start,
    and the CPU per tick against the floor's."""
    c = idle.get("rest-game", (None,))[0]
    fc = idle.get("rest-floor", (None,))[0]
    return [
        row(f"rest {knobs.rest_s} s from start: switches (Qt at 30 s)", text(c), text(fc), "-", "<= floor",
            met(c, "<=", fc)),
        row(f"CPU per tick at {knobs.interval_ms} ms, us (median)", num(s.tick_game_us, 0),
            num(s.tick_floor_us, 0), num(s.tick_ratio), "ratio <= 1.2", met(s.tick_ratio, "<=", 1.2)),
        row(f"  ticks measured ({knobs.tick_pairs} pairs)", str(s.tick_count_game), str(s.tick_count_floor),
            "-", "-", "-"),
    ]


def linux_table(work, knobs, warn):
    interval = knobs.interval_ms * 1_000_000
    shared = Shared(work, interval, linux_run, warn)
    idle = work.idle()

    # Puts of the first tick, and after it ("nan" where the window was not found).
    frozen_first, frozen_after = 0, None
    clicked = work.table_lines("frozen.txt")
    if clicked:
        frozen_first, frozen_after = frozen_puts(read_lines(work.path("frozen.log")), int(clicked[0][0]))

    # The picture is decoded once per run of the game: in every counting
    # run, and in every start-up (the probe's last figure).
    decodes = []
    for (log,) in work.table_lines("decode-logs.txt"):
        if os.path.exists(work.path(log)):
            decodes.append(sum(1 for _ in events(read_lines(work.path(log)), "D")))
    decodes += [r[6] if len(r) > 6 else None for r in shared.startup]
    decodes_min, decodes_max = min_max(decodes)

    micro_rows = None
    if os.path.exists(work.path("micro.csv")):
        with open(work.path("micro.csv"), newline="") as f:
            micro_rows = list(csv.reader(f))

    lines = shared.start("Мельтешок: game against the floor (a bare Qt 6 window of the same controls)",
                         knobs.pairs)
    s = shared
    for state in ("ready", "paused", "caught"):
        c, u = idle.get(f"{state}-game", (None, None))
        fc = fu = "-"
        if state == "ready":
            floor_c, floor_u = idle.get("ready-floor", (None, None))
            fc, fu = text(floor_c), num(ms_of(floor_u), 3)
        lines.append(row(f"idle {state} {knobs.idle_s} s: context switches", text(c), fc, "-", "0",
                         met(c, "==", 0)))
        lines.append(row(f"idle {state} {knobs.idle_s} s: CPU, ms", num(ms_of(u), 3), fu, "-", "-", "-"))
    lines += rest_and_tick_rows(idle, knobs, s) + [
        row("frozen clock: puts after the first tick", "nan" if frozen_after is None else str(frozen_after),
            "-", "-", "0", met(frozen_after, "==", 0)),
        row("  puts of the first tick", str(frozen_first), "-", "-", "> 0", "yes" if frozen_first > 0 else "NO"),
        row(f"timer: largest deviation, ms ({s.dev_n} ticks)", num(s.dev_max_game), num(s.dev_max_floor), "-",
            "<= 2 ms", met(s.dev_max_game, "<=", 2)),
        row("timer: median deviation, ms", num(s.dev_med_game, 3), num(s.dev_med_floor, 3), "-", "<= 0.5 ms",
            met(s.dev_med_game, "<=", 0.5)),
        row("  ticks off by more than 2 ms", str(s.over2_game), str(s.over2_floor), "-", "-", "-"),
        row("  largest, waits for a CPU taken out, ms", num(s.devw_max_game), num(s.devw_max_floor), "-",
            "<= 2 ms", met(s.devw_max_game, "<=", 2)),
        row("  median, waits for a CPU taken out, ms", num(s.devw_med_game, 3), num(s.devw_med_floor, 3), "-",
            "<= 0.5 ms", met(s.devw_med_game, "<=", 0.5)),
        row("  frame to frame (puts): largest, ms", num(s.frame_max_game), num(s.frame_max_floor), "-", "-", "-"),
        row("  frame to frame (puts): median, ms", num(s.frame_med_game, 3), num(s.frame_med_floor, 3), "-", "-",
            "-"),
        row(f"picture decodes per run (min/max, {len(decodes)} runs)", f"{decodes_min}/{decodes_max}", "-", "-",
            "1", "yes" if decodes_min == "1" and decodes_max == "1" else "NO"),
    ]
    if micro_rows is None:
        tick = moving = decode = bare = None
        decode_ratio = "-"
    else:
        tick = micro_value(micro_rows, "BM_GameTick_FixedClock")
        moving = micro_value(micro_rows, "BM_GameTick_MovingClock")
        decode = micro_value(micro_rows, "BM_DecodeHorse")
        bare = micro_value(micro_rows, "BM_DecodeHorse_Bare")
        a, b = micro_cpu(micro_rows, "BM_DecodeHorse"), micro_cpu(micro_rows, "BM_DecodeHorse_Bare")
        decode_ratio = f"{a / b:.2f}" if a and b and a > 0 and b > 0 else "n/a"
    lines += [
        row("micro: one tick of the rules, fixed clock", text(tick), "-", "-", "-", "-"),
        row("micro: one tick of the rules, moving clock", text(moving), "-", "-", "-", "-"),
        row("micro: decode the horse (load + Bitmap)", text(decode), text(bare), decode_ratio, "-", "-"),
    ]
    return lines


# --- the table under Wine -----------------------------------------------------

def windows_run(lines, start, end, interval, rest):
    wakes, ticks, requests, deviations, largest, largest_c = wakes_windows(lines, start, end, interval)
    server = rest[1] - rest[0] if len(rest) >= 2 else 0
    return {"wakes": wakes, "wake_ticks": ticks, "deviations": deviations, "server": server,
            "requests": requests / ticks if ticks > 0 else None, "largest": largest, "largest_c": largest_c}


def gdb_decodes(path):
    """The decodes one run under gdb counted; None where the breakpoint was
    never put (the program was not where its symbols said)."""
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            lines = f.read().split("\n")
    except FileNotFoundError:
        return None
    if not any(line.startswith("BENCH-ARMED") for line in lines):
        return None
    return sum(1 for line in lines if line.startswith("BENCH-DECODE"))


def windows_table(work, knobs, warn):
    interval = knobs.interval_ms * 1_000_000
    shared = Shared(work, interval, windows_run, warn)
    idle = work.idle()
    s = shared

    # A click that changed the game repaints it: puts after its time.
    for fields in work.table_lines("clicks.txt"):
        log, since, what = fields[0], int(fields[1]), " ".join(fields[2:])
        if puts_since(read_lines(work.path(log)), since) == 0:
            warn(f"the click on {what} changed nothing in the game window")

    # The server's CPU over the measured ticks, per tick (it serves the
    # desktop process too, which has nothing to do meanwhile).
    pairs = s.pairs
    server_game_us = median([g["server"] / g["ticks"] / 1000 for g, _ in pairs if g["ticks"] > 0])
    server_floor_us = median([f["server"] / f["ticks"] / 1000 for _, f in pairs if f["ticks"] > 0])
    server_ratio = median([(g["server"] / g["ticks"]) / (f["server"] / f["ticks"]) for g, f in pairs
                           if g["ticks"] > 0 and f["ticks"] > 0 and f["server"] > 0])
    requests_game = median([g["requests"] for g, _ in pairs if g["requests"] is not None])
    requests_floor = median([f["requests"] for _, f in pairs if f["requests"] is not None])

    # A run's largest deviation, game and floor: the median over the pairs
    # of runs, and of the pairs' differences, which the goal is put on.
    def run_largest(side, key):
        return median([p[side][key] / MS for p in pairs if p[side][key] is not None])

    def excess(key):
        return median([(g[key] - f[key]) / MS for g, f in pairs if g[key] is not None and f[key] is not None])
    largest_game, largest_floor = run_largest(0, "largest"), run_largest(1, "largest")
    largestw_game, largestw_floor = run_largest(0, "largest_c"), run_largest(1, "largest_c")
    largest_excess, largestw_excess = excess("largest"), excess("largest_c")

    decodes = {}
    for kind in ("game", "floor"):
        low, high = min_max([gdb_decodes(work.path(f"decode-{kind}-{i}.log"))
                             for i in range(1, knobs.decode_runs + 1)])
        decodes[kind] = f"{low}/{high}"

    def plus(value, more):
        return None if value is None else value + more

    lines = shared.start("Мельтешок for Windows under Wine: game against the floor "
                         "(a bare Qt 6 window of the same controls)", knobs.pairs)
    for state in ("ready", "paused", "caught"):
        c, u = idle.get(f"{state}-game", (None, None))
        fc, fu = idle.get(f"{state}-floor", (None, None))
        lines.append(row(f"idle {state} {knobs.idle_s} s: context switches", text(c), text(fc), "-", "<= floor",
                         met(c, "<=", fc)))
        lines.append(row(f"idle {state} {knobs.idle_s} s: CPU, ms", num(ms_of(u), 3), num(ms_of(fu), 3),
                         "-", "-", "-"))
    lines += rest_and_tick_rows(idle, knobs, s) + [
        row("  wineserver CPU per tick, us", num(server_game_us, 0), num(server_floor_us, 0),
            num(server_ratio), "-", "-"),
        row("  server requests per tick (main thread)", num(requests_game, 1), num(requests_floor, 1), "-", "-",
            "-"),
        # The timer's goals are Linux's, counted from the floor's figures:
        # under Wine the floor's own deviations are Wine's.
        row("timer: largest deviation, ms (in a run, median)", num(largest_game), num(largest_floor), "-",
            "<= floor + 2 ms", met(largest_excess, "<=", 2)),
        row("timer: median deviation, ms", num(s.dev_med_game, 3), num(s.dev_med_floor, 3), "-",
            "<= floor + 0.5 ms", met(s.dev_med_game, "<=", plus(s.dev_med_floor, 0.5))),
        row(f"  largest of all {s.dev_n} ticks, ms", num(s.dev_max_game), num(s.dev_max_floor), "-", "-", "-"),
        row("  ticks off by more than 2 ms", str(s.over2_game), str(s.over2_floor), "-", "-", "-"),
        row("  largest, waits for a CPU taken out, ms", num(largestw_game), num(largestw_floor), "-",
            "<= floor + 2 ms", met(largestw_excess, "<=", 2)),
        row("  median, waits for a CPU taken out, ms", num(s.devw_med_game, 3), num(s.devw_med_floor, 3), "-",
            "<= floor + 0.5 ms", met(s.devw_med_game, "<=", plus(s.devw_med_floor, 0.5))),
        row("  frame to frame (puts): largest, ms", num(s.frame_max_game), num(s.frame_max_floor), "-", "-", "-"),
        row("  frame to frame (puts): median, ms", num(s.frame_med_game, 3), num(s.frame_med_floor, 3), "-", "-",
            "-"),
        row(f"picture decodes per run (min/max, {knobs.decode_runs} runs)", decodes["game"], decodes["floor"],
            "-", "1", "yes" if decodes["game"] == "1/1" else "NO"),
    ]
    return lines


# --- the browser's table ------------------------------------------------------
# bench/web_bench.py writes what it saw in WORK/web.json (times in ms of the
# page's performance.now(), memory in bytes, sizes in bytes):
#   startup   [[game, floor], ...] a pair, each [first-frame ms, wasm, js heap]
#   idle      label -> runs, each the counts over its rest: frames,
#             timeouts, fired, intervals (calls) and task_ms (the main
#             thread's busy time)
#   timer     runs: kind, interval, frames (frame requests' times), fired,
#             task_ms and span_ms over the measured ticks, memory after them
#   sizes     kind -> file -> [raw, gzip -9, brotli]

# The commands that pack a file for the size rows (the file's name follows).
SIZE_COMMANDS = ("gzip -9 -c", "brotli -q 11 -c")
MIB = 1024 * 1024


def frame_bursts(times, gap=100.0):
    """The first of each burst of frame requests (ms): a tick asks for its
    frames within a few ms; a request more than `gap` after the one before
    starts the next tick's burst."""
    starts = []
    last = None
    for t in times:
        if last is None or t - last > gap:
            starts.append(t)
        last = t
    return starts


def web_ticks(times, interval):
    """The ticks among frame requests at `times` (ms): (ticks, period in ms,
    deviations in ms).  A tick whose jumps land where the controls stand
    asks for no frame: a gap of k intervals counts k ticks."""
    starts = frame_bursts(times)
    ticks, deviations = 0, []
    for a, b in zip(starts, starts[1:]):
        k, d = deviation(b - a, interval)
        ticks += k
        deviations.append(d)
    period = (starts[-1] - starts[0]) / ticks if ticks else None
    return ticks, period, deviations


def paired_ratio(pairs, index):
    """The median over pairs of game/floor of one figure."""
    return median([g[index] / f[index] for g, f in pairs
                   if g[index] is not None and f[index] is not None and g[index] > 0 and f[index] > 0])


def web_table(seen):
    def side(pairs, which, index, scale=1.0):
        return median([p[which][index] / scale for p in pairs if p[which][index] is not None])

    startup = seen["startup"]
    pairs = len(startup)
    timer_runs = {}   # (interval, kind) -> [runs]
    for run in seen["timer"]:
        timer_runs.setdefault((run["interval"], run["kind"]), []).append(run)
    jumps = seen["jumps"]
    # The memory after the jumps: the 300 ms runs, pair by pair.
    after = [[[None, *g["memory"]], [None, *f["memory"]]]
             for g, f in zip(timer_runs.get((300, "game"), []), timer_runs.get((300, "floor"), []))]

    lines = ["", "Мельтешок in the browser: game against the floor (a bare Qt for WebAssembly page "
             "of the same controls), headless Chromium", ""] + head()
    lines.append(row(f"first frame from navigation, ms ({pairs} pairs)", num(side(startup, 0, 0), 1),
                     num(side(startup, 1, 0), 1), num(paired_ratio(startup, 0)), "ratio <= 1.10",
                     met(paired_ratio(startup, 0), "<=", 1.10)))
    for name, index in (("wasm memory", 1), ("JS heap used", 2)):
        for when, where in (("at first frame", startup), (f"after {jumps} jumps", after)):
            r = paired_ratio(where, index)
            lines.append(row(f"{name} {when}, MiB", num(side(where, 0, index, MIB), 2),
                             num(side(where, 1, index, MIB), 2), num(r, 3), "ratio <= 1.05",
                             met(r, "<=", 1.05)))

    # Each resting state in a few runs: a call in any of them counts (the
    # most of one run is given), the busy time is the runs' median.
    idle_s = seen["idle_s"]
    for state in ("ready", "paused"):
        game = seen["idle"].get(f"{state}-game") or []
        floor = seen["idle"].get(f"{state}-floor")
        runs = f" ({len(game)} runs)" if len(game) > 1 else ""
        for what, key in (("timers set", "timeouts"), ("timer callbacks", "fired"),
                          ("animation frames", "frames"), ("intervals set", "intervals")):
            g = maximum([r[key] for r in game])
            f = maximum([r[key] for r in floor]) if floor else None
            lines.append(row(f"at rest {state} {idle_s} s{runs}: {what}", text(g), text(f) if floor else "-",
                             "-", "0", met(g, "==", 0)))
        g = median([r["task_ms"] for r in game])
        f = median([r["task_ms"] for r in floor]) if floor else None
        lines.append(row(f"at rest {state} {idle_s} s: main thread busy, ms", num(g, 1),
                         num(f, 1) if floor else "-", "-", "<= floor + 1 ms" if floor else "-",
                         met(g, "<=", None if f is None else f + 1) if floor else "-"))

    # The CPU of a jump: the main thread's busy time over the measured
    # ticks of a 300 ms run, per tick; pairs of runs.
    def per_tick(run):
        ticks = web_ticks(run["frames"], run["interval"])[0]
        return run["task_ms"] / ticks if ticks else None
    cpu_pairs = [[[per_tick(g)], [per_tick(f)]] for g, f in
                 zip(timer_runs.get((300, "game"), []), timer_runs.get((300, "floor"), []))]
    r = paired_ratio(cpu_pairs, 0)
    lines.append(row("CPU of a jump at 300 ms, ms (main thread)", num(side(cpu_pairs, 0, 0), 3),
                     num(side(cpu_pairs, 1, 0), 3), num(r), "ratio <= 1.2", met(r, "<=", 1.2)))

    for interval in (1000, 600, 300):
        stats = {}
        for kind in ("game", "floor"):
            ticks, deviations, periods = 0, [], []
            for run in timer_runs.get((interval, kind), []):
                t, period, d = web_ticks(run["frames"], interval)
                ticks += t
                deviations += d
                if period is not None:
                    periods.append(period)
            stats[kind] = (ticks, median(periods), median(deviations), maximum(deviations))
        g, f = stats["game"], stats["floor"]

        def plus(value, more):
            return None if value is None else value + more
        off = None if g[1] is None or f[1] is None else abs(g[1] - f[1])
        lines += [
            row(f"timer {interval} ms: period, ms ({g[0]}/{f[0]} ticks)", num(g[1], 3), num(f[1], 3), "-",
                "floor +- 0.5 ms", met(off, "<=", 0.5)),
            row("  median deviation, ms", num(g[2], 3), num(f[2], 3), "-", "<= floor + 0.5 ms",
                met(g[2], "<=", plus(f[2], 0.5))),
            row("  largest deviation, ms", num(g[3], 3), num(f[3], 3), "-", "<= floor + 2 ms",
                met(g[3], "<=", plus(f[3], 2))),
        ]
    decodes = seen.get("decodes")
    if decodes:
        low, high = min_max(decodes.get("game", []))
        flow, fhigh = min_max(decodes.get("floor", []))
        lines.append(row(f"picture decodes per run (min/max, {len(decodes.get('game', []))} runs)",
                         f"{low}/{high}", f"{flow}/{fhigh}", "-", "1",
                         "yes" if low == "1" and high == "1" else "NO"))
    else:
        lines.append(row("picture decodes per run", "n/a", "n/a", "-", "1", "n/a"))
    return lines + [""] + size_table(seen["sizes"])


def size_table(sizes):
    """The page's files, raw and packed, and the whole page: game (and the
    floor's program beside it)."""
    def cell(values):
        return " / ".join(f"{v:,}" for v in values)
    lines = [f"| {'file (bytes: raw / gzip -9 / brotli -q 11)':<42} | {'game':>33} | {'floor':>33} |",
             f"| {'-' * 42} | {'-' * 33} | {'-' * 33} |"]
    game, floor = sizes.get("game", {}), sizes.get("floor", {})
    for name in game:
        lines.append(f"| {name:<42} | {cell(game[name]):>33} | "
                     f"{cell(floor[name]) if name in floor else '-':>33} |")
    totals = {kind: [sum(v[i] for v in files.values()) for i in range(3)] for kind, files in sizes.items()}
    lines.append(f"| {'the whole page':<42} | {cell(totals.get('game', [0, 0, 0])):>33} | "
                 f"{cell(totals.get('floor', [0, 0, 0])):>33} |")
    gz = totals.get("game", [0, 0, 0])[1]
    lines += ["", f"The whole page gzipped: {gz / MIB:.2f} MiB (goal <= 4 MiB: "
              f"{'yes' if gz <= 4 * MIB else 'NO'}).  Measured with: stat -c %s FILE; "
              + "; ".join(f"{c} FILE | wc -c" for c in SIZE_COMMANDS) + "."]
    return lines


# --- the command line ---------------------------------------------------------

def main(argv):
    parser = argparse.ArgumentParser(prog="figures.py", description=__doc__.split("\n\n")[0])
    commands = parser.add_subparsers(dest="command", required=True)
    snapshot = commands.add_parser("counters", help="per thread of a process: tid switches cpu-ns")
    snapshot.add_argument("pid", type=int)
    for name in ("linux", "windows"):
        table = commands.add_parser(name, help=f"the {name} table from a work folder")
        table.add_argument("work")
        table.add_argument("--pairs", type=int, default=21)
        table.add_argument("--tick-pairs", type=int, default=5)
        table.add_argument("--idle-s", type=int, default=10)
        table.add_argument("--rest-s", type=int, default=40)
        table.add_argument("--interval-ms", type=int, default=300)
        if name == "windows":
            table.add_argument("--decode-runs", type=int, default=3)
    web = commands.add_parser("web", help="the browser's table from a work folder (web.json)")
    web.add_argument("work")
    args = parser.parse_args(argv)
    if args.command == "web":
        try:
            with open(os.path.join(args.work, "web.json"), encoding="utf-8") as f:
                seen = json.load(f)
        except FileNotFoundError:
            print(f"web_bench.py: no web.json in {args.work}", file=sys.stderr)
            return 2
        print("\n".join(web_table(seen)))
        return 0
    if args.command != "counters":
        try:
            with open(os.path.join(args.work, "knobs.txt")) as f:
                args = parser.parse_args(argv[:2] + f.read().split() + argv[2:])
        except FileNotFoundError:
            pass

    if args.command == "counters":
        for tid, switches, cpu in counters(args.pid):
            print(tid, switches, cpu)
        return 0

    me = "run.sh" if args.command == "linux" else "run_windows.sh"

    def warn(message):
        print(f"{me}: {message}", file=sys.stderr)

    if not os.path.isdir(args.work):
        warn(f"no work folder {args.work}")
        return 2
    make = linux_table if args.command == "linux" else windows_table
    print("\n".join(make(Work(args.work), args, warn)))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
