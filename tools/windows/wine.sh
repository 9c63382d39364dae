#!/usr/bin/env bash
# Runs a Windows program under Wine's 64-bit loader, quietly and without
# the first start's questions (no Mono or Gecko to install).  WINEPREFIX,
# WINEPATH and the rest of the environment pass through.
#
#   tools/windows/wine.sh PROGRAM.exe [ARGUMENTS...]
#   tools/windows/wine.sh --loader      prints the loader's path
set -u
loader=
for candidate in /usr/lib/wine/wine64 /usr/lib/wine/wine "$(command -v wine64 2>/dev/null)" \
                 "$(command -v wine 2>/dev/null)"; do
    if [ -n "$candidate" ] && [ -x "$candidate" ]; then
        loader=$candidate
        break
    fi
done
if [ -z "$loader" ]; then
    echo "wine.sh: Wine is not installed (make windows-test-deps installs it)" >&2
    exit 127
fi
if [ "${1:-}" = --loader ]; then
    echo "$loader"
    exit 0
fi
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
exec "$loader" "$@"
