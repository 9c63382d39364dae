#!/usr/bin/env bash
# Measures the Windows build of the game against the Windows build of the
# floor (a bare Qt window of the same controls, bench/floor_window.cpp),
# both run side by side under the same Wine on a private Xvfb with a prefix
# of its own, from outside both programs, and prints one table in the form
# of bench/run.sh's.
#
#   bench/run_windows.sh WINDOWS_BUILD LINUX_BUILD ZIP
#
# WINDOWS_BUILD holds the unstripped melteshok.exe and bench/bench_floor.exe
# (their symbols give the address of libjpeg's jpeg_start_decompress, which
# is linked into each program); the game measured is the zip's, the floor a
# stripped copy of bench_floor.exe put beside it, so that both load the same
# Qt from the same folder.  LINUX_BUILD holds bench/bench_launch and
# bench/wine_probe.so.
#
# Needs: Wine (wine64), Xvfb, xdotool, gdb, libfaketime, mingw-w64's
# strip, python3 (bench/figures.py makes the table from what this script
# writes down; bench/pe_image.py reads the programs' symbols).  Wine's
# absolute times are not Windows'; every comparison is made game against
# floor in the same run, pair by pair, and the table gives medians of the
# pairs' ratios.
#
# Knobs (environment): BENCH_PAIRS (start-up pairs, 21), BENCH_TICK_PAIRS
# (per-tick pairs, 5), BENCH_TICKS (ticks per per-tick run, 22),
# BENCH_IDLE_S (seconds per resting state, 10), BENCH_REST_S (the long
# rest, 40), BENCH_DECODE_RUNS (runs under the debugger, 3), BENCH_KEEP=1
# keeps the work folder (the probe's logs, the prefix) for a closer look;
# bench/figures.py windows FOLDER makes its table again.
set -u

usage="usage: run_windows.sh WINDOWS_BUILD LINUX_BUILD ZIP"
windows_build=$(cd "${1:?$usage}" 2>/dev/null && pwd) || { echo "run_windows.sh: no folder '$1'" >&2; exit 2; }
linux_build=$(cd "${2:?$usage}" 2>/dev/null && pwd) || { echo "run_windows.sh: no folder '$2'" >&2; exit 2; }
zip=${3:?$usage}
zip=$(cd "$(dirname "$zip")" 2>/dev/null && pwd)/$(basename "$zip")
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/.." && pwd)

pairs=${BENCH_PAIRS:-21}
tick_pairs=${BENCH_TICK_PAIRS:-5}
ticks=${BENCH_TICKS:-22}
idle_s=${BENCH_IDLE_S:-10}
rest_s=${BENCH_REST_S:-40}
decode_runs=${BENCH_DECODE_RUNS:-3}
interval_ms=300

launch=$linux_build/bench/bench_launch
probe=$linux_build/bench/wine_probe.so
game_symbols=$windows_build/melteshok.exe
floor_symbols=$windows_build/bench/bench_floor.exe
for f in "$launch" "$probe" "$game_symbols" "$floor_symbols" "$zip"; do
    [ -f "$f" ] || { echo "run_windows.sh: $f is missing; build first (make windows-bench builds)" >&2; exit 2; }
done
for tool in Xvfb xdotool gdb pgrep python3 x86_64-w64-mingw32-strip; do
    command -v "$tool" >/dev/null 2>&1 ||
        { echo "run_windows.sh: '$tool' is not installed (make windows-test-deps installs it)" >&2; exit 2; }
done
loader=$("$top/tools/windows/wine.sh" --loader) || exit 2
wineserver="$(dirname "$loader")/wineserver"
faketime_lib=$(find /usr/lib /usr/lib64 -name libfaketime.so.1 -path '*faketime*' 2>/dev/null | head -n1)
[ -n "$faketime_lib" ] || { echo "run_windows.sh: libfaketime is not installed (make test-deps installs it)" >&2; exit 2; }

