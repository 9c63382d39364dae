# shellcheck shell=bash
# What bench/run.sh (the Linux build) and bench/run_windows.sh (the
# Windows build under Wine) do alike, sourced by both after they have set:
#   me        the script's name, for its messages
#   here      the folder of the scripts (and of figures.py)
#   launch    bench_launch (prints the clock with --now; execs the rest)
#   launcher  the command a program is started with: ("$launch") on Linux,
#             ("$launch" "$loader") under Wine
#   pairs, tick_pairs, idle_s, rest_s, interval_ms  the knobs
# A script may define cleanup_more, run at exit before the X server goes.
# The scripts start and drive the programs and write down what they saw in
# the work folder; bench/figures.py makes the table from those files (its
# head names them).

: "${me:?}" "${here:?}" "${launch:?}" "${launcher[0]:?}" "${interval_ms:?}" \
  "${pairs:?}" "${tick_pairs:?}" "${idle_s:?}" "${rest_s:?}"

say() { printf '%s\n' "$*" >&2; }

# The work folder ($work), removed at exit unless BENCH_KEEP=1, and every
# program started (started+=(pid)) ended with it.
begin_work() {  # folder-name-prefix
    work=$(mktemp -d "${TMPDIR:-/tmp}/$1.XXXXXX") || exit 1
    xvfb_pid=
    started=()
    window=''; menu=''   # the window driven, and its menu bar's height
    trap cleanup EXIT
    trap 'exit 129' HUP
    trap 'exit 130' INT
    trap 'exit 143' TERM
}

cleanup() {
    local p
    for p in "${started[@]}"; do
        kill "$p" 2>/dev/null && { sleep 0.2; kill -KILL "$p" 2>/dev/null; }
    done
    declare -F cleanup_more >/dev/null && cleanup_more
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2>/dev/null
        wait "$xvfb_pid" 2>/dev/null
    fi
    if [ "${BENCH_KEEP:-0}" = 1 ]; then
        echo "$me: work folder kept: $work" >&2
    else
        rm -rf "$work"
    fi
}

# The X server: one for the whole run, never reset between clients.
start_xvfb() {
    local number
    mkfifo "$work/display"
    Xvfb -displayfd 3 -noreset -nolisten tcp -screen 0 1280x1024x24 \
        3>"$work/display" >"$work/xvfb.log" 2>&1 &
    xvfb_pid=$!
    read -r number <"$work/display" || number=
    if [ -z "$number" ]; then
        say "$me: Xvfb did not start:"; cat "$work/xvfb.log" >&2; exit 1
    fi
    export DISPLAY=":$number"
    unset WAYLAND_DISPLAY
    mkdir -m 700 "$work/runtime"
    export XDG_RUNTIME_DIR="$work/runtime"
}

now_ns() { "$launch" --now; }

# Starts a program in the background with the given environment
# assignments; its pid (under Wine the Wine process's: bench_launch and the
# loader exec) goes to $last_pid.
start_program() {
    local program=$1; shift
    env "$@" "${launcher[@]}" "$program" >>"$work/programs.log" 2>&1 &
    last_pid=$!
    started+=("$last_pid")
}

# Ends a program started in the background, and forgets it.
stop_program() {
    local pid=$1
    kill "$pid" 2>/dev/null
    for _ in $(seq 20); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    forget "$pid"
}

forget() {  # pid
    local kept=() p
    for p in "${started[@]}"; do [ "$p" = "$1" ] || kept+=("$p"); done
    started=("${kept[@]}")
}

# Sets $menu, the menu bar's height, for $window: the client area is 426
# high and starts below it.
measure_menu() {
    local key value
    menu=
    while IFS='=' read -r key value; do
        [ "$key" = HEIGHT ] && menu=$((value - 426))
    done < <(xdotool getwindowgeometry --shell "$window")
    [ -n "$menu" ]
}

# Clicks at client-area coordinates of $window.
click_client() { xdotool mousemove --window "$window" "$1" $((menu + $2)) click 1; }

# Per thread of a process, its context switches and CPU so far, kept as
# snap-NAME.txt.
snapshot() { python3 "$here/figures.py" counters "$1" >"$work/snap-$2.txt"; }   # pid name
# A resting state: the switches and CPU between two snapshots.
difference() { echo "$3 $1 $2" >>"$work/idle-spans.txt"; }   # from to label

# Milliseconds as seconds, for sleep.
seconds() { printf '%d.%03d' $(($1 / 1000)) $(($1 % 1000)); }

# The table, from the work folder; the knobs go with it (knobs.txt).
table() {  # linux|windows [more knobs]
    local kind=$1; shift
    echo "--pairs $pairs --tick-pairs $tick_pairs --idle-s $idle_s --rest-s $rest_s" \
        "--interval-ms $interval_ms $*" >"$work/knobs.txt"
    python3 "$here/figures.py" "$kind" "$work"
}
