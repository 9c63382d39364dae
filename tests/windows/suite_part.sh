#!/usr/bin/env bash
# The parts of the Windows suite that use the zip, the installer and the
# Linux build's end-to-end test, each a ctest test of the Windows build
# (tests/windows/CMakeLists.txt), in a fresh Wine prefix of its own:
#
#   suite_part.sh zip ZIP LINUX_BUILD
#       the zip unpacked into a folder of its own and its melteshok.exe
#       played by the Linux build's end-to-end game test: the window at its
#       designed size, a round to "Браво!", "Выход" and the close request
#       each ending it with exit code 0;
#   suite_part.sh alone ZIP LINUX_BUILD
#       melteshok.exe alone, copied into an empty folder as Explorer takes
#       it out of the zip on a double-click, and played there the same way;
#   suite_part.sh installer INSTALLER ZIP LINUX_BUILD PROBE [K/N]
#       the installer checked by tests/windows/installer/ (pytest;
#       MELTESHOK_INSTALLER_CHECKS, a pytest -k expression, picks checks),
#       PROBE being installer_probe.exe; with K/N, every Nth check from
#       the Kth on, in an X server of its own, so that the N shards run
#       side by side (each check has a prefix of its own already);
#   suite_part.sh signing WINDOWS_BUILD
#       signing with a throwaway key (tests/windows/signing_test.sh).
#
# Runs inside the X server of run_windows_tests.sh, which also makes the
# Russian locale the installer's checks run under.
set -u
usage="usage: suite_part.sh zip|alone ZIP LINUX_BUILD | installer INSTALLER ZIP LINUX_BUILD PROBE [K/N] | signing WINDOWS_BUILD"
part=${1:?$usage}
shift
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
# A shard of the installer's checks takes an X server of its own: the
# wizards it drives then share no keyboard focus with another shard's.
if [ "$part" = installer ] && [ -n "${5:-}" ] && [ -z "${MELTESHOK_SHARD_X_SERVER:-}" ]; then
    MELTESHOK_SHARD_X_SERVER=1 exec sh "$top/tests/e2e/x_session.sh" "$0" "$part" "$@"
fi
wine="$top/tools/windows/wine.sh"
wineserver="$(dirname "$("$wine" --loader)")/wineserver"

work=$(mktemp -d "${TMPDIR:-/tmp}/melteshok-windows-$part.XXXXXX") || exit 1
export WINEPREFIX="$work/prefix"
trap '"$wineserver" -k 2>/dev/null; rm -rf "$work"' EXIT
# A prefix made ready as Windows would have it (the layouts' font, the
# classic look).
"$top/tools/windows/prepare_prefix.sh" "$WINEPREFIX" || exit 1

# The Linux build's end-to-end game test, which must be there.
e2e_test() {
    [ -n "${1:-}" ] || { echo "suite_part.sh: no Linux build given (the Windows build's" \
        "MELTESHOK_LINUX_BUILD; make windows-test gives it)" >&2; exit 1; }
    local test="$1/tests/e2e/e2e_game_test"
    [ -x "$test" ] || { echo "suite_part.sh: $test is missing (make windows-test builds it)" >&2; exit 1; }
    echo "$test"
}

case $part in
    zip|alone)
        zip=${1:?$usage}
        test=$(e2e_test "${2:-}") || exit 1
        mkdir -p "$work/unpacked"
        (cd "$work/unpacked" && cmake -E tar xf "$zip") || { echo "cannot unpack $zip" >&2; exit 1; }
        exe=$(find "$work/unpacked" -name melteshok.exe | head -1)
        [ -n "$exe" ] || { echo "no melteshok.exe in $zip" >&2; exit 1; }
        cases=(opensAtItsDesignedSize playsARoundAndEndsWithExitCode0)
        if [ "$part" = alone ]; then
            # A double-click on the program inside the zip: Explorer copies
            # that one file into a folder of its own under the user's
            # temporary folder (%TEMP%), and starts it there.
            temp=$("$wine" cmd /c echo %TEMP% 2>/dev/null | tr -d '\r')
            temp=$("$wine" winepath -u "$temp" 2>/dev/null | tr -d '\r')
            [ -d "${temp:-/nonexistent}" ] || { echo "no temporary folder in the prefix $WINEPREFIX: '$temp'" >&2; exit 1; }
            alone="$temp/Temp1_$(basename "$zip")/$(basename "$(dirname "$exe")")"
            mkdir -p "$alone"
            cp "$exe" "$alone/"
            exe="$alone/melteshok.exe"
        else
            cases+=("endsAtOnce:close request")
        fi
        # The prefix's server kept running without the test's frozen clock
        # (only the game's own process gets that).
        "$wineserver" -p
        MELTESHOK_E2E_LAUNCHER="$wine" MELTESHOK_E2E_PROGRAM="$exe" "$test" "${cases[@]}"
        ;;
    installer)
        installer=${1:?$usage}
        zip=${2:?$usage}
        linux_build=${3:-}
        probe=${4:?$usage}
        shard=${5:-1/1}
        e2e_test "$linux_build" >/dev/null || exit 1
        command -v pytest-3 >/dev/null ||
            { echo "pytest-3 is missing (make windows-test-deps installs python3-pytest)" >&2; exit 1; }
        # The prepared prefix is copied afresh for each check.
        LC_ALL=ru_RU.UTF-8 pytest-3 -p no:cacheprovider -rf "$here/installer" --installer "$installer" \
            --zip "$zip" --linux-build "$linux_build" --prefix "$WINEPREFIX" --probe "$probe" \
            --shard "$shard" \
            ${MELTESHOK_INSTALLER_CHECKS:+-k "$MELTESHOK_INSTALLER_CHECKS"}
        ;;
    signing)
        "$here/signing_test.sh" "${1:?$usage}" "$WINEPREFIX"
        ;;
    *)
        echo "$usage" >&2
        exit 2
        ;;
esac
