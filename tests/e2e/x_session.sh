#!/bin/sh
# Runs a command inside a private X server (Xvfb, on the first free display
# number), optionally with openbox managing its windows.  The server and the
# window manager are stopped when the command ends, however it ends.
#
#   x_session.sh [--openbox] command [argument...]
#
# The command sees DISPLAY of that server, XDG_RUNTIME_DIR and a home of its
# own; its exit code is passed on.
set -u

window_manager=
if [ "${1:-}" = --openbox ]; then
    window_manager=openbox
    shift
fi
[ $# -gt 0 ] || { echo "usage: x_session.sh [--openbox] command [argument...]" >&2; exit 2; }

for tool in Xvfb xprop xdotool ${window_manager}; do
    command -v "$tool" >/dev/null 2>&1 ||
        { echo "x_session: '$tool' is not installed (make deps installs it)" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/melteshok-x.XXXXXX") || exit 1
server_pid=
manager_pid=
command_pid=

stop() {
    [ -n "$command_pid" ] && kill "$command_pid" 2>/dev/null && wait "$command_pid" 2>/dev/null
    [ -n "$manager_pid" ] && kill "$manager_pid" 2>/dev/null && wait "$manager_pid" 2>/dev/null
    [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
    rm -rf "$work"
}
trap stop EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

# Xvfb writes its display number to the pipe once it accepts clients; if it
# fails to start, the pipe ends empty.
mkfifo "$work/display"
Xvfb -displayfd 3 -noreset -nolisten tcp -screen 0 1280x1024x24 \
    3>"$work/display" >"$work/xvfb.log" 2>&1 &
server_pid=$!
read -r number <"$work/display" || number=
if [ -z "$number" ]; then
    echo "x_session: Xvfb did not start:" >&2
    cat "$work/xvfb.log" >&2
    exit 1
fi
export DISPLAY=":$number"
unset WAYLAND_DISPLAY
mkdir -m 700 "$work/runtime" "$work/home"
export XDG_RUNTIME_DIR="$work/runtime" HOME="$work/home"
export XDG_CONFIG_HOME="$work/home/.config" XDG_CACHE_HOME="$work/home/.cache"

if [ -n "$window_manager" ]; then
    openbox --sm-disable >"$work/openbox.log" 2>&1 &
    manager_pid=$!
    # Ready once it has announced itself on the root window.
    tries=0
    until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do
        if ! kill -0 "$manager_pid" 2>/dev/null || [ $tries -ge 600 ]; then
            echo "x_session: openbox did not start:" >&2
            cat "$work/openbox.log" >&2
            exit 1
        fi
        tries=$((tries + 1))
        sleep 0.05
    done
    # openbox can fall asleep at the end of its start with X events it has
    # already read still waiting in Xlib's queue; a window mapped then stays
    # unmapped until some later event wakes it.  Once it answers an event,
    # it is in its event loop: given one desktop name, it fills in the names
    # of its other desktops.  Asked again every second until it does; then
    # the configured names are put back.
    tries=0
    until xprop -root _NET_DESKTOP_NAMES 2>/dev/null |
            grep -q '^_NET_DESKTOP_NAMES(UTF8_STRING) = "x_session", '; do
        if ! kill -0 "$manager_pid" 2>/dev/null || [ $tries -ge 600 ]; then
            echo "x_session: openbox does not answer:" >&2
            cat "$work/openbox.log" >&2
            exit 1
        fi
        [ $((tries % 20)) -eq 0 ] &&
            xprop -root -f _NET_DESKTOP_NAMES 8u -set _NET_DESKTOP_NAMES x_session
        tries=$((tries + 1))
        sleep 0.05
    done
    xprop -root -remove _NET_DESKTOP_NAMES
fi

# In the background, so that a signal to this script is acted on at once.
"$@" &
command_pid=$!
wait "$command_pid"
status=$?
command_pid=
exit $status
