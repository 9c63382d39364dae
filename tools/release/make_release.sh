#!/usr/bin/env bash
# Makes a release of the commit checked out (`make release`), into OUT:
#
#   melteshok-VERSION.tar.gz                  the commit's source (git archive)
#   melteshok_VERSION_amd64.deb               the Debian package
#   melteshok-VERSION-windows-x64.zip         the game for Windows
#   melteshok-VERSION-windows-x64-setup.exe   its installer
#   melteshok-VERSION-web.zip                 the game's web page, to serve
#   SHA256SUMS                                for sha256sum -c
#
#   tools/release/make_release.sh OUT [--no-windows] [--no-web]
#   tools/release/make_release.sh OUT --linux-only | --source-only
#
# --no-windows leaves the Windows half out, --no-web the web page;
# --linux-only both; --source-only makes the source tarball and its
# SHA256SUMS alone.
#
# Everything is built from the source tarball itself, unpacked in
# OUT/work, so the release holds exactly the commit, whatever else the
# working tree has.  Two runs of the same commit give the same bytes
# wherever and whenever they run: every time stamp is SOURCE_DATE_EPOCH
# (the commit's time unless given), the builds are made with
# MELTESHOK_REPRODUCIBLE (no build path, no umask in the output), and the
# builder's time zone, locale and umask are set aside here.
#
# The Windows half needs Qt and libjpeg-turbo for Windows in WINDOWS_CACHE
# (make windows-libraries); the web page, Qt and libjpeg-turbo for
# WebAssembly in WEB_CACHE, with the Debian 13 root the page is built in
# (make web-libraries).  With WINDOWS_SIGN_PKCS12 and
# WINDOWS_SIGN_PASSWORD_FILE its programs, libraries and installer are
# signed (tools/windows/sign.sh).  On any failure the release's files are
# removed: nothing half-made or half-signed stays in OUT.
set -euo pipefail
usage="usage: make_release.sh OUT [--no-windows] [--no-web] | OUT --linux-only | OUT --source-only"
out=${1:?$usage}
shift
windows=1 web=1 binaries=1
for option in "$@"; do
    case $option in
        --no-windows) windows= ;;
        --no-web) web= ;;
        --linux-only) windows='' web='' ;;
        --source-only) windows='' web='' binaries='' ;;
        *) echo "$usage" >&2; exit 2 ;;
    esac
done
top=$(cd "$(dirname "$0")/../.." && pwd)
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
say() { echo "release: $*"; }
fail() { echo "release: $*" >&2; exit 1; }

git -C "$top" rev-parse --verify -q HEAD >/dev/null ||
    fail "$top is not a git checkout with a commit: a release is made of a commit"
commit=$(git -C "$top" rev-parse HEAD)
version=$(sed -n 's/^project(melteshok VERSION \([0-9.]*\).*/\1/p' "$top/CMakeLists.txt")
[ -n "$version" ] || fail "no version in $top/CMakeLists.txt"
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git -C "$top" log -1 --format=%ct HEAD)}
case $SOURCE_DATE_EPOCH in
    ''|*[!0-9]*) fail "SOURCE_DATE_EPOCH must be whole seconds since 1970, not '$SOURCE_DATE_EPOCH'" ;;
esac
# What the builder's session would otherwise lend the build.
umask 022
export TZ=UTC LC_ALL=C.UTF-8 LANGUAGE=
unset LANG

name=melteshok-$version
tarball=$name.tar.gz
deb=melteshok_${version}_amd64.deb
zip=$name-windows-x64.zip
installer=$name-windows-x64-setup.exe
web_zip=$name-web.zip
artifacts=("$tarball")
[ -z "$binaries" ] || artifacts+=("$deb")
[ -z "$windows" ] || artifacts+=("$zip" "$installer")
[ -z "$web" ] || artifacts+=("$web_zip")

mkdir -p "$out"
out=$(cd "$out" && pwd)
work=$out/work
finished=
clean_up() {
    if [ -z "$finished" ]; then
        echo "release: failed; the release's files are removed from $out" >&2
        (cd "$out" && rm -f "$tarball" "$deb" "$zip" "$installer" "$web_zip" SHA256SUMS)
        rm -rf "$work/windows/_CPack_Packages" "$work/windows/installer" \
               "$work/windows/$zip" "$work/windows/$installer"
    fi
}
trap clean_up EXIT
(cd "$out" && rm -f "$tarball" "$deb" "$zip" "$installer" "$web_zip" SHA256SUMS)
rm -rf "$work"
mkdir -p "$work"

started=$(date +%s)
say "$name from commit $commit, SOURCE_DATE_EPOCH=$SOURCE_DATE_EPOCH ($(date -u -d "@$SOURCE_DATE_EPOCH" '+%Y-%m-%d %H:%M:%S UTC'))"
if [ -n "$(git -C "$top" status --porcelain)" ]; then
    say "the working tree has changes or files that are not committed: they are not in the release"
fi
if [ -n "$windows" ]; then
    # A wrong password stops the release here, before anything is built.
    "$top/tools/windows/sign.sh" --check
fi

# The source: git archive of the commit, with the settings that could
# change its bytes fixed (the modes, line ends), compressed without a name
# or time.
git -C "$top" -c tar.umask=0022 -c core.autocrlf=false -c core.eol=lf \
    archive --format=tar --prefix="$name/" "$commit" | gzip -9n >"$out/$tarball"
tar -xzf "$out/$tarball" -C "$work"
source=$work/$name
say "source: $tarball"

flags="-DMELTESHOK_REPRODUCIBLE=ON -DMELTESHOK_TESTS=OFF"
if [ -n "$binaries" ]; then
    make -C "$source" --no-print-directory package BUILD="$work/linux" JOBS="$jobs" \
        CONFIGURE_FLAGS="$flags"
    cp "$work/linux/$deb" "$out/$deb"
    say "Debian package: $deb ($(( $(date +%s) - started )) s from the start)"
fi

if [ -n "$windows" ]; then
    make -C "$source" --no-print-directory windows WINDOWS_BUILD="$work/windows" JOBS="$jobs" \
        WINDOWS_CACHE="${WINDOWS_CACHE:?WINDOWS_CACHE is not set (make release sets it)}" \
        CONFIGURE_FLAGS="$flags"
    cp "$work/windows/$zip" "$work/windows/$installer" "$out/"
    say "Windows: $zip, $installer ($(( $(date +%s) - started )) s from the start)"
fi

if [ -n "$web" ]; then
    # Inside the Debian 13 root where the cache's Qt was built, which sees
    # SOURCE_DATE_EPOCH and nothing else of this environment; the work
    # folder is seen there at its own path wherever OUT lies.
    WEB_ROOT_BINDS=$work make -C "$source" --no-print-directory web WEB_BUILD="$work/web" JOBS="$jobs" \
        WEB_CACHE="${WEB_CACHE:?WEB_CACHE is not set (make release sets it)}" \
        CONFIGURE_FLAGS="$flags"
    cp "$work/web/$web_zip" "$out/$web_zip"
    say "web page: $web_zip ($(( $(date +%s) - started )) s from the start)"
fi

(cd "$out" && sha256sum "${artifacts[@]}" >SHA256SUMS)
finished=1
say "done in $(( $(date +%s) - started )) s: $out"
(cd "$out" && stat -c 'release:   %10s  %n' "${artifacts[@]}" SHA256SUMS)
