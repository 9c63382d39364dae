"""bench/figures.py: the statistics, the reading of the probes' logs and
the tables, on small logs and work folders written here."""

import os
import sys

import pytest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "bench"))
import figures  # noqa: E402

MS = 1_000_000
IV = 300 * MS


def log(*events):
    """Probe lines from (kind, time, cpu, wait, wait-before, a, b) tuples,
    padded to the probes' eight fields."""
    lines = []
    for e in events:
        fields = list(e) + [0] * (8 - len(e))
        lines.append(" ".join(str(f) for f in fields))
    return "\n".join(lines) + "\n"


def split(text):
    return [line.split() for line in text.split("\n")]


@pytest.mark.parametrize("values, expected", [
    ([], None), ([7], 7), ([5, 1, 3], 3), ([4, 1, 3, 2], 2.5), ([0.2, 0.1], 0.15000000000000002),
    ([2, 2, 9, 1], 2)])
def test_median(values, expected):
    assert figures.median(values) == expected


# (gap, ticks, deviation): rounded to the nearest whole interval, never
# fewer than one.
@pytest.mark.parametrize("dt, k, d", [
    (IV, 1, 0), (IV + 400_000, 1, 400_000), (IV - 400_000, 1, 400_000), (2 * IV + MS, 2, MS),
    (449 * MS, 1, 149 * MS), (451 * MS, 2, 149 * MS), (100 * MS, 1, 200 * MS), (0, 1, IV)])
def test_a_gap_counts_whole_intervals(dt, k, d):
    assert figures.deviation(dt, IV) == (k, d)


@pytest.mark.parametrize("value, decimals, expected", [
    (None, 2, "n/a"), (1.005, 2, "1.00"), (1.0051, 2, "1.01"), (1071.5, 0, "1072"), (1070.5, 0, "1070"),
    (30.46, 1, "30.5")])
def test_num(value, decimals, expected):
    assert figures.num(value, decimals) == expected


@pytest.mark.parametrize("value, op, goal, expected", [
    (1.1, "<=", 1.10, "yes"), (1.1000001, "<=", 1.1, "NO"), (0, "==", 0, "yes"), (3, "==", 0, "NO"),
    (None, "<=", 1, "n/a"), (1, "<=", None, "n/a"), (12, "<=", 12, "yes")])
def test_met(value, op, goal, expected):
    assert figures.met(value, op, goal) == expected


def test_linux_wakes_in_the_measured_lines():
    t0 = 10_000 * MS
    text = log(("T", t0 - IV, 0, 0, 0),                  # line 1: before the measured lines
               ("T", t0, 0, 500, 500),                   # 2: on time
               ("P", t0 + MS),                           # 3: not a wake
               ("T", t0 + IV + 2 * MS, 0, 2_001_500, 1500),   # 4: 2 ms late, all of it a wait
               ("T", t0 + 3 * IV + 2 * MS, 0, 2_001_500, 2_001_500),  # 5: a wake missed
               ("T", t0 + 4 * IV, 0, 0, 0))              # 6: after the measured lines
    wakes, ticks, devs = figures.wakes_linux(split(text), 1, 5, IV)
    assert (wakes, ticks) == (2, 3)
    assert devs == [(2 * MS, 0), (0, 2 * MS)]


def test_wine_ticks_are_wakes_followed_by_a_put():
    t0 = 5_000 * MS
    text = log(("T", t0, 0, 0, 0, 300, 100),
               ("P", t0 + MS),
               ("T", t0 + 100 * MS, 0, 0, 0, 100, 104),  # woken for nothing: no put follows
               ("T", t0 + IV + MS, 0, 0, 0, 200, 110),
               ("P", t0 + IV + 2 * MS),
               ("P", t0 + IV + 3 * MS),                  # a second put of the same tick
               ("T", t0 + 2 * IV, 0, 700, 0, 300, 130),
               ("P", t0 + 2 * IV + MS))
    wakes, ticks, requests, devs, largest, largest_c = figures.wakes_windows(split(text), 0, 8, IV)
    assert (wakes, ticks, requests) == (2, 2, 30)
    assert devs == [(MS, MS), (MS, MS + 700)]
    assert (largest, largest_c) == (MS, MS + 700)
    assert figures.wakes_windows(split(log(("T", t0), ("P", t0))), 0, 2, IV)[1:] == (0, 0, [], 0, 0)


