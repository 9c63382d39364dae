#!/usr/bin/env bash
# The Windows build's tests (`make windows-test`), all inside one private
# X server:
#   1. the tests of the shared code and of what the game takes from
#      Windows, cross-built, each run under Wine by ctest in the Windows
#      build folder (prefixes of 96 and 120 pixels per inch);
#   2. the zip unpacked into a folder of its own and its melteshok.exe,
#      in a fresh Wine prefix, played by the Linux build's end-to-end game
#      test: the window at its designed size, a round to "Браво!",
#      "Выход" and the close request each ending it with exit code 0;
#   3. melteshok.exe alone, copied into an empty folder of another fresh
#      prefix as Explorer takes it out of the zip on a double-click, and
#      played there the same way;
#   4. the installer, when given, checked by tests/windows/installer/ (pytest;
#      MELTESHOK_INSTALLER_CHECKS, a pytest -k expression, picks checks);
#   5. signing with a throwaway key (tests/windows/signing_test.sh).
#
#   tests/windows/run_windows_tests.sh WINDOWS_BUILD LINUX_BUILD ZIP [INSTALLER]
set -u
windows_build=$(cd "${1:?usage: run_windows_tests.sh WINDOWS_BUILD LINUX_BUILD ZIP}" && pwd)
linux_build=$(cd "${2:?}" && pwd)
zip=${3:?}
installer=${4:-}
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
wine="$top/tools/windows/wine.sh"

if [ -z "${MELTESHOK_IN_X_SESSION:-}" ]; then
    MELTESHOK_IN_X_SESSION=1 exec sh "$top/tests/e2e/x_session.sh" "$0" "$@"
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/melteshok-windows.XXXXXX") || exit 1
trap 'WINEPREFIX="$work/prefix" "$(dirname "$("$wine" --loader)")/wineserver" -k 2>/dev/null; rm -rf "$work"' EXIT

wineserver="$(dirname "$("$wine" --loader)")/wineserver"
# Wine takes the Windows code page from the locale: the tests run under a
# Russian and a Hebrew one, made here where the system has not got them.
if [ "$(locale -a 2>/dev/null | grep -cxE 'ru_RU.utf8|he_IL.utf8')" != 2 ]; then
    export LOCPATH="$work/locales"
    for locale in ru_RU he_IL; do
        mkdir -p "$LOCPATH"
        localedef -i "$locale" -f UTF-8 "$LOCPATH/$locale.UTF-8" ||
            { echo "cannot make the $locale.UTF-8 locale (make windows-test-deps installs locales)" >&2; exit 1; }
    done
fi
# Makes a Wine prefix ready for the game as Windows would have it: the
# layouts' font, the classic look, the screen's pixels per inch when given
# (tools/windows/prepare_prefix.sh).
prepare_prefix() { "$top/tools/windows/prepare_prefix.sh" "$@" || exit 1; }

failed=0
echo "== the shared code's tests under Wine"
prepare_prefix "$windows_build/wine-prefix"
# A prefix whose screen has 120 pixels per inch (Windows' 125 %).
prepare_prefix "$windows_build/wine-prefix-120dpi" 120
# Each prefix's server and its background programs (services, explorer)
# are started here, apart from ctest: started by the first test program,
# they would hold that test's output open, and ctest would count it as
# running until the server ends minutes later.
for prefix in "$windows_build/wine-prefix" "$windows_build/wine-prefix-120dpi"; do
    WINEPREFIX="$prefix" "$wineserver" -p
    WINEPREFIX="$prefix" "$wine" wineboot </dev/null >/dev/null 2>&1
done
(cd "$windows_build" && ctest --no-tests=error --output-on-failure -j "${JOBS:-2}") || failed=1
for prefix in "$windows_build/wine-prefix" "$windows_build/wine-prefix-120dpi"; do
    WINEPREFIX="$prefix" "$wineserver" -k 2>/dev/null
done

echo "== the zip's program under Wine: $zip"
mkdir -p "$work/unpacked" "$work/prefix"
(cd "$work/unpacked" && cmake -E tar xf "$zip") || { echo "cannot unpack $zip" >&2; exit 1; }
exe=$(find "$work/unpacked" -name melteshok.exe | head -1)
[ -n "$exe" ] || { echo "no melteshok.exe in $zip" >&2; exit 1; }
# A fresh prefix, its server kept running without the test's frozen clock
# (only the game's own process gets that).
export WINEPREFIX="$work/prefix"
prepare_prefix "$WINEPREFIX"
"$wineserver" -p
MELTESHOK_E2E_LAUNCHER="$wine" MELTESHOK_E2E_PROGRAM="$exe" \
    "$linux_build/tests/e2e/e2e_game_test" opensAtItsDesignedSize playsARoundAndEndsWithExitCode0 \
    "endsAtOnce:close request" || failed=1
"$wineserver" -k 2>/dev/null

echo "== melteshok.exe alone, as Explorer takes it out of the zip"
# A double-click on the program inside the zip: Explorer copies that one
# file into a folder of its own under the user's temporary folder, and
# starts it there.
export WINEPREFIX="$work/alone-prefix"
prepare_prefix "$WINEPREFIX"
# The user's temporary folder, as Windows names it (%TEMP%).
temp=$("$wine" cmd /c echo %TEMP% 2>/dev/null | tr -d '\r')
temp=$("$wine" winepath -u "$temp" 2>/dev/null | tr -d '\r')
[ -d "${temp:-/nonexistent}" ] || { echo "no temporary folder in the prefix $WINEPREFIX: '$temp'" >&2; exit 1; }
alone="$temp/Temp1_$(basename "$zip")/$(basename "$(dirname "$exe")")"
mkdir -p "$alone"
cp "$exe" "$alone/"
"$wineserver" -p
MELTESHOK_E2E_LAUNCHER="$wine" MELTESHOK_E2E_PROGRAM="$alone/melteshok.exe" \
    "$linux_build/tests/e2e/e2e_game_test" opensAtItsDesignedSize playsARoundAndEndsWithExitCode0 || failed=1
"$wineserver" -k 2>/dev/null
export WINEPREFIX="$work/prefix"

if [ -n "$installer" ]; then
    echo "== the installer under Wine: $installer"
    # A prefix made ready as above, copied afresh for each of its checks.
    prepare_prefix "$work/installer-prefix"
    command -v pytest-3 >/dev/null ||
        { echo "pytest-3 is missing (make windows-test-deps installs python3-pytest)" >&2; exit 1; }
    LC_ALL=ru_RU.UTF-8 pytest-3 -p no:cacheprovider -rf "$here/installer" --installer "$installer" --zip "$zip" \
        --linux-build "$linux_build" --prefix "$work/installer-prefix" \
        --probe "$windows_build/tests/windows/installer_probe.exe" \
        ${MELTESHOK_INSTALLER_CHECKS:+-k "$MELTESHOK_INSTALLER_CHECKS"} || failed=1
fi

echo "== signing with a throwaway key"
[ -d "$work/installer-prefix" ] || prepare_prefix "$work/installer-prefix"
"$here/signing_test.sh" "$windows_build" "$work/installer-prefix" || failed=1

if [ $failed = 0 ]; then echo "windows-test: all passed"; else echo "windows-test: FAILED" >&2; fi
exit $failed
