#!/bin/sh
# Makes the Debian package of the build, as `make package` does (CPack), in a
# scratch folder, and checks what a Debian system would get from it:
#   - exactly the expected files, in Debian's places for a game, owned by
#     root, with the usual modes, and no directory without a file in it;
#   - the manual page and the changelog compressed with gzip -9n, holding the
#     text of their sources; the changelog's version is the package's;
#   - Depends names the package of every shared library the program links
#     (with the version dpkg-shlibdeps gives; Qt's X11 platform plugin comes
#     with libqt6gui6) and the font; Recommends names Qt's Wayland platform
#     plugin;
#   - the program is a stripped position-independent executable with
#     immediate binding, read-only relocations, stack protector, control-flow
#     protection (x86) and (in an optimised build) fortified calls, and
#     without .comment or .note;
#   - the Makefile's two package sets: what the package needs beyond its
#     libraries is in the set `make run` installs, and no tool the tests
#     run comes with a package of that set (they come with the test set);
#   - the desktop entry's command and the manual page name that program.
#
#   check_package.sh <build dir> <source dir> <config> <application id> <version>
set -u

build=$1 source=$2 config=$3 id=$4 version=$5
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
# The files' formats are read by file_checks.py: it says what is wrong.
file_check() { out=$(python3 "$source/tests/install/file_checks.py" "$@") || fail "$out"; }