me=run_windows.sh
launcher=("$launch" "$loader")
# shellcheck source-path=SCRIPTDIR source=common.sh
. "$here/common.sh"
begin_work melteshok-windows-bench
export WINEPREFIX="$work/prefix"
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# The floor's picture, the game's horse (the game carries its own).
export BENCH_HORSE_JPG="Z:$top/assets/horse.jpg"
cleanup_more() { [ -d "$WINEPREFIX" ] && "$wineserver" -k 2>/dev/null && "$wineserver" -w 2>/dev/null; }

# --- the programs: the zip's game, the floor beside it ---
mkdir -p "$work/unpacked"
(cd "$work/unpacked" && cmake -E tar xf "$zip") || { say "run_windows.sh: cannot unpack $zip"; exit 1; }
game=$(find "$work/unpacked" -name melteshok.exe | head -n1)
[ -n "$game" ] || { say "run_windows.sh: no melteshok.exe in $zip"; exit 1; }
floor=$(dirname "$game")/bench_floor.exe
x86_64-w64-mingw32-strip --strip-unneeded -o "$floor" "$floor_symbols" || exit 1

# Where libjpeg's jpeg_start_decompress lies in a program (its symbols are
# in the unstripped build), and its first 8 bytes there as one
# little-endian number, read from the file the program runs from: the
# debugger checks them before it puts its breakpoint there.
decoder_address() { python3 "$here/pe_image.py" address "$1" jpeg_start_decompress; }  # unstripped-exe
first_bytes() { python3 "$here/pe_image.py" bytes "$1" "$2"; }  # exe address
game_decoder=$(decoder_address "$game_symbols")
floor_decoder=$(decoder_address "$floor_symbols")
if [ -z "$game_decoder" ] || [ -z "$floor_decoder" ]; then
    say "run_windows.sh: jpeg_start_decompress is not among the programs' symbols"; exit 1
fi
game_decoder_bytes=$(first_bytes "$game" "$game_decoder")
floor_decoder_bytes=$(first_bytes "$floor" "$floor_decoder")
if [ "$game_decoder_bytes" != "$(first_bytes "$game_symbols" "$game_decoder")" ] ||
   [ "$floor_decoder_bytes" != "$(first_bytes "$floor_symbols" "$floor_decoder")" ]; then
    say "run_windows.sh: the zip's melteshok.exe is not the build's (make windows-bench makes both anew)"
    exit 1
fi

start_xvfb

# --- the prefix, and Wine's own start-up out of the way: the server, the
# prefix's services, and the desktop process run before anything is
# measured.  The desktop process (explorer.exe /desktop) is started by the
# first program that needs the desktop, and the server closes the desktop
# a second after the last program using it has gone: every program started
# after a pause would start it anew, beside itself.  A program that waits
# for ever (cmd.exe reading a pipe nobody writes to) keeps it open ---
say "a Wine prefix of its own..."
"$top/tools/windows/prepare_prefix.sh" "$WINEPREFIX" || exit 1
"$wineserver" -p
"$loader" wineboot </dev/null >/dev/null 2>&1
mkfifo "$work/keeper"
"$loader" cmd.exe <"$work/keeper" >/dev/null 2>&1 &
started+=("$!")
exec 5>"$work/keeper"
# The server of this prefix: the one working in the folder named after the
# prefix's device and inode.
server_dir=$(printf 'server-%x-%x' "0x$(stat -c %D "$WINEPREFIX")" "$(stat -c %i "$WINEPREFIX")")
server_pid=
for p in $(pgrep '^wineserver'); do
    case "$(readlink "/proc/$p/cwd" 2>/dev/null)" in */"$server_dir") server_pid=$p ;; esac
done
[ -n "$server_pid" ] || say "run_windows.sh: the prefix's wineserver was not found; its CPU is left out"
# CPU of the server so far, in ns (its one thread's schedstat).
server_cpu() { if [ -n "$server_pid" ]; then cut -d' ' -f1 "/proc/$server_pid/schedstat" 2>/dev/null || echo 0; else echo 0; fi; }

# Where the pointer rests between actions: the screen's far corner, off
# every window.  (On Linux it rests inside the windows; under Wine a pointer
# over a Qt window wakes the program every 400 ms: Qt asks to be told when
# the pointer leaves (TrackMouseEvent), and Wine finds that out by looking
# at the pointer on a timer of its hover time, where Windows needs no such
# timer.)
park_pointer() { xdotool mousemove 1270 1010; }

