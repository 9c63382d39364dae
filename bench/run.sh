#!/usr/bin/env bash
# Measures the game against the floor (a bare Qt window of the same controls)
# under a private Xvfb, from outside both programs, and prints one table.
#
#   bench/run.sh [build-dir]
#
# Needs: Xvfb, xdotool, libfaketime, and the build's melteshok, bench_floor,
# bench_launch, first_frame_probe.so (bench_micro when Google Benchmark was
# found).  Times on a shared machine wander; every comparison is made pair by
# pair in the same run, and the table gives medians of the pairs' ratios.
#
# Knobs (environment): BENCH_PAIRS (start-up pairs, 21), BENCH_TICK_PAIRS
# (per-tick pairs, 5), BENCH_TICKS (ticks per per-tick run, 22), BENCH_IDLE_S
# (seconds per resting state, 10), BENCH_REST_S (the long rest, 40),
# BENCH_KEEP=1 keeps the work folder (the probe's logs) for a closer look.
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
for tool in Xvfb xdotool awk; do
    command -v "$tool" >/dev/null 2>&1 || { echo "run.sh: '$tool' is not installed (make test-deps installs it)" >&2; exit 2; }
done
faketime_lib=$(find /usr/lib /usr/lib64 -name libfaketime.so.1 -path '*faketime*' 2>/dev/null | head -n1)
[ -n "$faketime_lib" ] || { echo "run.sh: libfaketime is not installed (make test-deps installs it)" >&2; exit 2; }

here=$(cd "$(dirname "$0")" && pwd)
me=run.sh
launcher=("$launch")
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
    local HEIGHT=0 WIDTH=0 X=0 Y=0 SCREEN=0
    eval "$(xdotool getwindowgeometry --shell "$window")"
    menu=$((HEIGHT - 426))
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
    read -r f_ns f_cpu f_kb f_dec < <(first_frame "$floor")
    echo "$g_ns $f_ns $g_cpu $f_cpu $g_kb $f_kb $g_dec" >>"$work/startup.txt"
done

# --- the game at rest: ready, paused, caught ---
decode_logs=()

# A resting state is measured from 1.5 s after the last input: a pointer
# motion over any Qt widget arms Qt's tooltip wake-up (700 ms), which is the
# input's doing, not the state's.  Each state is measured in a program of its
# own within 20 s of its start: 30 s after its first paint Qt flushes its
# pixmap cache and lets its idle pool threads go, once, in any Qt program;
# the "rest" row covers that moment, game and floor side by side.

say "idle: ready (game and floor), paused, caught, ${idle_s} s each; rest ${rest_s} s..."
: >"$work/idle.txt"
park_pointer
log=$work/idle-ready.log; decode_logs+=("$log")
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

log=$work/idle-paused.log; decode_logs+=("$log")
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
log=$work/idle-caught.log; decode_logs+=("$log")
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
# ("T" lines of the probe).  Its deviation is written twice: as seen, and
# with the main thread's wait for a CPU after that timeout taken out (what a
# busy machine adds; a late tick is made up by the next, as precise timers do
# not drift).  A gap of k intervals (a wake missed) counts k ticks.
wakes() {  # log from-line to-line deviations-file -> "wakes ticks"
    awk -v from="$2" -v to="$3" -v iv=$((interval_ms * 1000000)) -v devs="$4" '
        NR <= from || NR > to || $1 != "T" { next }
        { n++; t[n] = $2; w[n] = $4 - $5 }
        END {
            for (i = 2; i <= n; i++) {
                dt = t[i] - t[i - 1]; k = int(dt / iv + 0.5); if (k < 1) k = 1
                d = dt - k * iv; if (d < 0) d = -d
                dc = dt - w[i] + w[i - 1] - k * iv; if (dc < 0) dc = -dc
                print d, dc >> devs
                total += k
            }
            print n - 1, total + 0
        }' "$1"
}

