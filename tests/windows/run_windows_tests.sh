#!/usr/bin/env bash
# The Windows build's tests (`make windows-test`): every test of the
# Windows build folder, run by ctest inside one private X server:
#   - the tests of the shared code and of what the game takes from
#     Windows, cross-built, each run under Wine (prefixes of 96 and 120
#     pixels per inch, made here);
#   - the zip's contents and its program's resources and start;
#   - the zip's melteshok.exe, and the program alone as Explorer takes it
#     out of the zip, played by the Linux build's end-to-end game test, the
#     installer's checks (MELTESHOK_INSTALLER_CHECKS, a pytest -k
#     expression, picks checks) and signing with a throwaway key, each in
#     a fresh prefix of its own (tests/windows/suite_part.sh; the Windows
#     build is configured with MELTESHOK_LINUX_BUILD naming the Linux
#     build).
# More arguments go to ctest (-R zip_program, -L windows, ...).
#
#   tests/windows/run_windows_tests.sh WINDOWS_BUILD [CTEST_ARGUMENTS...]
set -u
top=$(cd "$(dirname "$0")/../.." && pwd)
wine="$top/tools/windows/wine.sh"

if [ -z "${MELTESHOK_IN_X_SESSION:-}" ]; then
    MELTESHOK_IN_X_SESSION=1 exec sh "$top/tests/e2e/x_session.sh" "$0" "$@"
fi
windows_build=$(cd "${1:?usage: run_windows_tests.sh WINDOWS_BUILD [CTEST_ARGUMENTS...]}" && pwd)
shift

work=$(mktemp -d "${TMPDIR:-/tmp}/melteshok-windows.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT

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
(cd "$windows_build" && ctest --no-tests=error --output-on-failure -j "${JOBS:-2}" "$@") || failed=1
for prefix in "$windows_build/wine-prefix" "$windows_build/wine-prefix-120dpi"; do
    WINEPREFIX="$prefix" "$wineserver" -k 2>/dev/null
done

if [ $failed = 0 ]; then echo "windows-test: all passed"; else echo "windows-test: FAILED" >&2; fi
exit $failed
