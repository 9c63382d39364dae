#!/usr/bin/env bash
# Measures the game against the floor (a bare Qt window of the same controls)
# under a private Xvfb, from outside both programs, and prints one table.
#
#   bench/run.sh [build-dir]
#
# Needs: Xvfb, xdotool, libfaketime, python3 (bench/figures.py makes the
# table from what this script writes down), and the build's melteshok,
# bench_floor, bench_launch, first_frame_probe.so (bench_micro when Google
# Benchmark was found).  Times on a shared machine wander; every comparison is made pair by
# pair in the same run, and the table gives medians of the pairs' ratios.
#
# Knobs (environment): BENCH_PAIRS (start-up pairs, 21), BENCH_TICK_PAIRS
# (per-tick pairs, 5), BENCH_TICKS (ticks per per-tick run, 22), BENCH_IDLE_S
# (seconds per resting state, 10), BENCH_REST_S (the long rest, 40),
# BENCH_KEEP=1 keeps the work folder (the probe's logs) for a closer look;
# bench/figures.py linux FOLDER makes its table again.
set -u

build=$(cd "${1:-build}" 2>/dev/null && pwd) || { echo "run.sh: no build folder '${1:-build}'" >&2; exit 2; }

pairs=${BENCH_PAIRS:-21}
tick_pairs=${BENCH_TICK_PAIRS:-5}
ticks=${BENCH_TICKS:-22}
idle_s=${BENCH_IDLE_S:-10}
rest_s=${BENCH_REST_S:-40}
interval_ms=300

game=$build/melteshok
floor=$build/bench/bench_floor
launch=$build/bench/bench_launch
probe=$build/bench/first_frame_probe.so
micro=$build/bench/bench_micro

for f in "$game" "$floor" "$launch" "$probe"; do
    [ -x "$f" ] || [ -f "$f" ] || { echo "run.sh: $f is missing; build first (make bench builds)" >&2; exit 2; }
done
for tool in Xvfb xdotool python3; do
    command -v "$tool" >/dev/null 2>&1 || { echo "run.sh: '$tool' is not installed (make test-deps installs it)" >&2; exit 2; }
done
faketime_lib=$(find /usr/lib /usr/lib64 -name libfaketime.so.1 -path '*faketime*' 2>/dev/null | head -n1)
[ -n "$faketime_lib" ] || { echo "run.sh: libfaketime is not installed (make test-deps installs it)" >&2; exit 2; }

here=$(cd "$(dirname "$0")" && pwd)
me=run.sh
launcher=("$launch")
# shellcheck source-path=SCRIPTDIR source=common.sh
. "$here/common.sh"
begin_work melteshok-bench

start_xvfb
export QT_QPA_PLATFORM=xcb

# Where the pointer rests between actions: a strip of the client area no
# control ever reaches (x 600..688 of the client), in both windows.
park_pointer() { xdotool mousemove 832 414; }

# The program's visible window: sets $window and $menu (the menu bar's
# height: the client area is 426 high and starts below it).
find_window() {
    local pid=$1
    window=$(timeout 20 xdotool search --sync --onlyvisible --pid "$pid" 2>/dev/null | head -n1)
    [ -n "$window" ] || { say "run.sh: no window of pid $pid"; return 1; }
    measure_menu
}

# Clicks on the menu's "Сложно" (at window coordinates).
click_menu_hard() { xdotool mousemove --window "$window" 138 $((menu / 2)) click 1; }

# --- start-up to the first frame, and the peak memory then ---
# The probe ends the program after its first frame has reached the server.
first_frame() {
    local program=$1 out=$work/first.txt
    rm -f "$out"
    park_pointer
    LD_PRELOAD=$probe BENCH_PROBE_OUT=$out timeout 30 "$launch" "$program" >>"$work/programs.log" 2>&1
    if [ -s "$out" ]; then
        sed 's/[a-z_]*=//g' "$out"   # ns cpu_ns kb decodes
    else
        echo "nan nan nan nan"
    fi
}

say "start-up: $pairs pairs, game then floor..."
first_frame "$game" >/dev/null; first_frame "$floor" >/dev/null   # warm the caches
: >"$work/startup.txt"
for i in $(seq "$pairs"); do
    read -r g_ns g_cpu g_kb g_dec < <(first_frame "$game")
    read -r f_ns f_cpu f_kb _ < <(first_frame "$floor")
    echo "$g_ns $f_ns $g_cpu $f_cpu $g_kb $f_kb $g_dec" >>"$work/startup.txt"
done

# --- the game at rest: ready, paused, caught ---
# The picture is decoded once per run of the game: the logs of the runs
# that count its decodes.
: >"$work/decode-logs.txt"
counts_decodes() { echo "${1##*/}" >>"$work/decode-logs.txt"; }   # log

# A resting state is measured from 1.5 s after the last input: a pointer
# motion over any Qt widget arms Qt's tooltip wake-up (700 ms), which is the
# input's doing, not the state's.  Each state is measured in a program of its
# own within 20 s of its start: 30 s after its first paint Qt flushes its
# pixmap cache and lets its idle pool threads go, once, in any Qt program;
# the "rest" row covers that moment, game and floor side by side.