tick_run() {  # kind number -> "ticks cpu_ns" in $work/tick-result.txt
    local kind=$1 log=$work/tick-$1-$2.log
    echo "0 0" >"$work/tick-result.txt"
    park_pointer
    if [ "$kind" = game ]; then
        decode_logs+=("$log")
        start_program "$game" LD_PRELOAD="$probe" BENCH_PROBE_MODE=count BENCH_PROBE_OUT="$log"
    else
        start_program "$floor" LD_PRELOAD="$probe" BENCH_PROBE_MODE=count BENCH_PROBE_OUT="$log" \
            BENCH_FLOOR_RUN=$interval_ms
    fi
    local pid=$last_pid
    if ! find_window "$pid"; then stop_program "$pid"; return; fi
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
    sleep "$(awk -v n="$ticks" -v iv="$interval_ms" 'BEGIN { printf "%.3f", n * iv / 1000 + 0.05 }')"
    to=$(wc -l <"$log")
    stop_program "$pid"
    local n_wakes n_ticks
    read -r n_wakes n_ticks < <(wakes "$log" "$from" "$to" "$work/dev-$kind.txt")
    # Nearly every wake is one tick; far fewer wakes than ticks means the
    # program did not run at the interval (a click that missed "Сложно").
    if [ "${n_wakes:-0}" -lt 1 ] || [ $((n_ticks * 2)) -gt $((n_wakes * 3)) ]; then
        say "run.sh: $kind run $2 did not tick every ${interval_ms} ms ($n_wakes wakes for $n_ticks ticks)"
    fi
    bursts "$log" "$from" "$to" "$work/frame-$kind.txt" >"$work/tick-result.txt"
}

say "per tick: $tick_pairs pairs of $ticks ticks at ${interval_ms} ms..."
: >"$work/ticks.txt"
for k in game floor; do : >"$work/dev-$k.txt"; : >"$work/frame-$k.txt"; done
for i in $(seq "$tick_pairs"); do
    tick_run game "$i"; read -r g_ticks g_cpu <"$work/tick-result.txt"
    tick_run floor "$i"; read -r f_ticks f_cpu <"$work/tick-result.txt"
    echo "$g_ticks $g_cpu $f_ticks $f_cpu" >>"$work/ticks.txt"
done

