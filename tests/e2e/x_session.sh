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

for tool in Xvfb xprop xdotool ${window_manager:+openbox xmessage}; do
    command -v "$tool" >/dev/null 2>&1 ||
        { echo "x_session: '$tool' is not installed (make test-deps installs it)" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/melteshok-x.XXXXXX") || exit 1
server_pid=
manager_pid=
command_pid=

# shellcheck disable=SC2317 # run by the EXIT trap; shellcheck 0.9 misses that in a script ending in exit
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
    # openbox names itself on the root window before its start-up ends, and
    # it can fall asleep at the end of it with X events already read and
    # still queued in Xlib: a window mapped in that moment stays unmapped
    # until some later event wakes it.  Ready once it has taken on a probe
    # window; a probe not taken on within a second is mapped anew, and the
    # new map request wakes it.
    tries=0
    until [ -n "${managed:-}" ]; do
        xmessage -name melteshok-probe probe >/dev/null 2>&1 &
        probe_pid=$!
        waited=0
        while [ $waited -lt 20 ]; do
            if xprop -root _NET_CLIENT_LIST 2>/dev/null | grep -q '0x'; then
                managed=yes
                break
            fi
            waited=$((waited + 1))
            sleep 0.05
        done
        kill "$probe_pid" 2>/dev/null
        wait "$probe_pid" 2>/dev/null
        tries=$((tries + 1))
        if [ -z "${managed:-}" ] && { ! kill -0 "$manager_pid" 2>/dev/null || [ $tries -ge 30 ]; }; then
            echo "x_session: openbox does not manage windows:" >&2
            cat "$work/openbox.log" >&2
            exit 1
        fi
    done
fi

# In the background, so that a signal to this script is acted on at once.
"$@" &
command_pid=$!
wait "$command_pid"
status=$?
command_pid=
exit $status