say "idle: ready (game and floor), paused, caught, ${idle_s} s each; rest ${rest_s} s..."
: >"$work/idle-spans.txt"
park_pointer
log=$work/idle-ready.log; counts_decodes "$log"
start_program "$game" LD_PRELOAD="$probe" BENCH_PROBE_MODE=count BENCH_PROBE_OUT="$log"
game_pid=$last_pid
start_program "$floor" LD_PRELOAD="$probe" BENCH_PROBE_MODE=count BENCH_PROBE_OUT="$work/idle-floor.log"
floor_pid=$last_pid
if find_window "$game_pid" && find_window "$floor_pid"; then
    sleep 1.5
    snapshot "$game_pid" g0; snapshot "$floor_pid" f0
    sleep "$idle_s"
    snapshot "$game_pid" g1; snapshot "$floor_pid" f1
    difference g0 g1 ready-game; difference f0 f1 ready-floor
    sleep $((rest_s - idle_s))
    snapshot "$game_pid" g2; snapshot "$floor_pid" f2
    difference g0 g2 rest-game; difference f0 f2 rest-floor
fi
stop_program "$game_pid"; stop_program "$floor_pid"

log=$work/idle-paused.log; counts_decodes "$log"
start_program "$game" LD_PRELOAD="$probe" BENCH_PROBE_MODE=count BENCH_PROBE_OUT="$log"
pid=$last_pid
if find_window "$pid"; then
    sleep 0.5
    click_client 92 404        # Старт
    sleep 0.3
    click_client 228 404       # Пауза
    park_pointer
    sleep 1.5
    snapshot "$pid" p0; sleep "$idle_s"; snapshot "$pid" p1
    difference p0 p1 paused-game
fi
stop_program "$pid"

# The UTC clock is frozen at noon so that the horse lands on cell 7, client
# (225,225), on every jump; the monotonic clock (the timers') runs.
frozen_env=(LD_PRELOAD="$faketime_lib:$probe" FAKETIME="2026-01-01 12:00:00" FAKETIME_DONT_FAKE_MONOTONIC=1)
log=$work/idle-caught.log; counts_decodes "$log"
start_program "$game" "${frozen_env[@]}" BENCH_PROBE_MODE=count BENCH_PROBE_OUT="$log"
pid=$last_pid
if find_window "$pid"; then
    sleep 0.5
    click_client 92 404        # Старт
    park_pointer
    sleep 1.5                  # one jump at 1000 ms: the horse to (225,225)
    click_client 261 253       # the horse
    park_pointer
    sleep 1.5
    snapshot "$pid" c0; sleep "$idle_s"; snapshot "$pid" c1
    difference c0 c1 caught-game
fi
stop_program "$pid"

# --- per tick at 300 ms: game against floor ---
# A tick is timed where it starts: the event loop's wait ended by its timeout
# ("T" lines of the probe).  Its deviation is counted twice: as seen, and
# with the main thread's wait for a CPU after that timeout taken out (what a
# busy machine adds; a late tick is made up by the next, as precise timers do
# not drift).  A gap of k intervals (a wake missed) counts k ticks.  The
# lines of the log that a run measures go to tick-runs.txt.
tick_run() {  # kind number
    local kind=$1 log=$work/tick-$1-$2.log
    park_pointer
    if [ "$kind" = game ]; then
        counts_decodes "$log"
        start_program "$game" LD_PRELOAD="$probe" BENCH_PROBE_MODE=count BENCH_PROBE_OUT="$log"
    else
        start_program "$floor" LD_PRELOAD="$probe" BENCH_PROBE_MODE=count BENCH_PROBE_OUT="$log" \
            BENCH_FLOOR_RUN=$interval_ms
    fi
    local pid=$last_pid
    if ! find_window "$pid"; then
        stop_program "$pid"; echo "$kind $2 -" >>"$work/tick-runs.txt"; return
    fi
    if [ "$kind" = game ]; then
        sleep 0.3
        click_menu_hard            # Сложно: 300 ms
        sleep 0.3
        click_client 92 404        # Старт
        park_pointer
    fi
    sleep 1
    local from to
    from=$(wc -l <"$log")
    sleep "$(seconds $((ticks * interval_ms + 50)))"
    to=$(wc -l <"$log")
    stop_program "$pid"
    echo "$kind $2 $from $to" >>"$work/tick-runs.txt"
}

say "per tick: $tick_pairs pairs of $ticks ticks at ${interval_ms} ms..."
: >"$work/tick-runs.txt"
for i in $(seq "$tick_pairs"); do
    tick_run game "$i"
    tick_run floor "$i"
done

# --- the frozen clock: every jump after the first lands where the controls
# stand, so nothing may be put to the server after the first tick ---
say "frozen clock at 300 ms..."
log=$work/frozen.log; counts_decodes "$log"
park_pointer
start_program "$game" "${frozen_env[@]}" BENCH_PROBE_MODE=count BENCH_PROBE_OUT="$log"
pid=$last_pid
if find_window "$pid"; then
    sleep 0.3
    click_menu_hard
    sleep 0.3
    click_client 92 404
    park_pointer
    # The first burst of puts from 150 ms after the click on is the first
    # tick's; every put after that burst counts against the goal.
    now_ns >"$work/frozen.txt"
    sleep "$(seconds $((11 * interval_ms)))"
fi
stop_program "$pid"

# --- micro-benchmarks ---
if [ -x "$micro" ]; then
    say "micro-benchmarks..."
    "$micro" --benchmark_min_time=0.3 --benchmark_format=csv >"$work/micro.csv" 2>>"$work/programs.log"
fi

# --- the table ---
table linux
echo
echo "$(date -u '+%Y-%m-%d %H:%M:%S UTC'), nproc $(nproc), load average $(cut -d' ' -f1-3 /proc/loadavg)"
