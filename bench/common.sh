# What bench/run.sh (the Linux build) and bench/run_windows.sh (the
# Windows build under Wine) measure alike, sourced by both after they have
# set:
#   me        the script's name, for its messages
#   launch    bench_launch (prints the clock with --now; execs the rest)
#   launcher  the command a program is started with: ("$launch") on Linux,
#             ("$launch" "$loader") under Wine
# and, before the table, interval_ms and the work files named below.
# A script may define cleanup_more, run at exit before the X server goes.

say() { printf '%s\n' "$*" >&2; }

# The work folder ($work), removed at exit unless BENCH_KEEP=1, and every
# program started (started+=(pid)) ended with it.
begin_work() {  # folder-name-prefix
    work=$(mktemp -d "${TMPDIR:-/tmp}/$1.XXXXXX") || exit 1
    xvfb_pid=
    started=()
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

stop_program() {
    local pid=$1 i
    kill "$pid" 2>/dev/null
    for i in $(seq 20); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    local kept=() p
    for p in "${started[@]}"; do [ "$p" = "$pid" ] || kept+=("$p"); done
    started=("${kept[@]}")
}

# Clicks at client-area coordinates of $window ($menu: the menu bar's height).
click_client() { xdotool mousemove --window "$window" "$1" $((menu + $2)) click 1; }

# Per thread of a process: "tid context-switches cpu-ns" (voluntary and
# involuntary switches; the first field of schedstat).
counters() {
    local pid=$1 t
    for t in /proc/"$pid"/task/*; do
        [ -r "$t/schedstat" ] || continue
        echo "${t##*/} $(awk '/^(voluntary|nonvoluntary)_ctxt_switches:/ { s += $2 } END { print s + 0 }' "$t/status" 2>/dev/null) $(cut -d' ' -f1 "$t/schedstat" 2>/dev/null)"
    done
}

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) print "nan"; else if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
maximum() { sort -g | tail -n1; }

snapshot() { counters "$1" >"$work/snap-$2.txt"; }   # pid name
# The switches and CPU between two snapshots.  A thread started in between
# counts whole; one that ended counts one switch at least (its counters went
# with it).
difference() {  # from to label
    awk -v label="$3" '
        NR == FNR { ctx[$1] = $2; cpu[$1] = $3; next }
        { seen[$1] = 1; if ($1 in ctx) { c += $2 - ctx[$1]; u += $3 - cpu[$1] } else { c += $2; u += $3; churn++ } }
        END { for (t in ctx) if (!(t in seen)) { c++; churn++ }
              print label, c + 0, u + 0, churn + 0 }' \
        "$work/snap-$1.txt" "$work/snap-$2.txt" >>"$work/idle.txt"
}

# Puts come in bursts, one per tick that moved something (a tick whose draws
# land where the controls stand puts nothing: the gap is then a multiple of
# the interval).  The first put of a burst marks the frame.
bursts() {  # log from-line to-line deviations-file -> "ticks cpu_ns"
    awk -v from="$2" -v to="$3" -v iv=$((interval_ms * 1000000)) -v devs="$4" '
        NR <= from || NR > to || $1 != "P" { next }
        { if (n == 0 || $2 - last > 100000000) { n++; t[n] = $2; c[n] = $3 } last = $2 }
        END {
            total = 0
            for (i = 2; i <= n; i++) {
                dt = t[i] - t[i - 1]; k = int(dt / iv + 0.5); if (k < 1) k = 1
                total += k
                d = dt - k * iv; if (d < 0) d = -d
                print d >> devs
            }
            if (n < 2) print 0, 0; else print total, c[n] - c[1]
        }' "$1"
}

# --- the table's figures ---
ratios() { awk -v a="$1" -v b="$2" '$a > 0 && $b > 0 { print $a / $b }' "$3"; }
idle_get() { awk -v s="$1" -v f="$2" '$1 == s { print $f }' "$work/idle.txt"; }
dev_stat() {  # file column max|median
    awk -v col="$2" '{ print $col / 1e6 }' "$1" | if [ "$3" = max ]; then maximum; else median; fi
}
ms_of() { awk -v u="${1:-nan}" 'BEGIN { if (u == "nan") print "nan"; else print u / 1e6 }'; }

