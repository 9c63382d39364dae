#!/usr/bin/env bash
# Checks that a release is rebuilt byte for byte (`make release-check`):
# the commit checked out is cloned twice and released in each clone by
# tools/release/make_release.sh, in two set-ups that differ in every point
# a builder's machine may:
#
#                 first                 second
#   folder        a short path          a longer one, several levels deeper
#   time          now                   three days and seven hours on (libfaketime)
#   time zone     UTC                   Pacific/Chatham (+12:45, +13:45 in summer)
#   umask         0022                  0002
#   locale        C                     ru_RU.UTF-8
#   build jobs    all processors        1
#   user          the one running this  melteshok-builder, made for it (as root)
#   Windows cache WINDOWS_CACHE         a copy elsewhere, the second user's
#   web cache     WEB_CACHE             the same, for the web page
#   environment   this one's, without   only PATH, HOME, USER, LOGNAME,
#                 make's variables and  SOURCE_DATE_EPOCH and the points
#                 the signing key       above
#
# Neither set-up takes make's own variables (MAKEFLAGS and the like) from a
# make that runs this: a variable given on its command line would
# otherwise reach both releases' make, and override what each is given
# here.  The two releases' files are compared (tools/release/
# release_files.py): each SHA256SUMS names exactly the release's files and
# sha256sum -c passes, and every file is the same bytes in both; on a
# difference diffoscope's first lines say what differs, and the check
# fails.  The Windows half runs when Qt and libjpeg-turbo for Windows are
# in WINDOWS_CACHE (make windows-libraries), the web page when Qt and
# libjpeg-turbo for WebAssembly and their Debian 13 root are in WEB_CACHE
# (make web-libraries); either is otherwise left out, in a line that says
# so.  --linux-only leaves both out.
#
#   WINDOWS_CACHE=... WEB_CACHE=... tools/release/check_release.sh [--linux-only]
#
# MELTESHOK_RELEASE_CHECK_KEEP=1 keeps the two clones and their releases.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
say() { echo "release-check: $*"; }
fail() { echo "release-check: $*" >&2; exit 1; }

windows=1 web=1
[ "${1:-}" = --linux-only ] && windows='' web=''
cache=${WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/melteshok/windows}
if [ -n "$windows" ] && ! "$top/tools/windows/build_deps.sh" --check "$cache" 2>/dev/null; then
    say "no Windows libraries for this checkout in $cache (make windows-libraries builds them, about an hour): the Windows half is left out"
    windows=
fi
web_cache=${WEB_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/melteshok/web}
if [ -n "$web" ] && ! { [ -x "$top/tools/web/run.sh" ] &&
                        "$top/tools/web/run.sh" "$web_cache" check 2>/dev/null &&
                        "$top/tools/web/run.sh" "$web_cache" exec \
                            "$top/tools/web/build_qt.sh" --check "$web_cache" 2>/dev/null; }; then
    say "no web libraries for this checkout in $web_cache (make web-libraries builds them, an hour or more): the web page is left out"
    web=
fi

commit=$(git -C "$top" rev-parse --verify HEAD) || fail "$top is not a git checkout with a commit"
if [ -n "$(git -C "$top" status --porcelain --untracked-files=no)" ]; then
    say "the working tree has changes that are not committed: the check builds commit $commit"
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/melteshok-release-check.XXXXXX")
chmod 755 "$work"
builder=melteshok-builder
made_builder=
clean_up() {
    if [ -z "${MELTESHOK_RELEASE_CHECK_KEEP:-}" ]; then
        rm -rf "$work"
    else
        say "kept: $work"
    fi
    [ -n "$made_builder" ] && userdel "$builder" 2>/dev/null
    return 0
}
trap clean_up EXIT