for tool in cpack dpkg dpkg-deb dpkg-shlibdeps dpkg-parsechangelog file readelf ldd gzip cmp make python3; do
    command -v "$tool" >/dev/null 2>&1 ||
        { echo "FAIL: '$tool' is not installed (make test-deps installs it)" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/melteshok-package.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
trap 'exit 1' INT TERM HUP

if ! cpack -G DEB --config "$build/CPackConfig.cmake" -C "$config" -B "$work/out" >"$work/cpack.log" 2>&1; then
    cat "$work/cpack.log" >&2
    echo "FAIL: cpack" >&2
    exit 1
fi
set -- "$work"/out/*.deb
if [ $# -ne 1 ] || [ ! -f "$1" ]; then
    echo "FAIL: cpack made no single .deb: $*" >&2
    exit 1
fi
deb=$1
[ "$(basename "$deb")" = "melteshok_${version}_$(dpkg --print-architecture).deb" ] ||
    fail "package file is named $(basename "$deb")"

# --- control fields ---------------------------------------------------------------
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = melteshok ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version), not $version"
[ "$(field Section)" = games ] || fail "Section: $(field Section)"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "Architecture: $(field Architecture)"
depends=$(field Depends | tr -d '\n' | sed 's/, */\n/g')
recommends=$(field Recommends | tr -d '\n' | sed 's/, */\n/g')

# --- the files: exactly these, root's, with these modes -----------------------------
expected="-rwxr-xr-x root/root ./usr/games/melteshok
-rw-r--r-- root/root ./usr/share/applications/$id.desktop
-rw-r--r-- root/root ./usr/share/doc/melteshok/changelog.gz
-rw-r--r-- root/root ./usr/share/doc/melteshok/copyright
-rw-r--r-- root/root ./usr/share/icons/hicolor/128x128/apps/$id.png
-rw-r--r-- root/root ./usr/share/icons/hicolor/48x48/apps/$id.png
-rw-r--r-- root/root ./usr/share/icons/hicolor/64x64/apps/$id.png
-rw-r--r-- root/root ./usr/share/man/man6/melteshok.6.gz
-rw-r--r-- root/root ./usr/share/melteshok/screenshot.png
-rw-r--r-- root/root ./usr/share/metainfo/$id.metainfo.xml"
dpkg-deb -c "$deb" >"$work/contents" || fail "dpkg-deb -c"
found=$(awk '$1 !~ /^d/ { print $1, $2, $6 }' "$work/contents" | LC_ALL=C sort)
expected=$(printf '%s\n' "$expected" | LC_ALL=C sort)
if [ "$found" != "$expected" ]; then
    fail "packaged files differ from the expected ones (- expected, + packaged):"
    printf '%s\n' "$expected" >"$work/expected"
    printf '%s\n' "$found" >"$work/found"
    diff -u "$work/expected" "$work/found" | sed -n '3,$p' >&2
fi
odd_dirs=$(awk '$1 ~ /^d/ && ($1 != "drwxr-xr-x" || $2 != "root/root") { print $6 }' "$work/contents")
[ -z "$odd_dirs" ] || fail "directories not 0755 root/root: $odd_dirs"
# Every directory leads to a file of the package: an empty one (a folder the
# build installs into and the layout moves out of) is clutter on the system.
empty_dirs=$(awk '$1 !~ /^d/ { files[++n] = $6; next }
                  { dirs[++m] = $6 }
                  END { for (j = 1; j <= m; j++) {
                            found = 0
                            for (i = 1; i <= n && !found; i++) found = index(files[i], dirs[j]) == 1
                            if (!found) print dirs[j] } }' "$work/contents")
[ -z "$empty_dirs" ] || fail "directories with no file in them: $empty_dirs"

root=$work/root
dpkg-deb -x "$deb" "$root" || { echo "FAIL: dpkg-deb -x" >&2; exit 1; }

# --- gzip -9n: no name, no time stamp, best compression; the source's text -----------
check_gzip() { # <packed file> <source file>
    [ -f "$1" ] || return 0
    file_check gzip-9n "$1"
    gzip -dc "$1" | cmp -s - "$2" || fail "$1 does not hold $2"
}
check_gzip "$root/usr/share/man/man6/melteshok.6.gz" "$source/app/install/melteshok.6"
check_gzip "$root/usr/share/doc/melteshok/changelog.gz" "$source/app/install/changelog"

changelog=$root/usr/share/doc/melteshok/changelog.gz
if [ -f "$changelog" ]; then
    gzip -dc "$changelog" >"$work/changelog"
    logged=$(dpkg-parsechangelog -l "$work/changelog" -S Version 2>"$work/parse.log")
    [ -s "$work/parse.log" ] && fail "dpkg-parsechangelog: $(cat "$work/parse.log")"
    [ "$logged" = "$version" ] || fail "changelog's latest version is '$logged', the package's $version"
    [ "$(dpkg-parsechangelog -l "$work/changelog" -S Source 2>/dev/null)" = melteshok ] ||
        fail "changelog is not melteshok's"
fi

# --- Depends: every linked library's package; the plugin; the font ---------------------
program=$root/usr/games/melteshok
owner() { # <library path>: the package that installed it (usr-merged paths tried both ways)
    for path in "$1" "$(readlink -f "$1")"; do
        for candidate in "$path" "/usr$path" "${path#/usr}"; do
            package=$(dpkg -S "$candidate" 2>/dev/null | sed -n '1s/^\([^:]*\)\(:[^:]*\)*: .*/\1/p')
            [ -n "$package" ] && { echo "$package"; return; }
        done
    done
}
if [ -x "$program" ]; then
    needed=$(readelf -dW "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p')
    [ -n "$needed" ] || fail "the program links no shared library"
    for soname in $needed; do
        path=$(ldd "$program" | awk -v s="$soname" '$1 == s && $2 == "=>" { print $3 }')
        package=$(owner "$path")
        if [ -z "$package" ]; then
            fail "no installed package holds $soname ($path)"
        elif ! printf '%s\n' "$depends" | grep -q "^$package\( (>= [^)]*)\)\{0,1\}$"; then
            # dpkg-shlibdeps leaves the version out where every symbol the program takes
            # from the library dates from its first release (libxcb1 lists them all at 0)
            fail "Depends lacks $package for $soname: $(field Depends)"
        fi
    done
fi
printf '%s\n' "$depends" | grep -qx fonts-dejavu-core || fail "Depends lacks fonts-dejavu-core: $(field Depends)"
printf '%s\n' "$recommends" | grep -qx qt6-wayland || fail "Recommends lacks qt6-wayland: $(field Recommends)"

# --- the program: hardened, stripped -------------------------------------------------
if [ -x "$program" ]; then
    readelf -hW "$program" | grep -q 'Type: *DYN' || fail "the program is not position-independent"
    readelf -dW "$program" >"$work/dynamic"
    grep -q '(FLAGS_1).*PIE' "$work/dynamic" || fail "the program is not marked PIE"
    grep -Eq '\(FLAGS\).*BIND_NOW|\(FLAGS_1\).* NOW' "$work/dynamic" || fail "the program binds lazily (no -z now)"
    readelf -lW "$program" | grep -q GNU_RELRO || fail "the program has no read-only relocations (-z relro)"
    sections=$(readelf -SW "$program" | sed -n 's/^ *\[ *[0-9]*\] \([^ ]*\) .*/\1/p')
    for section in .comment .note .symtab; do
        printf '%s\n' "$sections" | grep -qxF "$section" && fail "the program has a $section section"
    done
    printf '%s\n' "$sections" | grep -q '^\.debug' && fail "the program carries debugging sections"
    symbols=$(readelf --dyn-syms -W "$program")
    printf '%s\n' "$symbols" | grep -q ' __stack_chk_fail\(@\|$\)' ||
        fail "the program calls no stack protector (-fstack-protector-strong)"
    case $config in
        Release|RelWithDebInfo|MinSizeRel)
            printf '%s\n' "$symbols" | grep -v __stack_chk_fail | grep -q ' __[a-z_]*_chk\(@\|$\)' ||
                fail "the program calls no fortified function (-D_FORTIFY_SOURCE=2)" ;;
    esac
    printf '%s\n' "$symbols" | grep -q '__asan_\|__ubsan_' && fail "the program is a sanitized build"
    # Control-flow protection (-fcf-protection): every place an indirect
    # call or jump may land (the functions the program's tables of
    # addresses point to) begins with an end-branch marker.  (The ELF note
    # that would say so is missing wherever the C library's start files
    # lack it, as on Debian 12.)
    [ "$(dpkg --print-architecture)" = amd64 ] && file_check cf-protection "$program"
else
    fail "no executable usr/games/melteshok"
fi

# --- the Makefile's package sets -------------------------------------------------------
make_set() { make -s --no-print-directory -f "$source/Makefile" --eval "print-set: ; @echo \$($1)" print-set; }
run_set=$(make_set PACKAGES | tr ' ' '\n' | sed '/^$/d')
test_set=$(make_set TEST_PACKAGES | tr ' ' '\n' | sed '/^$/d')
if [ -z "$run_set" ] || [ -z "$test_set" ]; then
    fail "cannot read PACKAGES and TEST_PACKAGES from the Makefile"
fi
in_set() { printf '%s\n' "$2" | grep -qx "$1"; }
# `make run` plays wherever the installed package does: what the package
# names beyond its libraries comes with the run set.
# (The libraries, found by dpkg-shlibdeps, come with the development packages
# of the run set.)
for package in $(printf '%s\n%s\n' "$depends" "$recommends" | sed -n 's/^\([a-z0-9][a-z0-9.+-]*\).*/\1/p' |
                 grep -v '^lib'); do
    in_set "$package" "$run_set" || fail "the package needs $package, which \`make run\` does not install"
done
for package in $test_set; do
    in_set "$package" "$run_set" && fail "$package is in both package sets"
done
# The tools the tests run are the test set's: none comes with a package that
# `make run` installs for every player.
for tool in Xvfb Xwayland weston weston-debug xdotool openbox desktop-file-validate appstreamcli \
            llvm-symbolizer shellcheck; do
    path=$(command -v "$tool") || { fail "'$tool' is not installed (make test-deps installs it)"; continue; }
    package=$(owner "$path")
    [ -n "$package" ] || { fail "no installed package holds $path"; continue; }
    in_set "$package" "$run_set" && fail "$package (which brings $tool, a test tool) is in the set \`make run\` installs"
done

# --- the desktop entry's command and the manual page --------------------------------
desktop=$root/usr/share/applications/$id.desktop
if [ -f "$desktop" ]; then
    command=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")
    case $command in
        /*) target=$root$command ;;
        *) target=$root/usr/games/$command ;;
    esac
    [ -x "$target" ] || fail "the desktop entry starts '$command', which the package does not hold in /usr/games"
fi
gzip -dc "$root/usr/share/man/man6/melteshok.6.gz" 2>/dev/null >"$work/manpage"
grep -q '^\.TH MELTESHOK 6 ' "$work/manpage" || fail "the manual page is not melteshok(6)"
sed -n '/^\.SH SYNOPSIS/,/^\.SH/p' "$work/manpage" | grep -qx '\.B melteshok' ||
    fail "the manual page's synopsis does not start melteshok"

[ "$failures" -eq 0 ] || { echo "the Debian package is not as it should be" >&2; exit 1; }
echo "Debian package OK: $(basename "$deb"), Depends: $(field Depends)"