# The program's main window (titled "Мельтешок"; the game's task-bar
# window, "Мельтешок v 1.0", is another): sets $window and $menu (the
# menu bar's height: the client area is 426 high and starts below it).
# Under Wine with no window manager the X window is the Windows client area.
find_window() {
    local pid=$1
    window=$(timeout 30 xdotool search --sync --all --onlyvisible --pid "$pid" --name '^Мельтешок$' 2>/dev/null | head -n1)
    [ -n "$window" ] || { say "run_windows.sh: no window of pid $pid"; return 1; }
    measure_menu
}

hard_x=124
# Clicks on the menu's "Сложно" (the third item, x 102..150 in the prefix's
# Tahoma).
click_menu_hard() { xdotool mousemove --window "$window" "$hard_x" $((menu / 2)) click 1; }

# --- start-up to the first frame, and the peak memory then ---
# The probe ends the program right after its first put of at least 100,000
# pixels (a window's; Wine also puts the cursor and the icons, far smaller)
# has reached the server.
first_frame() {
    local program=$1 out=$work/first.txt
    rm -f "$out"
    park_pointer
    LD_PRELOAD=$probe BENCH_PROBE_OUT=$out BENCH_PROBE_MIN_PUT=100000 \
        BENCH_PROBE_GRAPHICS_OUT="$work/graphics-${program##*/}.txt" \
        timeout 60 "$launch" "$loader" "$program" >>"$work/programs.log" 2>&1
    if [ -s "$out" ]; then
        sed 's/[a-z_]*=//g' "$out"   # ns cpu_ns kb puts
    else
        echo "nan nan nan nan"
    fi
}

say "start-up: $pairs pairs, game then floor..."
# Warm-up: the first program to show a window starts the desktop process;
# and the programs' files come into the page cache.
for _ in 1 2; do first_frame "$game" >/dev/null; first_frame "$floor" >/dev/null; done
: >"$work/startup.txt"
for i in $(seq "$pairs"); do
    read -r g_ns g_cpu g_kb g_puts < <(first_frame "$game")
    read -r f_ns f_cpu f_kb f_puts < <(first_frame "$floor")
    echo "$g_ns $f_ns $g_cpu $f_cpu $g_kb $f_kb $g_puts $f_puts" >>"$work/startup.txt"
done

# --- at rest: ready, paused, caught; the floor at rest beside each ---
# The threads of a process, "tid name", for the log of each state (kept
# with BENCH_KEEP=1).
threads() { local t; for t in /proc/"$1"/task/*; do echo "${t##*/} $(cat "$t/comm" 2>/dev/null)"; done; }

say "idle: ready, paused, caught (each beside a floor at rest), ${idle_s} s each; rest ${rest_s} s..."
: >"$work/idle-spans.txt"
frozen_env=(LD_PRELOAD="$faketime_lib:$probe" FAKETIME="2026-01-01 12:00:00" FAKETIME_DONT_FAKE_MONOTONIC=1 TZ=UTC)

# As on Linux: measured from 1.5 s after the last input (a pointer motion
# over a Qt widget arms Qt's tooltip wake-up, 700 ms), each state in
# programs of their own within 20 s of their start (30 s after start Qt
# flushes its pixmap cache, which the window icon's handles filled, once:
# the "rest" row covers that moment, game and floor side by side).
measure_state() {  # state game-pid floor-pid
    sleep 1.5
    snapshot "$2" "$1-g0"; snapshot "$3" "$1-f0"
    sleep "$idle_s"
    snapshot "$2" "$1-g1"; snapshot "$3" "$1-f1"
    difference "$1-g0" "$1-g1" "$1-game"; difference "$1-f0" "$1-f1" "$1-floor"
    { echo "== $1: game $2"; threads "$2"; cat "$work/snap-$1-g1.txt"; echo "== $1: floor $3"; threads "$3"
      cat "$work/snap-$1-f1.txt"; } >>"$work/threads.log"
}

