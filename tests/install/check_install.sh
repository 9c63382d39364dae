#!/bin/sh
# Installs the built program into a scratch DESTDIR with prefix /usr, the way
# the Debian package does, and checks what lands there:
#   - exactly the expected files, nothing more, and no empty directory;
#   - the desktop entry and the AppStream metainfo pass their validators and
#     name the same application id, name, program and icon;
#   - the menu icons are square PNGs of their directory's size;
#   - the manual page renders without a groff warning;
#   - the screenshot is assets/screenshot.png, byte for byte.
#
#   check_install.sh <build dir> <source dir> <config> <application id>
set -u

build=$1 source=$2 config=$3 id=$4
failures=0
# The files' formats are read by file_checks.py: it says what is wrong.
file_check() { out=$(python3 "$source/tests/install/file_checks.py" "$@") || fail "$out"; }
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

for tool in cmake desktop-file-validate appstreamcli groff python3; do
    command -v "$tool" >/dev/null 2>&1 ||
        { echo "FAIL: '$tool' is not installed (make test-deps installs it)" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/melteshok-install.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
trap 'exit 1' INT TERM HUP
stage=$work/destdir
root=$stage/usr

if ! DESTDIR=$stage cmake --install "$build" --prefix /usr --config "$config" >"$work/install.log" 2>&1; then
    cat "$work/install.log" >&2
    echo "FAIL: cmake --install" >&2
    exit 1
fi

# --- the installed files: exactly these ---------------------------------------
expected="bin/melteshok
share/applications/$id.desktop
share/doc/melteshok/changelog
share/doc/melteshok/copyright
share/icons/hicolor/128x128/apps/$id.png
share/icons/hicolor/48x48/apps/$id.png
share/icons/hicolor/64x64/apps/$id.png
share/man/man6/melteshok.6
share/melteshok/screenshot.png
share/metainfo/$id.metainfo.xml"
expected=$(printf '%s\n' "$expected" | LC_ALL=C sort)
found=$(cd "$root" 2>/dev/null && find . \( -type f -o -type l \) | sed 's|^\./||' | LC_ALL=C sort)
if [ "$found" != "$expected" ]; then
    fail "installed files differ from the expected ones (- expected, + installed):"
    printf '%s\n' "$expected" >"$work/expected"
    printf '%s\n' "$found" >"$work/found"
    diff -u "$work/expected" "$work/found" | sed -n '3,$p' >&2
fi
stray=$(find "$stage" ! -type d ! -path "$root/*")
[ -z "$stray" ] || fail "installed outside the prefix: $stray"
empty=$(find "$root" -type d -empty)
[ -z "$empty" ] || fail "empty directories installed: $empty"

# --- the program ----------------------------------------------------------------
program=$root/bin/melteshok
if [ ! -x "$program" ]; then
    fail "bin/melteshok is not an executable file"
else
    file_check elf "$program"
fi

# --- the screenshot the AppStream entry shows ------------------------------------
cmp -s "$source/assets/screenshot.png" "$root/share/melteshok/screenshot.png" ||
    fail "share/melteshok/screenshot.png is not assets/screenshot.png"

# --- desktop entry --------------------------------------------------------------
desktop=$root/share/applications/$id.desktop
if [ -f "$desktop" ]; then
    out=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate: $out"
    [ -z "$out" ] || fail "desktop-file-validate reports: $out"
    while IFS= read -r line; do
        grep -qxF "$line" "$desktop" || fail "desktop entry lacks the line '$line'"
    done <<EOF
Type=Application
Name=Мельтешок
Exec=melteshok
Icon=$id
Terminal=false
Categories=Game;ArcadeGame;
StartupWMClass=melteshok
EOF
    grep -q '^Comment=.' "$desktop" || fail "desktop entry has no English Comment"
    grep -q '^Comment\[ru\]=.' "$desktop" || fail "desktop entry has no Russian Comment"
fi

# --- AppStream metainfo ---------------------------------------------------------
# Validators before AppStream 1.0 (Debian 12 has 0.16) do not know the
# <developer> element that 1.0 asks for, and note it as an unknown tag; that
# one note is expected from them and from nothing newer.
appstream_version=$(appstreamcli --version 2>/dev/null | sed -n 's/^AppStream version: *//p')
case $appstream_version in
    0.*) old_note='^ *I: [^ ]*: unknown-tag developer$' ;;
    *) old_note='^$' ;;
esac
appstream_hints() { printf '%s\n' "$1" | grep '^ *[EWIP]:' | grep -v "$old_note"; }
metainfo=$root/share/metainfo/$id.metainfo.xml
if [ -f "$metainfo" ]; then
    # --no-net: nothing is fetched; the screenshot and home page addresses
    # are on example.org, which has no such pages.
    out=$(appstreamcli validate --no-net --pedantic --no-color "$metainfo" 2>&1) ||
        fail "appstreamcli validate: $out"
    [ -z "$(appstream_hints "$out")" ] || fail "appstreamcli validate reports: $out"
    for tag in "<id>$id</id>" "<launchable type=\"desktop-id\">$id.desktop</launchable>" \
               "<binary>melteshok</binary>" '<url type="homepage">https://example.org/' \
               '<name>Зорбак</name>'; do
        grep -qF "$tag" "$metainfo" || fail "metainfo lacks $tag"
    done
    # One name for the application: the metainfo's and the menu entry's.
    name=$(sed -n 's|^  <name>\(.*\)</name>$|\1|p' "$metainfo")
    if [ -z "$name" ] || ! grep -qxF "Name=$name" "$desktop"; then
        fail "metainfo's name '$name' is not the desktop entry's $(grep '^Name=' "$desktop")"
    fi
    # The whole tree: metainfo, the desktop entry it launches and its icons.
    out=$(appstreamcli validate-tree --no-net --pedantic --no-color "$root" 2>&1) ||
        fail "appstreamcli validate-tree: $out"
    [ -z "$(appstream_hints "$out")" ] || fail "appstreamcli validate-tree reports: $out"
fi

# --- icons: PNG files whose IHDR says size x size ---------------------------------
for size in 48 64 128; do
    png=$root/share/icons/hicolor/${size}x${size}/apps/$id.png
    [ -f "$png" ] && file_check png "$png" "$size"
done

screenshot=$root/share/melteshok/screenshot.png
[ -f "$screenshot" ] && file_check png "$screenshot"

# --- manual page: renders on a Unicode and an ASCII device without a warning ---------
manpage=$root/share/man/man6/melteshok.6
if [ -f "$manpage" ]; then
    for device in utf8 ascii; do
        out=$(groff -k -man -T"$device" -ww -z "$manpage" 2>&1)
        [ -z "$out" ] || fail "groff -T$device warns about the manual page: $out"
    done
    for section in NAME SYNOPSIS DESCRIPTION OPTIONS 'EXIT STATUS' FILES; do
        grep -qx "\.SH \"*$section\"*" "$manpage" || fail "manual page has no $section section"
    done
fi

[ "$failures" -eq 0 ] || { echo "the installed files are not as they should be" >&2; exit 1; }
echo "install layout OK under $root"