def test_bursts_of_puts_are_frames():
    t0 = 1_000 * MS
    text = log(("P", t0, 5_000), ("P", t0 + 20 * MS, 5_100),        # one burst
               ("P", t0 + IV + MS, 6_000),                            # the next tick's
               ("P", t0 + 3 * IV, 7_000), ("P", t0 + 3 * IV + 99 * MS, 7_500),
               ("D", t0 + 3 * IV + 150 * MS))                          # not a put
    ticks, cpu, frames = figures.bursts(split(text), 0, 6, IV)
    # The bursts' first puts at 0, 301 and 900 ms: 1 tick and 2 (a tick
    # that moved nothing puts nothing).
    assert (ticks, cpu, frames) == (3, 2_000, [MS, MS])
    assert figures.bursts(split(log(("P", t0, 1))), 0, 1, IV) == (0, 0, [])


def test_frozen_clock_puts():
    clicked = 1_000 * MS
    text = log(("P", clicked + 10 * MS),                   # the click's own repaint
               ("P", clicked + 160 * MS), ("P", clicked + 200 * MS), ("P", clicked + 290 * MS),
               ("P", clicked + 600 * MS), ("P", clicked + 650 * MS))
    assert figures.frozen_puts(split(text), clicked) == (3, 2)
    assert figures.frozen_puts(split(log(("P", clicked))), clicked) == (0, 0)


def test_lines_cut_short_are_left_out():
    lines = split("P 100 200 0 0 0 1 1\nP 300 4\nT\n\n")
    assert list(figures.events(lines, "P")) == [[100, 200, 0, 0, 0, 1, 1]]


def test_difference_of_snapshots():
    before = {"10": (5, 1000), "11": (7, 50), "12": (1, 1)}
    after = {"10": (6, 1500), "11": (7, 50), "13": (4, 300)}
    # 10 switched once; 11 slept; 12 ended (one switch); 13 started (whole).
    assert figures.difference(before, after) == (1 + 1 + 4, 500 + 300, 2)
    assert figures.difference(before, before) == (0, 0, 0)


def test_this_process_has_counters():
    rows = figures.counters(os.getpid())
    assert str(os.getpid()) in [tid for tid, _, _ in rows]
    assert all(cpu > 0 for tid, _, cpu in rows if tid == str(os.getpid()))
    assert figures.counters(2**31 - 1) == []


class WorkFolder:
    """A work folder written as the scripts write theirs."""

    def __init__(self, folder):
        self.work = str(folder)
        self.warnings = []

    def write(self, name, text):
        with open(os.path.join(self.work, name), "w") as f:
            f.write(text)

    def snapshots(self, label, before, after):
        self.write(f"snap-{label}-0.txt", "".join(f"{t} {c} {u}\n" for t, c, u in before))
        self.write(f"snap-{label}-1.txt", "".join(f"{t} {c} {u}\n" for t, c, u in after))
        with open(os.path.join(self.work, "idle-spans.txt"), "a") as f:
            f.write(f"{label} {label}-0 {label}-1\n")

    def ticking(self, kind, run, t0, late, cpu_per_tick, count=5, extra=""):
        """A per-tick run: a wake and a put every interval, each `late` ns late."""
        events = [("T", 0, 0, 0, 0)]   # before the measured lines
        for i in range(count):
            t = t0 + i * IV + (late if i % 2 else 0)
            events += [("T", t, 0, 0, 0, 300, 10 * i), ("P", t + MS, i * cpu_per_tick)]
        self.write(f"tick-{kind}-{run}.log", log(*events))
        with open(os.path.join(self.work, "tick-runs.txt"), "a") as f:
            f.write(f"{kind} {run} 1 {len(events)}{extra}\n")

    def knobs(self, **more):
        class Knobs:
            pairs, tick_pairs, idle_s, rest_s, interval_ms, decode_runs = 3, 2, 10, 40, 300, 2
        for k, v in more.items():
            setattr(Knobs, k, v)
        return Knobs

    def cells(self, lines, metric):
        for line in lines:
            cells = [c.strip() for c in line.split("|")[1:-1]]
            if cells and cells[0] == metric:
                return cells[1:]
        pytest.fail(f"no row {metric!r} in\n" + "\n".join(lines))