# The second set-up's Russian locale, made here where the system has not
# got it.
locale_b=ru_RU.UTF-8
if ! locale -a 2>/dev/null | grep -qx 'ru_RU.utf8'; then
    export LOCPATH=$work/locales
    mkdir -p "$LOCPATH"
    localedef -i ru_RU -f UTF-8 "$LOCPATH/ru_RU.UTF-8" 2>/dev/null ||
        { say "cannot make the ru_RU.UTF-8 locale (make release-check-deps installs locales): the second set-up keeps C.UTF-8"; locale_b=C.UTF-8; }
fi

# The second user, where this runs as root.
as_b=()
user_b=$(id -un)
if [ "$(id -u)" = 0 ]; then
    if ! id "$builder" >/dev/null 2>&1; then
        useradd --system --no-create-home --home-dir "$work/b" --shell /bin/sh "$builder" ||
            fail "cannot add the user $builder"
        made_builder=1
    fi
    as_b=(runuser -u "$builder" --)
    user_b=$builder
else
    say "not root: both set-ups run as $(id -un) (the second user needs root to be made)"
fi

folder_a=$work/a/melteshok
folder_b=$work/b/a-folder-with-a-much-longer-name/and/two/more-levels/melteshok-rebuilt
mkdir -p "$work/a" "$work/b"
if [ ${#as_b[@]} != 0 ]; then
    chown "$builder" "$work/b"
    # The copy below is the first user's, which git reads for another user
    # only when that user's own settings allow it.
    printf '[safe]\n\tdirectory = %s\n' "$work/origin.git" >"$work/b/.gitconfig"
fi
# Both clone the commit from a copy that either user can read (the
# checkout may lie in a home folder the second user cannot enter).
git clone -q --bare --no-local "$top" "$work/origin.git"
chmod -R a+rX "$work/origin.git"

cache_b=$cache
if [ -n "$windows" ]; then
    # The libraries, linked (not copied) into the second user's cache: the
    # same files under another path.  The folder itself is the user's, for
    # the licences and settings that make windows writes into it.
    cache_b=$work/b/.cache/melteshok/windows
    mkdir -p "$cache_b"
    for entry in "$cache"/libjpeg-turbo-* "$cache"/qt6-base-* "$cache"/sources; do
        cp -al "$entry" "$cache_b/"
    done
    [ ${#as_b[@]} = 0 ] || chown "$builder" "$work/b/.cache" "$work/b/.cache/melteshok" "$cache_b"
fi
web_cache_b=$web_cache
if [ -n "$web" ]; then
    # The same for the web page: the Debian 13 root and the libraries
    # linked; the licences, the settings and the emscripten folder, which
    # make web writes anew, the second user's own.
    web_cache_b=$work/b/.cache/melteshok/web
    mkdir -p "$web_cache_b"
    for entry in "$web_cache"/root-* "$web_cache"/libjpeg-turbo-* "$web_cache"/qt6-base-* \
                 "$web_cache"/sources; do
        cp -al "$entry" "$web_cache_b/"
    done
    [ ${#as_b[@]} = 0 ] || chown "$builder" "$work/b/.cache" "$work/b/.cache/melteshok" "$web_cache_b"
fi

# Each set-up clones the commit and releases it, in a shell of its own.
# The Windows packages are installed beforehand, by the user who may.
[ -z "$windows" ] || make -C "$top" --no-print-directory windows-deps
release_windows=yes release_web=yes
[ -n "$windows" ] || release_windows=no
[ -n "$web" ] || release_web=no
release() {
    git clone -q --no-local "$work/origin.git" "$1" &&
        git -C "$1" checkout -q "$commit" &&
        make -C "$1" --no-print-directory release RELEASE=build-release \
            RELEASE_WINDOWS=$release_windows RELEASE_WEB=$release_web
}

# What the release is: the files make_release.sh makes, named here on
# their own so that SHA256SUMS is held to them.
version=$(sed -n 's/^project(melteshok VERSION \([0-9.]*\).*/\1/p' "$top/CMakeLists.txt")
[ -n "$version" ] || fail "no version in $top/CMakeLists.txt"
expected=(--expect="melteshok-$version.tar.gz" --expect="melteshok_${version}_amd64.deb")
[ -z "$windows" ] || expected+=(--expect="melteshok-$version-windows-x64.zip"
                                --expect="melteshok-$version-windows-x64-setup.exe")
[ -z "$web" ] || expected+=(--expect="melteshok-$version-web.zip")

# make's own variables, which a make that runs this hands on to every make
# below it: the set-ups are given what they have on purpose.  Nor does the
# first sign: the key is not the second user's to read.
make_variables=(-u MAKEFLAGS -u MFLAGS -u GNUMAKEFLAGS -u MAKELEVEL -u MAKEOVERRIDES
                -u MAKEFILES -u MAKE_TERMOUT -u MAKE_TERMERR
                -u WINDOWS_SIGN_PKCS12 -u WINDOWS_SIGN_PASSWORD_FILE -u WINDOWS_SIGN_TIMESTAMP_URL)
# The second set-up's whole environment (env -i): nothing else of this one.
environment_b=(PATH="$PATH" HOME="$work/b" USER="$user_b" LOGNAME="$user_b"
               TZ=Pacific/Chatham LC_ALL="$locale_b" JOBS=1 WINDOWS_CACHE="$cache_b"
               WEB_CACHE="$web_cache_b")
[ -z "${LOCPATH:-}" ] || environment_b+=(LOCPATH="$LOCPATH")
[ -z "${SOURCE_DATE_EPOCH:-}" ] || environment_b+=(SOURCE_DATE_EPOCH="$SOURCE_DATE_EPOCH")
faketime_lib=
for lib in /usr/lib/*/faketime/libfaketime.so.1; do
    [ -f "$lib" ] && faketime_lib=$lib && break
done
if [ -n "$faketime_lib" ]; then
    environment_b+=(LD_PRELOAD="$faketime_lib" FAKETIME=+79h FAKETIME_DONT_FAKE_MONOTONIC=1 NO_FAKE_STAT=1)
else
    say "libfaketime is missing (make release-check-deps installs it): the second set-up keeps the time"
fi
run_release="$(declare -p work commit release_windows release_web); $(declare -f release); release"

# The two run side by side: one with all processors, the other with one.
started=$(date +%s)
say "first set-up: $folder_a (TZ=UTC, umask 0022, LC_ALL=C, JOBS=$(nproc), $(id -un))"
(umask 0022
 exec env "${make_variables[@]}" TZ=UTC LC_ALL=C JOBS="$(nproc)" WINDOWS_CACHE="$cache" \
     WEB_CACHE="$web_cache" \
     bash -c "$run_release '$folder_a'" >"$work/a.log" 2>&1) &
pid_a=$!
say "second set-up: $folder_b (TZ=Pacific/Chatham, umask 0002, LC_ALL=$locale_b, JOBS=1, $user_b, time +3 days 7 hours)"
(umask 0002
 exec "${as_b[@]}" env -i "${environment_b[@]}" \
     bash -c "$run_release '$folder_b'" >"$work/b.log" 2>&1) &
pid_b=$!
failed=
wait $pid_a || failed+=" a"
say "first release made in $(( $(date +%s) - started )) s"
wait $pid_b || failed+=" b"
say "second release made in $(( $(date +%s) - started )) s"
if [ -n "$failed" ]; then
    for set_up in $failed; do
        say "the end of set-up $set_up's log:" >&2
        tail -40 "$work/$set_up.log" >&2
    done
    fail "the release failed in set-up(s)$failed (the end of each log above)"
fi

"$top/tools/release/release_files.py" compare "${expected[@]}" \
    "$folder_a/build-release" "$folder_b/build-release" ||
    fail "the two releases differ, or a SHA256SUMS does not hold (above)"
say "the two releases are the same, byte for byte ($(( $(date +%s) - started )) s); their SHA256SUMS:"
cat "$folder_a/build-release/SHA256SUMS"
