#!/bin/sh
# Run by hand, not by `make test`: needs root, the network and a few minutes.
#
# Installs the Debian package with apt on a fresh minimal Debian 12 system
# (../shared/tools/fresh-debian bookworm; FRESH_SUITE=trixie for Debian 13)
# and starts the installed program on an X server started beforehand; passes
# when apt pulls in everything the program needs, its window opens, and it
# ends with exit code 0 when "Выход" is pressed from the keyboard.
#
#   make package
#   Xvfb :57 -nolisten tcp &
#   DISPLAY=:57 tests/install/fresh_install.sh [--with-recommends] [package.deb]
#
# With --wayland, as on a Wayland desktop without Xwayland: no X server, no
# DISPLAY; weston's headless compositor (without Xwayland) is started here,
# its socket inside the fresh root, once apt is done, and the program started
# there with only WAYLAND_DISPLAY.  Where the package brings Qt's Wayland
# platform plugin (qt6-wayland in Depends, or in Recommends and installed
# --with-recommends), its window must open on weston, and SIGTERM then ends
# it with 0; where it does not, the program must end at once with exit code
# 1 and one line on standard error.
#
#   tests/install/fresh_install.sh --wayland --with-recommends [package.deb]
#
# The package defaults to the one `make package` makes in build/.  apt is run
# with --no-install-recommends, so that nothing but the package's Depends can
# supply what the program needs; --with-recommends installs as a plain
# `apt install` does.  Prints how many packages and MiB apt installed.
# Before that, when lintian is installed, the package must pass it with no
# error and no warning.
#
# The fresh system shares the process table and the X server with this one:
# the window found must belong to a process running /usr/games/melteshok
# inside the fresh root.  fresh-debian keeps one log per release
# (/var/tmp/fresh-bookworm.log): run one of these at a time.
set -u

here=$(cd "$(dirname "$0")" && pwd)
project=$(cd "$here/../.." && pwd)
fresh=${FRESH_DEBIAN:-$project/../shared/tools/fresh-debian}
suite=${FRESH_SUITE:-bookworm}
window_timeout=${WINDOW_TIMEOUT:-1200}
log=/var/tmp/fresh-$suite.log

recommends=--no-install-recommends
wayland=
while [ $# -gt 0 ]; do
    case $1 in
        --with-recommends) recommends= ;;
        --wayland) wayland=yes ;;
        *) break ;;
    esac
    shift