park_pointer
start_program "$game" LD_PRELOAD="$probe" BENCH_PROBE_MODE=count BENCH_PROBE_OUT="$work/idle-ready.log"
game_pid=$last_pid
start_program "$floor" LD_PRELOAD="$probe" BENCH_PROBE_MODE=count BENCH_PROBE_OUT="$work/idle-floor.log"
floor_pid=$last_pid
if find_window "$game_pid" && find_window "$floor_pid"; then
    measure_state ready "$game_pid" "$floor_pid"
    sleep $((rest_s - idle_s))
    snapshot "$game_pid" rest-g2; snapshot "$floor_pid" rest-f2
    difference ready-g0 rest-g2 rest-game; difference ready-f0 rest-f2 rest-floor
fi
stop_program "$game_pid"; stop_program "$floor_pid"

# The paused and the caught game: its clicks made first, then the floor
# started beside it (both windows stand at (192,114), and a click must
# not reach the floor).
floor_beside() {  # -> $floor_pid, its window found; $window stays the game's
    local game_window=$window game_menu=$menu
    start_program "$floor" LD_PRELOAD="$probe" BENCH_PROBE_MODE=count BENCH_PROBE_OUT="$work/idle-floor-$1.log"
    floor_pid=$last_pid
    find_window "$floor_pid"
    local found=$?
    window=$game_window; menu=$game_menu
    return $found
}

# A click that changed the game repaints it: puts after its time (the
# table's maker looks).
puts_since() { echo "${1##*/} $2 $3" >>"$work/clicks.txt"; }  # log time-ns what

start_program "$game" LD_PRELOAD="$probe" BENCH_PROBE_MODE=count BENCH_PROBE_OUT="$work/idle-paused.log"
pid=$last_pid; floor_pid=
if find_window "$pid"; then
    sleep 0.5
    click_client 92 404        # Старт
    sleep 0.3
    t_click=$(now_ns)
    click_client 228 404       # Пауза
    park_pointer
    sleep 0.5
    puts_since "$work/idle-paused.log" "$t_click" "Пауза"
    floor_beside paused && measure_state paused "$pid" "$floor_pid"
fi
stop_program "$pid"; [ -n "$floor_pid" ] && stop_program "$floor_pid"

# The UTC clock is frozen at noon (libfaketime in the Wine process: Wine's
# GetSystemTime reads the Unix clock) so that the horse lands on cell 7,
# client (225,225), on every jump; the timers run on the server's clock.
start_program "$game" "${frozen_env[@]}" BENCH_PROBE_MODE=count BENCH_PROBE_OUT="$work/idle-caught.log"
pid=$last_pid; floor_pid=
if find_window "$pid"; then
    sleep 0.5
    click_client 92 404        # Старт
    park_pointer
    sleep 1.5                  # one jump at 1000 ms: the horse to (225,225)
    t_click=$(now_ns)
    click_client 261 253       # the horse
    park_pointer
    sleep 0.5
    puts_since "$work/idle-caught.log" "$t_click" "the horse"
    floor_beside caught && measure_state caught "$pid" "$floor_pid"
fi
stop_program "$pid"; [ -n "$floor_pid" ] && stop_program "$floor_pid"

# --- per tick at 300 ms: game against floor ---
# A tick starts where the main thread is woken ("T" lines of the probe) and
# then puts a frame before it waits again: the server wakes the thread for
# the timer's message, and now and then for something else, which moves
# nothing.  Its deviation is counted twice: as seen, and with the main
# thread's wait for a CPU after the wake-up taken out.  A gap of k
# intervals (a wake missed) counts k ticks.  The lines of the log that a
# run measures, and the server's CPU before and after, go to tick-runs.txt.
tick_run() {  # kind number
    local kind=$1 log=$work/tick-$1-$2.log
    park_pointer
    if [ "$kind" = game ]; then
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
    sleep 1.5
    local from to s0 s1
    from=$(wc -l <"$log"); s0=$(server_cpu)
    sleep "$(seconds $((ticks * interval_ms + 50)))"
    to=$(wc -l <"$log"); s1=$(server_cpu)
    stop_program "$pid"
    echo "$kind $2 $from $to $s0 $s1" >>"$work/tick-runs.txt"
}

