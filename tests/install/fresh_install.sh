#!/bin/sh
# Run by hand, not by `make test`: needs root, the network and a few minutes.
#
# Installs the Debian package with apt on a fresh minimal Debian 12 system
# (../shared/tools/fresh-debian bookworm) and starts the installed program on
# an X server started beforehand; passes when apt pulls in everything the
# program needs, its window opens, and it ends with exit code 0 when "Выход"
# is pressed from the keyboard.
#
#   make package
#   Xvfb :57 -nolisten tcp &
#   DISPLAY=:57 tests/install/fresh_install.sh [--with-recommends] [package.deb]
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
if [ "${1:-}" = --with-recommends ]; then
    recommends=
    shift
fi
deb=${1:-}
if [ -z "$deb" ]; then
    set -- "$project"/build/melteshok_*.deb
    [ $# -eq 1 ] && [ -f "$1" ] ||
        { echo "fresh_install: no single build/melteshok_*.deb; run 'make package' first" >&2; exit 2; }
    deb=$1
fi

die() { echo "fresh_install: $*" >&2; exit 1; }
[ "$(id -u)" = 0 ] || die "needs root (fresh-debian uses chroot)"
[ -x "$fresh" ] || die "no $fresh"
[ -f "$deb" ] || die "no package $deb"
[ -n "${DISPLAY:-}" ] || die "start an X server and set DISPLAY (e.g. Xvfb :57 -nolisten tcp & DISPLAY=:57)"
for tool in xdotool xprop dpkg-deb git setsid; do
    command -v "$tool" >/dev/null 2>&1 || die "'$tool' is not installed"
done
xdotool getdisplaygeometry >/dev/null 2>&1 || die "cannot reach the X server on $DISPLAY"
title=Мельтешок
[ -z "$(xdotool search --name "^$title\$" 2>/dev/null)" ] ||
    die "a window named $title is already on $DISPLAY; use an X server of its own"

package=$(dpkg-deb -f "$deb" Package) || die "$deb is not a Debian package"
echo "package: $(basename "$deb") ($(dpkg-deb -f "$deb" Version)), Depends: $(dpkg-deb -f "$deb" Depends)"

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
cleanup() {
    [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null
    [ -n "$fresh_pid" ] && kill -- "-$fresh_pid" 2>/dev/null && wait "$fresh_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP
git clone -q "$project" "$work/project" || die "cannot clone $project"
mkdir "$work/shared"
cp "$deb" "$work/shared/" || exit 1
inside=/src/shared/$(basename "$deb")

# In the root: what is installed before and after apt, then the program.
command=":
kib() { dpkg-query -W -f='\${Status} \${Installed-Size}\n' | awk '\$3 == \"installed\" { s += \$4; n++ } END { print s, n }'; }
before=\$(kib)
apt-get update -q >/dev/null || exit 100
DEBIAN_FRONTEND=noninteractive apt-get install -y -q $recommends $inside || exit 101
echo \"INSTALLED before=\$before after=\$(kib)\"
[ -x /usr/games/$package ] || { echo 'no /usr/games/$package'; exit 102; }
/usr/games/$package
status=\$?
echo \"PROGRAM_EXIT \$status\"
exit \$status"

started=$(date +%s)
(cd "$work/project" && exec setsid "$fresh" "$suite" "$command") >"$work/fresh.out" 2>&1 &
fresh_pid=$!

# Wait for the window (apt downloads first), as long as the run goes on.
window=
while [ -z "$window" ]; do
    kill -0 "$fresh_pid" 2>/dev/null || { cat "$work/fresh.out" >&2; die "the run ended before a window opened"; }
    [ $(($(date +%s) - started)) -lt "$window_timeout" ] ||
        die "no window in $window_timeout s (see $log)"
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
wait "$fresh_pid"
status=$?
fresh_pid=
program_pid=

grep -q '^PROGRAM_EXIT 0$' "$log" || { tail -n 30 "$log" >&2; die "the program did not end with 0 (run: $status)"; }
[ "$status" -eq 0 ] || die "the run ended with $status (see $log)"
set -- $(sed -n 's/^INSTALLED before=\([0-9]*\) \([0-9]*\) after=\([0-9]*\) \([0-9]*\)$/\1 \2 \3 \4/p' "$log")
[ $# -eq 4 ] || die "no INSTALLED line in $log"
kib=$(($3 - $1))
echo "apt installed $(($4 - $2)) packages, $((kib / 1024)).$(((kib % 1024) * 10 / 1024)) MiB (${recommends:-with recommends})"
echo "fresh install OK"