# The figures both tables give, from the work files: startup.txt ("game-ns
# floor-ns game-cpu floor-cpu game-kb floor-kb ..." a pair a line),
# ticks.txt ("game-ticks game-cpu floor-ticks floor-cpu ..." a pair a line),
# dev-KIND.txt (a tick's deviation, and with the waits for a CPU taken out,
# in ns) and frame-KIND.txt (frame-to-frame deviations).
shared_figures() {
    startup_ratio=$(ratios 1 2 "$work/startup.txt" | median)
    startup_game_ms=$(awk '{ print $1 / 1e6 }' "$work/startup.txt" | median)
    startup_floor_ms=$(awk '{ print $2 / 1e6 }' "$work/startup.txt" | median)
    startup_cpu_ratio=$(ratios 3 4 "$work/startup.txt" | median)
    startup_game_cpu=$(awk '{ print $3 / 1e6 }' "$work/startup.txt" | median)
    startup_floor_cpu=$(awk '{ print $4 / 1e6 }' "$work/startup.txt" | median)
    mem_ratio=$(ratios 5 6 "$work/startup.txt" | median)
    mem_game=$(awk '{ print $5 / 1024 }' "$work/startup.txt" | median)
    mem_floor=$(awk '{ print $6 / 1024 }' "$work/startup.txt" | median)

    tick_ratio=$(awk '$1 > 0 && $3 > 0 { print ($2 / $1) / ($4 / $3) }' "$work/ticks.txt" | median)
    tick_game_us=$(awk '$1 > 0 { print $2 / $1 / 1000 }' "$work/ticks.txt" | median)
    tick_floor_us=$(awk '$3 > 0 { print $4 / $3 / 1000 }' "$work/ticks.txt" | median)
    tick_count_game=$(awk '{ s += $1 } END { print s + 0 }' "$work/ticks.txt")
    tick_count_floor=$(awk '{ s += $3 } END { print s + 0 }' "$work/ticks.txt")

    local k
    for k in game floor; do
        printf -v "dev_max_$k" '%s' "$(dev_stat "$work/dev-$k.txt" 1 max)"
        printf -v "dev_med_$k" '%s' "$(dev_stat "$work/dev-$k.txt" 1 median)"
        printf -v "devw_max_$k" '%s' "$(dev_stat "$work/dev-$k.txt" 2 max)"
        printf -v "devw_med_$k" '%s' "$(dev_stat "$work/dev-$k.txt" 2 median)"
        printf -v "over2_$k" '%s' "$(awk '$1 > 2e6 { n++ } END { print n + 0 }' "$work/dev-$k.txt")"
        printf -v "frame_max_$k" '%s' "$(dev_stat "$work/frame-$k.txt" 1 max)"
        printf -v "frame_med_$k" '%s' "$(dev_stat "$work/frame-$k.txt" 1 median)"
    done
    dev_n=$(wc -l <"$work/dev-game.txt")
}

# The table's title and head, and its first rows: start-up and memory.
table_start() {  # title
    echo
    echo "$1"
    echo
    table_head
    row "first frame, ms (median of $pairs pairs)" "$(num "$startup_game_ms" 1)" "$(num "$startup_floor_ms" 1)" \
        "$(num "$startup_ratio")" "ratio <= 1.10" "$(met "$startup_ratio" "<=" 1.10)"
    row "  CPU to first frame, ms (all threads)" "$(num "$startup_game_cpu" 1)" "$(num "$startup_floor_cpu" 1)" \
        "$(num "$startup_cpu_ratio")" "-" "-"
    row "peak memory at first frame, MiB (VmHWM)" "$(num "$mem_game" 1)" "$(num "$mem_floor" 1)" \
        "$(num "$mem_ratio" 3)" "ratio <= 1.05" "$(met "$mem_ratio" "<=" 1.05)"
}

row() { printf '| %-48s | %14s | %14s | %7s | %-17s | %-4s |\n' "$@"; }
table_head() {
    row metric game floor ratio goal met?
    row "------------------------------------------------" "--------------" "--------------" "-------" \
        "-----------------" "----"
}
num() { awk -v v="$1" -v d="${2:-2}" 'BEGIN { if (v == "" || v == "nan") print "n/a"; else printf "%.*f\n", d, v }'; }
met() { awk -v v="$1" -v op="$2" -v g="$3" 'BEGIN {
    if (v == "" || v == "nan" || g == "" || g == "nan") { print "n/a"; exit }
    ok = (op == "<=") ? (v + 0 <= g + 0) : (op == "==") ? (v + 0 == g + 0) : 0
    print ok ? "yes" : "NO" }'; }
