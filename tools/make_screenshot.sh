#!/usr/bin/env bash
# Takes the screenshot shown in the README and the AppStream metadata: the
# real program under a private Xvfb, the clock frozen at 12:00:00 UTC so the
# horse lands on a known cell, "Старт" pressed, one jump waited for.
#   tools/make_screenshot.sh [build-dir] [output.png]
set -euo pipefail
build=${1:-build}
out=${2:-assets/screenshot.png}
faketime_lib=$(find /usr/lib -name libfaketime.so.1 -path '*faketime*' | head -n1)

exec 3< <(Xvfb -displayfd 1 -screen 0 1024x768x24 -noreset -nolisten tcp 2>/dev/null & echo "pid $!"; wait)
read -r _ xvfb_pid <&3
read -r display_number <&3
trap 'kill "$xvfb_pid" 2>/dev/null || true' EXIT
export DISPLAY=":$display_number"

LD_PRELOAD=$faketime_lib FAKETIME="2026-01-01 12:00:00" FAKETIME_DONT_FAKE_MONOTONIC=1 \
    "$build/melteshok" &
game=$!
window=$(xdotool search --sync --onlyvisible --name '^Мельтешок$' | head -n1)
eval "$(xdotool getwindowgeometry --shell "$window")"
menu=$((HEIGHT - 426))
xdotool mousemove --window "$window" 92 $((menu + 404)) click 1
# The horse lands in cell 7 (225, 225) one second after the start.
for _ in $(seq 100); do
    pixel=$(import -window "$window" -crop 1x1+262+$((menu + 262)) -depth 8 txt:- | tail -n1)
    case "$pixel" in *'#FFFFFF'*) sleep 0.1 ;; *) break ;; esac
done
xdotool mousemove --window "$window" 600 $((menu + 300))
import -window "$window" "$out"
kill "$game"
wait "$game" || true
echo "wrote $out"
