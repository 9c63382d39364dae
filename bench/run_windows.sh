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
# binutils.  Wine's absolute times are not Windows'; every comparison is
# made game against floor in the same run, pair by pair, and the table
# gives medians of the pairs' ratios.
#
# Knobs (environment): BENCH_PAIRS (start-up pairs, 21), BENCH_TICK_PAIRS
# (per-tick pairs, 5), BENCH_TICKS (ticks per per-tick run, 22),
# BENCH_IDLE_S (seconds per resting state, 10), BENCH_REST_S (the long
# rest, 40), BENCH_DECODE_RUNS (runs under the debugger, 3), BENCH_KEEP=1
# keeps the work folder (the probe's logs, the prefix) for a closer look.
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
for tool in Xvfb xdotool gdb awk od x86_64-w64-mingw32-nm x86_64-w64-mingw32-objdump x86_64-w64-mingw32-strip; do
    command -v "$tool" >/dev/null 2>&1 ||
        { echo "run_windows.sh: '$tool' is not installed (make windows-test-deps installs it)" >&2; exit 2; }
done
loader=$("$top/tools/windows/wine.sh" --loader) || exit 2
wineserver="$(dirname "$loader")/wineserver"
faketime_lib=$(find /usr/lib /usr/lib64 -name libfaketime.so.1 -path '*faketime*' 2>/dev/null | head -n1)
[ -n "$faketime_lib" ] || { echo "run_windows.sh: libfaketime is not installed (make test-deps installs it)" >&2; exit 2; }