@pytest.fixture
def work(tmp_path):
    return WorkFolder(tmp_path)


def test_linux_table(work):
    # Start-up: the ratios' median is not the medians' ratio; a pair the
    # probe missed counts in no figure.
    work.write("startup.txt", "100000000 100000000 90000000 90000000 30000 30000 1\n"
                              "200000000 100000000 90000000 100000000 31000 30000 1\n"
                              "110000000 100000000 80000000 80000000 30720 30000 1\n"
                              "nan 100000000 nan 90000000 nan 30000 nan\n")
    work.snapshots("ready-game", [(1, 5, 100)], [(1, 5, 100)])
    work.snapshots("ready-floor", [(1, 5, 100), (2, 3, 3)], [(1, 6, 600100)])
    work.snapshots("rest-game", [(1, 5, 100)], [(1, 8, 900)])
    work.snapshots("rest-floor", [(1, 5, 100)], [(1, 7, 900)])
    work.ticking("game", 1, 10_000 * MS, 1 * MS, 1_000_000)
    work.ticking("floor", 1, 20_000 * MS, 3 * MS, 900_000)
    work.ticking("game", 2, 30_000 * MS, 0, 1_200_000)
    with open(os.path.join(work.work, "tick-runs.txt"), "a") as f:
        f.write("floor 2 -\n")   # no window: the pair's floor counts nothing
    work.write("frozen.txt", f"{40_000 * MS}\n")
    work.write("frozen.log", log(("P", 40_000 * MS + 200 * MS), ("P", 40_000 * MS + 900 * MS)))
    work.write("decode-logs.txt", "tick-game-1.log\nidle-ready.log\ngone.log\n")
    work.write("idle-ready.log", log(("D", 1), ("P", 2)))
    work.write("micro.csv", 'name,iterations,real_time,cpu_time,time_unit\n'
                            '"BM_GameTick_FixedClock",1000,18.1,18.04,ns\n'
                            '"BM_DecodeHorse",100,47500,47412.5,ns\n'
                            '"BM_DecodeHorse_Bare",100,44600,44500,ns\n')
    lines = figures.linux_table(figures.Work(work.work), work.knobs(), work.warnings.append)

    assert lines[:3] == ["", "Мельтешок: game against the floor (a bare Qt 6 window of the same controls)", ""]
    assert len({len(line) for line in lines[3:]}) == 1, "rows of one width"
    assert work.cells(lines, "first frame, ms (median of 3 pairs)") == (
        ["110.0", "100.0", "1.10", "ratio <= 1.10", "yes"])
    assert work.cells(lines, "CPU to first frame, ms (all threads)") == ["90.0", "90.0", "1.00", "-", "-"]
    assert work.cells(lines, "peak memory at first frame, MiB (VmHWM)") == (
        ["30.0", "29.3", "1.024", "ratio <= 1.05", "yes"])
    assert work.cells(lines, "idle ready 10 s: context switches") == ["0", "2", "-", "0", "yes"]
    assert work.cells(lines, "idle ready 10 s: CPU, ms") == ["0.000", "0.600", "-", "-", "-"]
    assert work.cells(lines, "idle paused 10 s: context switches") == ["n/a", "-", "-", "0", "n/a"]
    assert work.cells(lines, "rest 40 s from start: switches (Qt at 30 s)") == (
        ["3", "2", "-", "<= floor", "NO"])
    # Per tick: the game's runs 1.0 and 1.2 ms, the floor's one run 0.9.
    assert work.cells(lines, "CPU per tick at 300 ms, us (median)") == (
        ["1100", "900", "1.11", "ratio <= 1.2", "yes"])
    assert work.cells(lines, "ticks measured (2 pairs)") == ["8", "4", "-", "-", "-"]
    assert work.cells(lines, "frozen clock: puts after the first tick") == ["1", "-", "-", "0", "NO"]
    assert work.cells(lines, "puts of the first tick") == ["1", "-", "-", "> 0", "yes"]
    # The game's deviations: 1 ms four times, 0 four times.
    assert work.cells(lines, "timer: largest deviation, ms (8 ticks)") == (
        ["1.00", "3.00", "-", "<= 2 ms", "yes"])
    assert work.cells(lines, "timer: median deviation, ms") == ["0.500", "3.000", "-", "<= 0.5 ms", "yes"]
    assert work.cells(lines, "ticks off by more than 2 ms") == ["0", "4", "-", "-", "-"]
    assert work.cells(lines, "picture decodes per run (min/max, 6 runs)") == ["nan/1", "-", "-", "1", "NO"]
    assert work.cells(lines, "micro: one tick of the rules, moving clock") == ["n/a", "-", "-", "-", "-"]
    assert work.cells(lines, "micro: decode the horse (load + Bitmap)") == (
        ["47.4 us", "44.5 us", "1.07", "-", "-"])
    assert work.warnings == []