done
deb=${1:-}
if [ -z "$deb" ]; then
    set -- "$project"/build/melteshok_*.deb
    if [ $# -ne 1 ] || [ ! -f "$1" ]; then
        echo "fresh_install: no single build/melteshok_*.deb; run 'make package' first" >&2; exit 2
    fi
    deb=$1
fi

die() { echo "fresh_install: $*" >&2; exit 1; }
[ "$(id -u)" = 0 ] || die "needs root (fresh-debian uses chroot)"
[ -x "$fresh" ] || die "no $fresh"
[ -f "$deb" ] || die "no package $deb"
title=Мельтешок
if [ -n "$wayland" ]; then
    unset DISPLAY WAYLAND_DISPLAY
    for tool in weston weston-debug pgrep dpkg-deb git setsid; do
        command -v "$tool" >/dev/null 2>&1 || die "'$tool' is not installed"
    done
else
    [ -n "${DISPLAY:-}" ] || die "start an X server and set DISPLAY (e.g. Xvfb :57 -nolisten tcp & DISPLAY=:57)"
    for tool in xdotool xprop dpkg-deb git setsid; do
        command -v "$tool" >/dev/null 2>&1 || die "'$tool' is not installed"
    done
    xdotool getdisplaygeometry >/dev/null 2>&1 || die "cannot reach the X server on $DISPLAY"
    [ -z "$(xdotool search --name "^$title\$" 2>/dev/null)" ] ||
        die "a window named $title is already on $DISPLAY; use an X server of its own"
fi

package=$(dpkg-deb -f "$deb" Package) || die "$deb is not a Debian package"
echo "package: $(basename "$deb") ($(dpkg-deb -f "$deb" Version)), Depends: $(dpkg-deb -f "$deb" Depends)"
echo "Recommends: $(dpkg-deb -f "$deb" Recommends)"

# Whether the package brings Qt's Wayland platform plugin as it is installed.
plugin_named() { dpkg-deb -f "$deb" "$1" | tr -d '\n' | sed 's/, */\n/g' | grep -q '^qt6-wayland\( \|$\)'; }
with_plugin=
if plugin_named Depends || { [ -z "$recommends" ] && plugin_named Recommends; }; then
    with_plugin=yes
fi

if command -v lintian >/dev/null 2>&1; then
    lintian_out=$(lintian "$deb" 2>&1 | grep -v 'running with root privileges')
    if printf '%s\n' "$lintian_out" | grep -q '^[EW]: '; then
        printf '%s\n' "$lintian_out" >&2
        die "lintian reports errors or warnings"
    fi
    echo "lintian $(lintian --version | sed 's/^Lintian v//'): no errors, no warnings"
else
    echo "lintian is not installed: not run"
fi

# fresh-debian clones the project it is run in and copies the ../shared next
# to it into the root: a clone of this project with a shared/ of our own
# holding the package.
work=$(mktemp -d "${TMPDIR:-/tmp}/melteshok-fresh.XXXXXX") || exit 1
fresh_pid=
program_pid=
weston_pid=
cleanup() {
    [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null
    [ -n "$fresh_pid" ] && kill -- "-$fresh_pid" 2>/dev/null && wait "$fresh_pid" 2>/dev/null
    [ -n "$weston_pid" ] && kill "$weston_pid" 2>/dev/null && wait "$weston_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP
git clone -q "$project" "$work/project" || die "cannot clone $project"
mkdir "$work/shared"
cp "$deb" "$work/shared/" || exit 1
inside=/src/shared/$(basename "$deb")

# On Wayland the program waits in the root for the compositor's socket,
# which is made from outside once apt is done.
runtime=/run/melteshok-wayland
socket='wayland-melteshok'
start_program="/usr/games/$package"
if [ -n "$wayland" ]; then
    start_program="mkdir -m 0700 -p $runtime && touch $runtime/installed || exit 103
n=0
while [ ! -S $runtime/$socket ]; do
    n=\$((n + 1)); [ \$n -le 600 ] || { echo 'no Wayland socket'; exit 104; }
    sleep 1
done
XDG_RUNTIME_DIR=$runtime WAYLAND_DISPLAY=$socket /usr/games/$package"
fi

# In the root: what is installed before and after apt, then the program,
# with what it says on standard error.
command=":
kib() { dpkg-query -W -f='\${Status} \${Installed-Size}\n' | awk '\$3 == \"installed\" { s += \$4; n++ } END { print s, n }'; }
before=\$(kib)
apt-get update -q >/dev/null || exit 100
DEBIAN_FRONTEND=noninteractive apt-get install -y -q $recommends $inside || exit 101
echo \"INSTALLED before=\$before after=\$(kib)\"
echo \"WAYLAND_PLUGIN \$(dpkg-query -W -f='\${Status}' qt6-wayland 2>/dev/null | grep -c 'ok installed')\"
[ -x /usr/games/$package ] || { echo 'no /usr/games/$package'; exit 102; }
$start_program 2>/tmp/program.err
status=\$?
sed 's/^/PROGRAM_STDERR /' /tmp/program.err
echo \"PROGRAM_EXIT \$status\"
exit \$status"

started=$(date +%s)
(cd "$work/project" && exec setsid "$fresh" "$suite" "$command") >"$work/fresh.out" 2>&1 &
fresh_pid=$!

in_time() { [ $(($(date +%s) - started)) -lt "$window_timeout" ]; }
# What apt installed, from the run's INSTALLED line: KiB and packages
# before and after.
installed() {
    read -r before_kib before_n after_kib after_n <<EOF
$(sed -n 's/^INSTALLED before=\([0-9]*\) \([0-9]*\) after=\([0-9]*\) \([0-9]*\)$/\1 \2 \3 \4/p' "$log")
EOF
    [ -n "$after_n" ]
}
running() { kill -0 "$fresh_pid" 2>/dev/null; }

if [ -n "$wayland" ]; then
    # The fresh root, as its processes see it, once apt is done in it.
    root=
    while [ -z "$root" ] || [ ! -f "$root$runtime/installed" ]; do
        running || { cat "$work/fresh.out" >&2; die "the run ended before apt was done"; }
        in_time || die "apt not done in $window_timeout s (see $log)"
        for pid in $(pgrep -s "$fresh_pid"); do
            dir=$(readlink "/proc/$pid/root" 2>/dev/null)
            case $dir in /var/tmp/fresh-run.*/root) root=$dir ;; esac
        done
        if [ -z "$root" ] || [ ! -f "$root$runtime/installed" ]; then sleep 1; fi
    done
    XDG_RUNTIME_DIR=$root$runtime weston --backend=headless-backend.so --socket=$socket --no-config --debug \
        --width=1280 --height=1024 --log="$work/weston.log" >"$work/weston.out" 2>&1 &
    weston_pid=$!
    views() { XDG_RUNTIME_DIR=$root$runtime WAYLAND_DISPLAY=$socket weston-debug scene-graph 2>/dev/null; }

    if [ -z "$with_plugin" ]; then
        # No Wayland plugin: the program must give up at once, in one line.
        wait "$fresh_pid"
        status=$?
        fresh_pid=
        grep -q '^WAYLAND_PLUGIN 0$' "$log" || die "qt6-wayland was installed after all"
        grep -q '^PROGRAM_EXIT 1$' "$log" || { tail -n 30 "$log" >&2; die "the program did not end with 1"; }
        said=$(grep '^PROGRAM_STDERR ' "$log")
        [ "$(printf '%s\n' "$said" | grep -c .)" -eq 1 ] || die "not one line on standard error: $said"
        printf '%s\n' "$said" | grep -q 'cannot open a display' || die "unclear: $said"
        echo "without Qt's Wayland plugin the program says: ${said#PROGRAM_STDERR }"
        if installed; then
            echo "apt installed $((after_n - before_n)) packages, $(((after_kib - before_kib) / 1024)) MiB" \
                "(${recommends:-with recommends})"
        fi
        echo "fresh install OK (Wayland only, without the plugin: exit 1, one line)"
        exit 0
    fi

    program_pid=
    while [ -z "$program_pid" ]; do
        running || { cat "$work/fresh.out" >&2; die "the run ended before a window opened"; }
        in_time || die "no window in $window_timeout s (see $log)"
        program_pid=$(views | sed -n "s/.*PID \([0-9]*\),.*top-level window '$title'.*/\1/p" | head -n 1)
        [ -n "$program_pid" ] || sleep 1
    done
    opened=$(($(date +%s) - started))
    executable=$(readlink "/proc/$program_pid/exe")
    case $executable in
        "$root/usr/games/$package") ;;
        *) die "the Wayland window belongs to $executable, not to the installed /usr/games/$package" ;;
    esac
    xwayland=$(pgrep -x Xwayland -s "$fresh_pid")
    [ -z "$xwayland" ] || die "an Xwayland is running"
    tr '\0' '\n' <"/proc/$program_pid/environ" | grep -q '^DISPLAY=' && die "the program has a DISPLAY"
    echo "Wayland window of $executable opened on weston ${opened} s after the start"
    kill -TERM "$program_pid" || die "cannot end the program"