me=run_windows.sh
launcher=("$launch" "$loader")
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
decoder_address() {  # unstripped-exe -> hex address
    x86_64-w64-mingw32-nm "$1" | awk '$3 == "jpeg_start_decompress" { print "0x" $1; exit }'
}
first_bytes() {  # exe address -> 0x... (8 bytes, little-endian)
    local address=$(($2)) index size vma offset
    while read -r index _ size vma _ offset _; do
        case $index in [0-9]*) ;; *) continue ;; esac
        if [ "$address" -ge $((16#$vma)) ] && [ "$address" -lt $((16#$vma + 16#$size)) ]; then
            od -An -tx1 -j $((16#$offset + address - 16#$vma)) -N 8 "$1" |
                awk '{ for (i = NF; i >= 1; i--) s = s $i } END { print "0x" s }'
            return 0
        fi
    done < <(x86_64-w64-mingw32-objdump -h "$1")
    return 1
}
game_decoder=$(decoder_address "$game_symbols")
floor_decoder=$(decoder_address "$floor_symbols")
[ -n "$game_decoder" ] && [ -n "$floor_decoder" ] ||
    { say "run_windows.sh: jpeg_start_decompress is not among the programs' symbols"; exit 1; }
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
for p in $(ps -eo pid=,comm= | awk '$2 ~ /^wineserver/ { print $1 }'); do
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
    local HEIGHT=0 WIDTH=0 X=0 Y=0 SCREEN=0
    eval "$(xdotool getwindowgeometry --shell "$window")"
    menu=$((HEIGHT - 426))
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
for i in 1 2; do first_frame "$game" >/dev/null; first_frame "$floor" >/dev/null; done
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
: >"$work/idle.txt"
frozen_env=(LD_PRELOAD="$faketime_lib:$probe" FAKETIME="2026-01-01 12:00:00" FAKETIME_DONT_FAKE_MONOTONIC=1 TZ=UTC)

# As on Linux: measured from 1.5 s after the last input (a pointer motion
# over a Qt widget arms Qt's tooltip wake-up, 700 ms), each state in
# programs of their own within 20 s of their start (30 s after start Qt
# flushes its pixmap cache, which the window icon's handles filled, once:
# the "rest" row covers that moment, game and floor side by side).
measure_state() {  # state game-pid floor-pid
    sleep 1.5
    snapshot "$2" g0; snapshot "$3" f0
    sleep "$idle_s"
    snapshot "$2" g1; snapshot "$3" f1
    difference g0 g1 "$1-game"; difference f0 f1 "$1-floor"
    { echo "== $1: game $2"; threads "$2"; cat "$work/snap-g1.txt"; echo "== $1: floor $3"; threads "$3"
      cat "$work/snap-f1.txt"; } >>"$work/threads.log"
}

park_pointer
start_program "$game" LD_PRELOAD="$probe" BENCH_PROBE_MODE=count BENCH_PROBE_OUT="$work/idle-ready.log"
game_pid=$last_pid
start_program "$floor" LD_PRELOAD="$probe" BENCH_PROBE_MODE=count BENCH_PROBE_OUT="$work/idle-floor.log"
floor_pid=$last_pid
if find_window "$game_pid" && find_window "$floor_pid"; then
    measure_state ready "$game_pid" "$floor_pid"
    cp "$work/snap-g0.txt" "$work/snap-r0.txt"; cp "$work/snap-f0.txt" "$work/snap-q0.txt"
    sleep $((rest_s - idle_s))
    snapshot "$game_pid" r2; snapshot "$floor_pid" q2
    difference r0 r2 rest-game; difference q0 q2 rest-floor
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

# A click that changed the game repaints it: puts after its time.
puts_since() {  # log time-ns what
    awk -v t="$2" '$1 == "P" && $2 > t { n++ } END { exit n > 0 ? 0 : 1 }' "$1" ||
        say "run_windows.sh: the click on $3 changed nothing in the game window"
}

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
# nothing.  Its deviation is written twice: as seen, and with the main
# thread's wait for a CPU after the wake-up taken out.  A gap of k
# intervals (a wake missed) counts k ticks.
wakes() {  # log from-line to-line deviations-file -> "wakes ticks requests largest largest-without-waits"
    awk -v from="$2" -v to="$3" -v iv=$((interval_ms * 1000000)) -v devs="$4" '
        NR <= from || NR > to { next }
        $1 == "T" { woke = $2; waited = $4 - $5; asked = $7; pending = 1; next }
        $1 == "P" && pending { n++; t[n] = woke; w[n] = waited; r[n] = asked; pending = 0 }
        END {
            for (i = 2; i <= n; i++) {
                dt = t[i] - t[i - 1]; k = int(dt / iv + 0.5); if (k < 1) k = 1
                d = dt - k * iv; if (d < 0) d = -d
                dc = dt - w[i] + w[i - 1] - k * iv; if (dc < 0) dc = -dc
                print d, dc >> devs
                total += k
                if (d > largest) largest = d
                if (dc > largest_c) largest_c = dc
            }
            print n - 1, total + 0, (n > 1 ? r[n] - r[1] : 0), largest + 0, largest_c + 0
        }' "$1"
}

tick_run() {  # kind number -> "ticks cpu_ns server_ns requests-per-tick largest-ns largest-without-waits-ns"
              # in $work/tick-result.txt
    local kind=$1 log=$work/tick-$1-$2.log
    echo "0 0 0 nan nan nan" >"$work/tick-result.txt"
    park_pointer
    if [ "$kind" = game ]; then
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
    sleep 1.5
    local from to s0 s1
    from=$(wc -l <"$log"); s0=$(server_cpu)
    sleep "$(awk -v n="$ticks" -v iv="$interval_ms" 'BEGIN { printf "%.3f", n * iv / 1000 + 0.05 }')"
    to=$(wc -l <"$log"); s1=$(server_cpu)
    stop_program "$pid"
    local n_wakes n_ticks n_requests largest largest_c
    read -r n_wakes n_ticks n_requests largest largest_c < <(wakes "$log" "$from" "$to" "$work/dev-$kind.txt")
    if [ "${n_wakes:-0}" -lt 1 ] || [ $((n_ticks * 2)) -gt $((n_wakes * 3)) ]; then
        say "run_windows.sh: $kind run $2 did not tick every ${interval_ms} ms ($n_wakes wakes for $n_ticks ticks)"
    fi
    echo "$(bursts "$log" "$from" "$to" "$work/frame-$kind.txt") $((s1 - s0))" \
        "$(awk -v r="${n_requests:-0}" -v k="${n_ticks:-0}" 'BEGIN { if (k > 0) print r / k; else print "nan" }')" \
        "${largest:-nan} ${largest_c:-nan}" >"$work/tick-result.txt"
}

say "per tick: $tick_pairs pairs of $ticks ticks at ${interval_ms} ms..."
: >"$work/ticks.txt"
for k in game floor; do : >"$work/dev-$k.txt"; : >"$work/frame-$k.txt"; done
for i in $(seq "$tick_pairs"); do
    tick_run game "$i"; read -r g_ticks g_cpu g_server g_requests g_max g_maxw <"$work/tick-result.txt"
    tick_run floor "$i"; read -r f_ticks f_cpu f_server f_requests f_max f_maxw <"$work/tick-result.txt"
    echo "$g_ticks $g_cpu $f_ticks $f_cpu $g_server $f_server $g_requests $f_requests $g_max $g_maxw $f_max $f_maxw" \
        >>"$work/ticks.txt"
done

# --- decoding the picture: a breakpoint on jpeg_start_decompress ---
# libjpeg is linked into each program, out of reach of a preloaded library;
# gdb starts the Wine process and, once Wine has opened its X display (the
# program's image is in memory by then, and its start-up code has not yet
# come to the picture), puts a breakpoint at the decoder's address, having
# checked that the bytes there are the file's (the program was not moved).
# Each hit is one decode.  A software breakpoint: this machine's debugger
# has no working hardware ones.
decode_run() {  # kind number -> the log of gdb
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
        local HEIGHT=0 WIDTH=0 X=0 Y=0 SCREEN=0
        eval "$(xdotool getwindowgeometry --shell "$window")"
        menu=$((HEIGHT - 426))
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
    local i
    for i in $(seq 100); do kill -0 "$gdb_pid" 2>/dev/null || break; sleep 0.1; done
    [ -n "$pid" ] && kill "$pid" 2>/dev/null
    wait "$gdb_pid" 2>/dev/null
    local kept=() p
    for p in "${started[@]}"; do [ "$p" = "$gdb_pid" ] || kept+=("$p"); done
    started=("${kept[@]}")
    if grep -q '^BENCH-ARMED' "$log"; then grep -c '^BENCH-DECODE' "$log"; else echo nan; fi
}

say "picture decodes: $decode_runs runs of each under gdb..."
: >"$work/decodes-game.txt"; : >"$work/decodes-floor.txt"
for i in $(seq "$decode_runs"); do
    decode_run game "$i" >>"$work/decodes-game.txt"
    decode_run floor "$i" >>"$work/decodes-floor.txt"
done
range() { sort -g "$1" | awk 'NR == 1 { lo = $1 } { hi = $1 } END { if (NR == 0) print "nan/nan"; else print lo "/" hi }'; }
decodes_game=$(range "$work/decodes-game.txt")
decodes_floor=$(range "$work/decodes-floor.txt")

# --- the table ---
shared_figures
# The server's CPU over the measured ticks, per tick (it serves the
# desktop process too, which has nothing to do meanwhile).
server_game_us=$(awk '$1 > 0 { print $5 / $1 / 1000 }' "$work/ticks.txt" | median)
server_floor_us=$(awk '$3 > 0 { print $6 / $3 / 1000 }' "$work/ticks.txt" | median)
server_ratio=$(awk '$1 > 0 && $3 > 0 && $6 > 0 { print ($5 / $1) / ($6 / $3) }' "$work/ticks.txt" | median)
requests_game=$(awk '$7 != "nan" { print $7 }' "$work/ticks.txt" | median)
requests_floor=$(awk '$8 != "nan" { print $8 }' "$work/ticks.txt" | median)
# A run's largest deviation, game and floor: the median over the pairs of
# runs, and of the pairs' differences, which the goal is put on.
run_largest() { awk -v c="$1" '$c != "nan" && $c != "" { print $c / 1e6 }' "$work/ticks.txt" | median; }
largest_game=$(run_largest 9); largest_floor=$(run_largest 11)
largestw_game=$(run_largest 10); largestw_floor=$(run_largest 12)
largest_excess=$(awk '$9 != "nan" && $11 != "nan" { print ($9 - $11) / 1e6 }' "$work/ticks.txt" | median)
largestw_excess=$(awk '$10 != "nan" && $12 != "nan" { print ($10 - $12) / 1e6 }' "$work/ticks.txt" | median)

table_start "Мельтешок for Windows under Wine: game against the floor (a bare Qt 6 window of the same controls)"
for s in ready paused caught; do
    c=$(idle_get "$s-game" 2); u=$(idle_get "$s-game" 3)
    fc=$(idle_get "$s-floor" 2); fu=$(idle_get "$s-floor" 3)
    row "idle $s ${idle_s} s: context switches" "${c:-n/a}" "${fc:-n/a}" "-" "<= floor" \
        "$(met "${c:-nan}" "<=" "${fc:-nan}")"
    row "idle $s ${idle_s} s: CPU, ms" "$(num "$(ms_of "$u")" 3)" "$(num "$(ms_of "$fu")" 3)" "-" "-" "-"
done
c=$(idle_get rest-game 2); fc=$(idle_get rest-floor 2)
row "rest ${rest_s} s from start: switches (Qt at 30 s)" "${c:-n/a}" "${fc:-n/a}" "-" "<= floor" \
    "$(met "${c:-nan}" "<=" "${fc:-nan}")"
row "CPU per tick at ${interval_ms} ms, us (median)" "$(num "$tick_game_us" 0)" "$(num "$tick_floor_us" 0)" \
    "$(num "$tick_ratio")" "ratio <= 1.2" "$(met "$tick_ratio" "<=" 1.2)"
row "  ticks measured ($tick_pairs pairs)" "$tick_count_game" "$tick_count_floor" "-" "-" "-"
row "  wineserver CPU per tick, us" "$(num "$server_game_us" 0)" "$(num "$server_floor_us" 0)" \
    "$(num "$server_ratio")" "-" "-"
row "  server requests per tick (main thread)" "$(num "$requests_game" 1)" "$(num "$requests_floor" 1)" "-" "-" "-"
# The timer's goals are Linux's, counted from the floor's figures: under
# Wine the floor's own deviations are Wine's (see docs/benchmarks.md).
plus() { awk -v v="$1" -v d="$2" 'BEGIN { if (v == "" || v == "nan") print "nan"; else print v + d }'; }
row "timer: largest deviation, ms (in a run, median)" "$(num "$largest_game")" "$(num "$largest_floor")" "-" \
    "<= floor + 2 ms" "$(met "$largest_excess" "<=" 2)"
row "timer: median deviation, ms" "$(num "$dev_med_game" 3)" "$(num "$dev_med_floor" 3)" "-" "<= floor + 0.5 ms" \
    "$(met "$dev_med_game" "<=" "$(plus "$dev_med_floor" 0.5)")"
row "  largest of all $dev_n ticks, ms" "$(num "$dev_max_game")" "$(num "$dev_max_floor")" "-" "-" "-"
row "  ticks off by more than 2 ms" "$over2_game" "$over2_floor" "-" "-" "-"
row "  largest, waits for a CPU taken out, ms" "$(num "$largestw_game")" "$(num "$largestw_floor")" "-" \
    "<= floor + 2 ms" "$(met "$largestw_excess" "<=" 2)"
row "  median, waits for a CPU taken out, ms" "$(num "$devw_med_game" 3)" "$(num "$devw_med_floor" 3)" "-" \
    "<= floor + 0.5 ms" "$(met "$devw_med_game" "<=" "$(plus "$devw_med_floor" 0.5)")"
row "  frame to frame (puts): largest, ms" "$(num "$frame_max_game")" "$(num "$frame_max_floor")" "-" "-" "-"
row "  frame to frame (puts): median, ms" "$(num "$frame_med_game" 3)" "$(num "$frame_med_floor" 3)" "-" "-" "-"
row "picture decodes per run (min/max, $decode_runs runs)" "$decodes_game" "$decodes_floor" "-" "1" \
    "$( [ "$decodes_game" = 1/1 ] && echo yes || echo NO)"
echo
# What of the graphics stack each had loaded at its first frame (the last
# start-up run's, from the probe).
for p in "$game" "$floor"; do
    echo "${p##*/} at its first frame: $(cat "$work/graphics-${p##*/}.txt" 2>/dev/null || echo "graphics=? threads=?")"
done
echo "$(date -u '+%Y-%m-%d %H:%M:%S UTC'), nproc $(nproc), load average $(cut -d' ' -f1-3 /proc/loadavg), $("$loader" --version 2>/dev/null)"