def test_a_run_off_the_interval_is_told(work):
    work.write("startup.txt", "")
    work.ticking("game", 1, 10_000 * MS, 0, 1000, count=2)
    # Two wakes three intervals apart: 1 wake for 3 ticks.
    work.write("tick-game-1.log", log(("T", 0), ("T", MS * 1000), ("T", MS * 1900)))
    lines = figures.linux_table(figures.Work(work.work), work.knobs(), work.warnings.append)
    assert work.warnings == ["game run 1 did not tick every 300 ms (1 wakes for 3 ticks)"]
    assert work.cells(lines, "first frame, ms (median of 3 pairs)") == (
        ["n/a", "n/a", "n/a", "ratio <= 1.10", "n/a"])
    assert work.cells(lines, "frozen clock: puts after the first tick") == ["nan", "-", "-", "0", "n/a"]
    assert work.cells(lines, "micro: decode the horse (load + Bitmap)") == ["n/a", "n/a", "-", "-", "-"]


def test_windows_table(work):
    work.write("startup.txt", "1300000000 1200000000 1200000000 1100000000 148000 146000 3 2\n")
    for state in ("ready", "paused", "caught"):
        work.snapshots(f"{state}-game", [(1, 1, 1)], [(1, 3, 5000)] if state == "caught" else [(1, 1, 1)])
        work.snapshots(f"{state}-floor", [(1, 1, 1)], [(1, 1, 1)])
    # Server CPU before and after: 5 ms for the game's run, 4 for the floor's.
    work.ticking("game", 1, 10_000 * MS, 2 * MS, 1_600_000, extra=" 1000 5001000")
    work.ticking("floor", 1, 20_000 * MS, 1 * MS, 1_500_000, extra=" 0 4000000")
    work.write("clicks.txt", f"idle-paused.log {10 * MS} Пауза\nidle-caught.log {10 * MS} the horse\n")
    work.write("idle-paused.log", log(("P", 11 * MS)))
    work.write("idle-caught.log", log(("P", 9 * MS)))
    work.write("decode-game-1.log", "BENCH-ARMED\nBENCH-DECODE\n")
    work.write("decode-game-2.log", "BENCH-ARMED\nBENCH-DECODE\n")
    work.write("decode-floor-1.log", "BENCH-ARMED\nBENCH-DECODE\nBENCH-DECODE\n")
    work.write("decode-floor-2.log", "BENCH-MOVED\n")
    lines = figures.windows_table(figures.Work(work.work), work.knobs(tick_pairs=1), work.warnings.append)

    assert len({len(line) for line in lines[3:]}) == 1, "rows of one width"
    assert work.warnings == ["the click on the horse changed nothing in the game window"]
    assert work.cells(lines, "first frame, ms (median of 3 pairs)") == (
        ["1300.0", "1200.0", "1.08", "ratio <= 1.10", "yes"])
    assert work.cells(lines, "idle paused 10 s: context switches") == ["0", "0", "-", "<= floor", "yes"]
    assert work.cells(lines, "idle caught 10 s: context switches") == ["2", "0", "-", "<= floor", "NO"]
    assert work.cells(lines, "wineserver CPU per tick, us") == ["1250", "1000", "1.25", "-", "-"]
    # 40 requests over 4 ticks.
    assert work.cells(lines, "server requests per tick (main thread)") == ["10.0", "10.0", "-", "-", "-"]
    assert work.cells(lines, "timer: largest deviation, ms (in a run, median)") == (
        ["2.00", "1.00", "-", "<= floor + 2 ms", "yes"])
    assert work.cells(lines, "timer: median deviation, ms") == (
        ["2.000", "1.000", "-", "<= floor + 0.5 ms", "NO"])
    assert work.cells(lines, "largest of all 4 ticks, ms") == ["2.00", "1.00", "-", "-", "-"]
    assert work.cells(lines, "picture decodes per run (min/max, 2 runs)") == ["1/1", "nan/2", "-", "1", "yes"]


