#!/usr/bin/env bash
# Runs a Windows program under Wine's 64-bit loader, quietly and without
# the first start's questions (no Mono or Gecko to install).  WINEPREFIX,
# WINEPATH and the rest of the environment pass through.  A program that
# cannot start for a DLL Wine will not find is not started: the DLLs that
# are missing are named (tools/windows/pe_imports.py), and the exit code is
# 127.  (Quiet, Wine would end it at once with nothing said.)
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
if [ -f "${1:-}" ]; then
    case $1 in
        *.[eE][xX][eE])
            # Debian's Python, alone: it starts in a few hundredths of a
            # second, and this runs before every program of the tests.
            python=/usr/bin/python3
            [ -x "$python" ] || python=python3
            absent=$("$python" -I -S "$(dirname "$0")/pe_imports.py" check "$1")
            if [ $? = 1 ]; then
                echo "wine.sh: $1 cannot start: a DLL it needs is missing" >&2
                while IFS= read -r line; do echo "wine.sh:   $line" >&2; done <<<"$absent"
                exit 127
            fi
            ;;
    esac
fi
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
exec "$loader" "$@"