say "per tick: $tick_pairs pairs of $ticks ticks at ${interval_ms} ms..."
: >"$work/tick-runs.txt"
for i in $(seq "$tick_pairs"); do
    tick_run game "$i"
    tick_run floor "$i"
done

# --- decoding the picture: a breakpoint on jpeg_start_decompress ---
# libjpeg is linked into each program, out of reach of a preloaded library;
# gdb starts the Wine process and, once Wine has opened its X display (the
# program's image is in memory by then, and its start-up code has not yet
# come to the picture), puts a breakpoint at the decoder's address, having
# checked that the bytes there are the file's (the program was not moved).
# Each hit is one decode (the table's maker counts them in the log of
# gdb, decode-KIND-NUMBER.log).  A software breakpoint: this machine's
# debugger has no working hardware ones.
decode_run() {  # kind number
    local kind=$1 log=$work/decode-$1-$2.log program address bytes
    if [ "$kind" = game ]; then program=$game; address=$game_decoder; bytes=$game_decoder_bytes
    else program=$floor; address=$floor_decoder; bytes=$floor_decoder_bytes; fi
    cat >"$work/decode.gdb" <<EOF
set pagination off
set confirm off
set startup-with-shell off
set breakpoint pending on
handle all nostop noprint pass
set environment LD_PRELOAD=$faketime_lib
set environment FAKETIME=2026-01-01 12:00:00
set environment FAKETIME_DONT_FAKE_MONOTONIC=1
set environment TZ=UTC
set environment BENCH_FLOOR_RUN=$interval_ms
set \$armed = 0
break XOpenDisplay
commands
silent
if \$armed == 0
set \$armed = 1
if *(unsigned long long *) $address == $bytes
printf "BENCH-ARMED\\n"
break *$address
commands
silent
printf "BENCH-DECODE\\n"
continue
end
else
printf "BENCH-MOVED\\n"
end
end
continue
end
run
EOF
    park_pointer
    timeout 120 gdb -batch -nx -x "$work/decode.gdb" --args "$loader" "$program" >"$log" 2>&1 &
    local gdb_pid=$!
    started+=("$gdb_pid")
    local pid=
    if window=$(timeout 60 xdotool search --sync --onlyvisible --name '^Мельтешок$' 2>/dev/null | head -n1) &&
       [ -n "$window" ]; then
        pid=$(xdotool getwindowpid "$window")
        measure_menu
        sleep 0.5
        if [ "$kind" = game ]; then
            # A whole round: the hard level, jumps, a pause, jumps again,
            # the horse caught (the clock is frozen: it stands on cell 7).
            click_menu_hard; sleep 0.3
            click_client 92 404; park_pointer; sleep 2        # Старт
            click_client 228 404; park_pointer; sleep 0.5     # Пауза
            click_client 92 404; park_pointer; sleep 1.5      # Старт
            click_client 261 253; park_pointer; sleep 1       # the horse
        else
            sleep 3
        fi
        click_client 436 404       # Выход
    fi
    for _ in $(seq 100); do kill -0 "$gdb_pid" 2>/dev/null || break; sleep 0.1; done
    [ -n "$pid" ] && kill "$pid" 2>/dev/null
    wait "$gdb_pid" 2>/dev/null
    forget "$gdb_pid"
}

say "picture decodes: $decode_runs runs of each under gdb..."
for i in $(seq "$decode_runs"); do
    decode_run game "$i"
    decode_run floor "$i"
done

# --- the table ---
table windows --decode-runs "$decode_runs"
echo
# What of the graphics stack each had loaded at its first frame (the last
# start-up run's, from the probe).
for p in "$game" "$floor"; do
    echo "${p##*/} at its first frame: $(cat "$work/graphics-${p##*/}.txt" 2>/dev/null || echo "graphics=? threads=?")"
done
echo "$(date -u '+%Y-%m-%d %H:%M:%S UTC'), nproc $(nproc), load average $(cut -d' ' -f1-3 /proc/loadavg), $("$loader" --version 2>/dev/null)"