# --- the browser's figures (bench/web_bench.py's web.json) ----------------------

@pytest.mark.parametrize("times, starts", [
    ([], []),
    ([5.0], [5.0]),
    # A tick's frame requests come within a few ms: one burst each.
    ([0.0, 2.0, 3.5, 300.0, 301.0, 600.5], [0.0, 300.0, 600.5]),
    # Requests 100 ms apart at most stay in one burst, however long it grows.
    ([0.0, 100.0, 200.0, 300.1], [0.0, 300.1]),
])
def test_frame_requests_in_bursts(times, starts):
    assert figures.frame_bursts(times) == starts


@pytest.mark.parametrize("times, interval, ticks, period, deviations", [
    ([], 300, 0, None, []),
    ([10.0], 300, 0, None, []),
    ([0.0, 1.0, 300.5, 601.0, 602.0, 900.0], 300, 3, 300.0, [0.5, 0.5, 1.0]),
    # A tick that moved nothing asked for no frame: the gap counts two ticks.
    ([0.0, 1200.0, 1000 * 3 + 2.0], 600, 5, 600.4, [0.0, 2.0]),
    ([0.0, 1003.0, 2003.0], 1000, 2, 1001.5, [3.0, 0.0]),
])
def test_ticks_from_frame_requests(times, interval, ticks, period, deviations):
    got_ticks, got_period, got_deviations = figures.web_ticks(times, interval)
    assert got_ticks == ticks
    assert got_period == (None if period is None else pytest.approx(period))
    assert got_deviations == pytest.approx(deviations)


def test_paired_ratio_leaves_out_what_was_not_measured():
    pairs = [[[10.0], [5.0]], [[3.0], [3.0]], [[None], [2.0]], [[4.0], [0]], [[9.0], [3.0]]]
    assert figures.paired_ratio(pairs, 0) == 2.0
    assert figures.paired_ratio([], 0) is None


def web_seen():
    mib = 1024 * 1024

    def run(kind, interval, late, cpu, wasm):
        frames = []
        for i in range(5):
            t = i * interval + (late if i == 2 else 0.0)
            frames += [t, t + 1.0]
        return {"kind": kind, "interval": interval, "frames": frames, "fired": [], "task_ms": cpu,
                "span_ms": 5 * interval, "memory": [wasm, 2 * mib]}
    timer = []
    for interval in (1000, 600, 300):
        timer += [run("game", interval, 1.0, 4.0, 52 * mib), run("floor", interval, 0.5, 3.0, 50 * mib)]
    rest = {"frames": 0, "timeouts": 0, "fired": 0, "intervals": 0, "task_ms": 0.4}
    return {"pairs": 2, "tick_pairs": 1, "idle_s": 10, "jumps": 60,
            "startup": [[[1100.0, 50 * mib, 3 * mib], [1000.0, 50 * mib, 3 * mib]],
                        [[1300.0, 50 * mib, 3 * mib], [1200.0, 50 * mib, 3 * mib]]],
            "idle": {"ready-game": [rest, dict(rest, task_ms=1.6), dict(rest, task_ms=0.2)],
                     "ready-floor": [dict(rest, task_ms=0.5), dict(rest, task_ms=0.3), rest],
                     "paused-game": [rest, dict(rest, timeouts=3, fired=2, task_ms=2.0), rest]},
            "timer": timer,
            "decodes": {"game": [1, 1], "floor": [1, 1]},
            "sizes": {"game": {"melteshok.js": [300, 100, 90], "melteshok.wasm": [1000, 400, 300]},
                      "floor": {"melteshok.js": [300, 100, 90], "melteshok.wasm": [900, 350, 280]}}}


