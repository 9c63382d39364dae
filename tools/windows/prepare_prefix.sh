#!/usr/bin/env bash
# Makes a Wine prefix ready for the game as Windows would have it, for the
# Windows tests (tests/windows/run_windows_tests.sh) and the benchmarks
# under Wine (bench/run_windows.sh).
#
#   tools/windows/prepare_prefix.sh PREFIX [DPI]
#
# DPI: the screen's pixels per inch, 96 when not given.  The layouts' font
# is "MS Sans Serif", which Windows has as a bitmap font whose 8 points are
# 13 pixels high.  Wine's own stand-in for it measures 16 at that size,
# which would scale every layout by 16/13, so the prefix maps the name to
# Wine's Tahoma, whose text at 11 pixels is 13 high as on Windows.  Ends
# with the prefix's server stopped.
set -u
prefix=${1:?usage: prepare_prefix.sh PREFIX [DPI]}
dpi=${2:-}
here=$(cd "$(dirname "$0")" && pwd)
wine="$here/wine.sh"
wineserver="$(dirname "$("$wine" --loader)")/wineserver"

WINEPREFIX="$prefix" "$wine" wineboot -i >/dev/null 2>&1
for fonts in /usr/share/wine/fonts /usr/share/fonts/truetype/wine; do
    [ -f "$fonts/tahoma.ttf" ] && cp "$fonts"/tahoma*.ttf "$prefix/drive_c/windows/Fonts/" && break
done
[ -f "$prefix/drive_c/windows/Fonts/tahoma.ttf" ] ||
    { echo "Wine's Tahoma is missing (make windows-test-deps installs fonts-wine)" >&2; exit 1; }
# Wine 8 takes a replacement; Wine 10 keeps its own stand-in unless the
# name is substituted, as Windows' own FontSubstitutes do.
WINEPREFIX="$prefix" "$wine" reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "MS Sans Serif" \
    /t REG_SZ /d Tahoma /f >/dev/null 2>&1
WINEPREFIX="$prefix" "$wine" reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes' \
    /v "MS Sans Serif" /t REG_SZ /d Tahoma /f >/dev/null 2>&1
# Windows' classic look, light grey button faces on the white window:
# Wine's own theme draws its buttons white, which the end-to-end test
# could not tell from the window.
WINEPREFIX="$prefix" "$wine" reg add 'HKCU\Software\Microsoft\Windows\CurrentVersion\ThemeManager' \
    /v ThemeActive /t REG_SZ /d 0 /f >/dev/null 2>&1
WINEPREFIX="$prefix" "$wine" reg add 'HKCU\Control Panel\Colors' /v ButtonFace /t REG_SZ \
    /d "240 240 240" /f >/dev/null 2>&1
if [ -n "$dpi" ]; then
    for key in 'HKCU\Control Panel\Desktop' 'HKCC\Software\Fonts'; do
        WINEPREFIX="$prefix" "$wine" reg add "$key" /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
    done
fi
WINEPREFIX="$prefix" "$wineserver" -w