else
    # Wait for the window (apt downloads first), as long as the run goes on.
    window=
    while [ -z "$window" ]; do
        running || { cat "$work/fresh.out" >&2; die "the run ended before a window opened"; }
        in_time || die "no window in $window_timeout s (see $log)"
        window=$(xdotool search --onlyvisible --name "^$title\$" 2>/dev/null | head -n 1)
        [ -n "$window" ] || sleep 1
    done
    opened=$(($(date +%s) - started))

    program_pid=$(xdotool getwindowpid "$window" 2>/dev/null) || die "the window names no process"
    executable=$(readlink "/proc/$program_pid/exe")
    case $executable in
        /var/tmp/fresh-run.*/root/usr/games/$package) ;;
        *) die "the window belongs to $executable, not to the installed /usr/games/$package" ;;
    esac
    wm_class=$(xprop -id "$window" WM_CLASS)
    [ "$wm_class" = "WM_CLASS(STRING) = \"$package\", \"$package\"" ] || die "unexpected $wm_class"
    echo "window $window of $executable opened ${opened} s after the start ($(xdotool getwindowgeometry "$window" | sed -n 's/^ *Geometry: //p'))"

    # "Выход" is the last button in the focus order: Shift+Tab from "Старт".
    xdotool windowfocus --sync "$window" key shift+Tab Return || die "cannot send keys"
fi
wait "$fresh_pid"
status=$?
fresh_pid=
program_pid=

grep -q '^PROGRAM_EXIT 0$' "$log" || { tail -n 30 "$log" >&2; die "the program did not end with 0 (run: $status)"; }
[ "$status" -eq 0 ] || die "the run ended with $status (see $log)"
installed || die "no INSTALLED line in $log"
kib=$((after_kib - before_kib))
echo "apt installed $((after_n - before_n)) packages, $((kib / 1024)).$(((kib % 1024) * 10 / 1024)) MiB (${recommends:-with recommends})"
echo "fresh install OK${wayland:+ (Wayland only, weston without Xwayland, no DISPLAY)}"