def cells(lines, metric):
    """The cells of the table's row whose metric starts with `metric`."""
    for line in lines:
        parts = [p.strip() for p in line.strip("|").split("|")]
        if parts and parts[0].startswith(metric):
            return parts[1:]
    raise AssertionError(f"no row {metric!r} in:\n" + "\n".join(lines))


def test_web_table():
    lines = figures.web_table(web_seen())
    # Medians of the pairs' ratios: 1.10 and 1.083 -> 1.09.
    assert cells(lines, "first frame from navigation") == ["1200.0", "1100.0", "1.09", "ratio <= 1.10", "yes"]
    assert cells(lines, "wasm memory at first frame") == ["50.00", "50.00", "1.000", "ratio <= 1.05", "yes"]
    assert cells(lines, "wasm memory after 60 jumps") == ["52.00", "50.00", "1.040", "ratio <= 1.05", "yes"]
    assert cells(lines, "at rest ready 10 s (3 runs): timer callbacks") == ["0", "0", "-", "0", "yes"]
    # A call in one run of three is a miss, the most of one run shown.
    assert cells(lines, "at rest paused 10 s (3 runs): timers set") == ["3", "-", "-", "0", "NO"]
    assert cells(lines, "at rest paused 10 s (3 runs): timer callbacks") == ["2", "-", "-", "0", "NO"]
    # The busy time: the runs' medians, 0.4 against 0.4.
    assert cells(lines, "at rest ready 10 s: main thread busy") == ["0.4", "0.4", "-", "<= floor + 1 ms", "yes"]
    assert cells(lines, "at rest paused 10 s: main thread busy") == ["0.4", "-", "-", "-", "-"]
    # 4 ms over 4 ticks against 3 ms over 4.
    assert cells(lines, "CPU of a jump at 300 ms") == ["1.000", "0.750", "1.33", "ratio <= 1.2", "NO"]
    # One tick late by 1 ms (0.5 for the floor), the next on time: the
    # period is exact, the deviations 0, 0, 1, 1 (0.5, 0.5).
    assert cells(lines, "timer 600 ms: period") == ["600.000", "600.000", "-", "floor +- 0.5 ms", "yes"]
    assert cells(lines, "median deviation")[:2] == ["0.500", "0.250"]
    assert cells(lines, "largest deviation")[:2] == ["1.000", "0.500"]
    assert cells(lines, "picture decodes per run") == ["1/1", "1/1", "-", "1", "yes"]
    whole = [line for line in lines if line.startswith("| the whole page")]
    assert whole == [f"| {'the whole page':<42} | {'1,300 / 500 / 390':>33} | {'1,200 / 450 / 370':>33} |"]


def test_web_table_when_a_part_is_missing():
    seen = web_seen()
    seen["timer"] = [r for r in seen["timer"] if r["kind"] == "game"]
    del seen["decodes"]
    seen["idle"] = {}
    lines = figures.web_table(seen)
    assert cells(lines, "CPU of a jump at 300 ms") == ["n/a", "n/a", "n/a", "ratio <= 1.2", "n/a"]
    assert cells(lines, "timer 300 ms: period")[:2] == ["300.000", "n/a"]
    assert cells(lines, "at rest ready 10 s: timers set") == ["n/a", "-", "-", "0", "n/a"]
    assert cells(lines, "at rest ready 10 s: main thread busy") == ["n/a", "-", "-", "-", "-"]
    assert cells(lines, "picture decodes per run") == ["n/a", "n/a", "-", "1", "n/a"]


def test_web_command_makes_the_table_again(tmp_path, capsys):
    import json
    (tmp_path / "web.json").write_text(json.dumps(web_seen()), encoding="utf-8")
    assert figures.main(["web", str(tmp_path)]) == 0
    assert "| the whole page" in capsys.readouterr().out
    assert figures.main(["web", str(tmp_path / "nothing")]) == 2