# --- the frozen clock: every jump after the first lands where the controls
# stand, so nothing may be put to the server after the first tick ---
say "frozen clock at 300 ms..."
log=$work/frozen.log; decode_logs+=("$log")
park_pointer
start_program "$game" "${frozen_env[@]}" BENCH_PROBE_MODE=count BENCH_PROBE_OUT="$log"
pid=$last_pid
frozen_after=nan; frozen_first=0
if find_window "$pid"; then
    sleep 0.3
    click_menu_hard
    sleep 0.3
    click_client 92 404
    park_pointer
    t_click=$(now_ns)
    sleep "$(awk -v iv="$interval_ms" 'BEGIN { printf "%.3f", 11 * iv / 1000 }')"
    # The first burst of puts from 150 ms after the click on is the first
    # tick's; every put after that burst counts against the goal.
    read -r frozen_first frozen_after < <(awk -v t0="$t_click" '
        $1 != "P" || $2 < t0 + 150000000 { next }
        !after && (first == 0 || $2 - first_end <= 100000000) { first++; first_end = $2; next }
        { after++ }
        END { print first + 0, after + 0 }' "$log")
fi
stop_program "$pid"

# --- decoding the picture: once per run of the game ---
decodes_min=nan; decodes_max=nan
for l in "${decode_logs[@]}"; do
    [ -f "$l" ] && grep -c '^D ' "$l"
done >"$work/decodes.txt"
awk '{ print $7 }' "$work/startup.txt" >>"$work/decodes.txt"
if [ -s "$work/decodes.txt" ]; then
    decodes_min=$(sort -g "$work/decodes.txt" | head -n1)
    decodes_max=$(maximum <"$work/decodes.txt")
fi
decode_runs=$(wc -l <"$work/decodes.txt")

# --- micro-benchmarks ---
micro_tick=; micro_tick_moving=; micro_decode=; micro_decode_bare=; micro_decode_ratio=-
if [ -x "$micro" ]; then
    say "micro-benchmarks..."
    "$micro" --benchmark_min_time=0.3 --benchmark_format=csv >"$work/micro.csv" 2>>"$work/programs.log"
    # name,iterations,real_time,cpu_time,time_unit,...: the CPU time, readable.
    micro_value() {
        awk -F, -v name="\"$1\"" '$1 == name {
            v = $4; u = $5
            if (u == "ns" && v >= 1000) { v /= 1000; u = "us" }
            if (u == "us" && v >= 1000) { v /= 1000; u = "ms" }
            printf "%.1f %s\n", v, u }' "$work/micro.csv"
    }
    micro_tick=$(micro_value BM_GameTick_FixedClock)
    micro_tick_moving=$(micro_value BM_GameTick_MovingClock)
    micro_decode=$(micro_value BM_DecodeHorse)
    micro_decode_bare=$(micro_value BM_DecodeHorse_Bare)
    micro_decode_ratio=$(awk -F, '$1 == "\"BM_DecodeHorse\"" { a = $4 } $1 == "\"BM_DecodeHorse_Bare\"" { b = $4 }
        END { if (a > 0 && b > 0) printf "%.2f\n", a / b; else print "n/a" }' "$work/micro.csv")
fi

# --- the table ---
shared_figures
table_start "Мельтешок: game against the floor (a bare Qt 6 window of the same controls)"
for s in ready paused caught; do
    c=$(idle_get "$s-game" 2); u=$(idle_get "$s-game" 3)
    fc=-; fu=-
    if [ "$s" = ready ]; then fc=$(idle_get ready-floor 2); fu=$(num "$(ms_of "$(idle_get ready-floor 3)")" 3); fi
    row "idle $s ${idle_s} s: context switches" "${c:-n/a}" "${fc:-n/a}" "-" "0" "$(met "${c:-nan}" "==" 0)"
    row "idle $s ${idle_s} s: CPU, ms" "$(num "$(ms_of "$u")" 3)" "$fu" "-" "-" "-"
done
c=$(idle_get rest-game 2); fc=$(idle_get rest-floor 2)
row "rest ${rest_s} s from start: switches (Qt at 30 s)" "${c:-n/a}" "${fc:-n/a}" "-" "<= floor" \
    "$(awk -v a="${c:-nan}" -v b="${fc:-nan}" 'BEGIN { if (a == "nan" || b == "nan") print "n/a"; else print (a + 0 <= b + 0) ? "yes" : "NO" }')"
row "CPU per tick at ${interval_ms} ms, us (median)" "$(num "$tick_game_us" 0)" "$(num "$tick_floor_us" 0)" \
    "$(num "$tick_ratio")" "ratio <= 1.2" "$(met "$tick_ratio" "<=" 1.2)"
row "  ticks measured ($tick_pairs pairs)" "$tick_count_game" "$tick_count_floor" "-" "-" "-"
row "frozen clock: puts after the first tick" "$frozen_after" "-" "-" "0" "$(met "$frozen_after" "==" 0)"
row "  puts of the first tick" "$frozen_first" "-" "-" "> 0" "$( [ "${frozen_first:-0}" -gt 0 ] && echo yes || echo NO)"
row "timer: largest deviation, ms ($dev_n ticks)" "$(num "$dev_max_game")" "$(num "$dev_max_floor")" "-" "<= 2 ms" \
    "$(met "$dev_max_game" "<=" 2)"
row "timer: median deviation, ms" "$(num "$dev_med_game" 3)" "$(num "$dev_med_floor" 3)" "-" "<= 0.5 ms" \
    "$(met "$dev_med_game" "<=" 0.5)"
row "  ticks off by more than 2 ms" "$over2_game" "$over2_floor" "-" "-" "-"
row "  largest, waits for a CPU taken out, ms" "$(num "$devw_max_game")" "$(num "$devw_max_floor")" "-" "<= 2 ms" \
    "$(met "$devw_max_game" "<=" 2)"
row "  median, waits for a CPU taken out, ms" "$(num "$devw_med_game" 3)" "$(num "$devw_med_floor" 3)" "-" "<= 0.5 ms" \
    "$(met "$devw_med_game" "<=" 0.5)"
row "  frame to frame (puts): largest, ms" "$(num "$frame_max_game")" "$(num "$frame_max_floor")" "-" "-" "-"
row "  frame to frame (puts): median, ms" "$(num "$frame_med_game" 3)" "$(num "$frame_med_floor" 3)" "-" "-" "-"
row "picture decodes per run (min/max, $decode_runs runs)" "$decodes_min/$decodes_max" "-" "-" "1" \
    "$( [ "$decodes_min" = 1 ] && [ "$decodes_max" = 1 ] && echo yes || echo NO)"
row "micro: one tick of the rules, fixed clock" "${micro_tick:-n/a}" "-" "-" "-" "-"
row "micro: one tick of the rules, moving clock" "${micro_tick_moving:-n/a}" "-" "-" "-" "-"
row "micro: decode the horse (load + Bitmap)" "${micro_decode:-n/a}" "${micro_decode_bare:-n/a}" "$micro_decode_ratio" "-" "-"
echo
echo "$(date -u '+%Y-%m-%d %H:%M:%S UTC'), nproc $(nproc), load average $(cut -d' ' -f1-3 /proc/loadavg)"
