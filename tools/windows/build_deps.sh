#!/usr/bin/env bash
# Builds, once, what the Windows build of the game needs and Debian does not
# ship for mingw-w64: libjpeg-turbo (static) and Qt's base module (shared:
# Core, Gui, Widgets, Test and the Windows platform plugin), each from
# Debian's own source package.  Qt's version is the host Qt's, whose moc,
# rcc and uic the cross-built Qt and the game use.
#
#   tools/windows/build_deps.sh CACHE
#   tools/windows/build_deps.sh --check CACHE   exits 0 when both are there
#                                               already, 1 when they would
#                                               be built
#
# Each finished library lives in CACHE under a folder named after its
# source version and build settings, so a later run reuses it and a change
# of either builds anew.  Writes CACHE/windows-deps.cmake, the settings
# with which the game's Windows build finds them (cmake -C), and gathers
# the licences of what the game ships into CACHE/licenses.
set -euo pipefail
check_only=
if [ "${1:-}" = --check ]; then
    check_only=1
    shift
fi
cache=${1:?usage: build_deps.sh [--check] CACHE}
here=$(cd "$(dirname "$0")" && pwd)
toolchain=$(cd "$here/../../cmake" && pwd)/mingw-w64-x86_64.cmake
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
[ -n "$check_only" ] && [ ! -d "$cache" ] && exit 1
mkdir -p "$cache"
cache=$(cd "$cache" && pwd)

step=0
steps=5
started=$(date +%s)
say() { echo "windows deps: $*"; }
begin() { step=$((step + 1)); step_started=$(date +%s); say "[$step/$steps] $*"; }
done_step() {
    local now; now=$(date +%s)
    say "[$step/$steps] done in $(( now - step_started )) s"
}
fail() { say "$*" >&2; exit 1; }

source_version() { dpkg-query -W -f='${source:Version}' "$1" 2>/dev/null; }
qt_version=$(source_version qt6-base-dev) || true
jpeg_version=$(source_version libjpeg62-turbo-dev) || true
[ -n "$qt_version" ] || fail "the host Qt (qt6-base-dev) is not installed; make windows-deps installs it"
[ -n "$jpeg_version" ] || fail "libjpeg62-turbo-dev is not installed; make windows-deps installs it"

# Settings that decide what is built; a change makes a new folder.
jpeg_settings=(-DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF
               -DWITH_JAVA=OFF -DCMAKE_BUILD_TYPE=Release -DCMAKE_POSITION_INDEPENDENT_CODE=ON)
# Qt's base module with only what a Widgets program and its Qt Test tests
# use.  OpenGL, Direct2D and DirectWrite 3 are off: the game paints with
# the raster engine and GDI draws its text (but see Qt 6.8 below).
# Debian's source lacks the Wintab headers, hence no tablet events.
qt_settings=(-DBUILD_SHARED_LIBS=ON -DCMAKE_BUILD_TYPE=Release -DQT_BUILD_EXAMPLES=OFF
             -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF -DQT_QMAKE_TARGET_MKSPEC=win32-g++
             -DINPUT_opengl=no -DFEATURE_vulkan=OFF -DFEATURE_direct2d=OFF -DFEATURE_directwrite3=OFF
             -DFEATURE_tabletevent=OFF
             -DFEATURE_network=OFF -DFEATURE_sql=OFF -DFEATURE_xml=OFF -DFEATURE_concurrent=OFF
             -DFEATURE_printsupport=OFF -DFEATURE_dbus=OFF -DFEATURE_zstd=OFF -DFEATURE_icu=OFF
             -DFEATURE_pkg_config=OFF -DFEATURE_jpeg=OFF -DFEATURE_freetype=OFF
             -DFEATURE_system_zlib=OFF -DFEATURE_system_png=OFF -DFEATURE_system_pcre2=OFF
             -DFEATURE_system_doubleconversion=OFF -DFEATURE_system_harfbuzz=OFF)
# Qt 6.8's Windows font database needs DirectWrite with Direct2D's font
# engine: there Direct2D stays on, and only Direct 2D 1.1 (with it the
# Direct2D platform plugin) is off.  (Its offscreen platform needs
# FreeType and so is not built; the tests that ask for it run on Qt's
# Windows platform, to which Qt falls back.)
case $qt_version in
    6.[0-7].*) ;;
    *) qt_settings=("${qt_settings[@]/-DFEATURE_direct2d=OFF/-DFEATURE_direct2d1_1=OFF}") ;;
esac
# Built the same wherever and whenever: the source and build folders are
# written into the libraries (__FILE__ in a few of Qt's warnings) as "src"
# and "build", and every time stamp (Qt's resources, the PE headers) is the
# source package's own date, from its Debian changelog.
reproducible_flags() {
    echo "-ffile-prefix-map=$1=src -ffile-prefix-map=$2=build"
}
reproducible_settings="prefix maps: src, build; SOURCE_DATE_EPOCH: the changelog's date"
changelog_date() { dpkg-parsechangelog -l "$1/debian/changelog" -STimestamp; }
key() {
    printf '%s\n' "$@" "$reproducible_settings" "$(cat "$toolchain")" \
        "$($toolchain_compiler --version | head -1)" | sha256sum | cut -c1-12
}
toolchain_compiler=x86_64-w64-mingw32-g++-posix
command -v "$toolchain_compiler" >/dev/null || fail "$toolchain_compiler is missing; make windows-deps installs it"

host_cmake_dir=/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || echo x86_64-linux-gnu)/cmake
jpeg_prefix=$cache/libjpeg-turbo-${jpeg_version#*:}-$(key "${jpeg_settings[@]}")
qt_prefix=$cache/qt6-base-$qt_version-$(key "${qt_settings[@]}")
if [ -n "$check_only" ]; then
    [ -f "$jpeg_prefix/.complete" ] && [ -f "$qt_prefix/.complete" ]
    exit
fi

# Fetches and unpacks a source package into CACHE/sources/NAME-VERSION.
unpack() {
    local package=$1 version=$2 into=$cache/sources/$1-$2
    if [ ! -f "$into/.unpacked" ]; then
        rm -rf "$into"; mkdir -p "$into"
        (cd "$into" && "$here/apt_source.sh" "$cache/apt" "$package=$version") >"$into.log" 2>&1 \
            || fail "could not fetch the $package $version sources (log: $into.log)"
        touch "$into/.unpacked"
    fi
    # The one folder dpkg-source made.
    find "$into" -mindepth 1 -maxdepth 1 -type d -name "$package-*" | head -1
}

begin "libjpeg-turbo $jpeg_version (static)"
if [ -f "$jpeg_prefix/.complete" ]; then
    say "    reused from $jpeg_prefix"
else
    src=$(unpack libjpeg-turbo "$jpeg_version")
    build=$cache/build/libjpeg-turbo
    rm -rf "$build" "$jpeg_prefix"; mkdir -p "$cache/build"
    log=$cache/build/libjpeg-turbo.log
    say "    building in $build (log: $log)"
    { SOURCE_DATE_EPOCH=$(changelog_date "$src") &&
      export SOURCE_DATE_EPOCH &&
      cmake -S "$src" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
          -DCMAKE_INSTALL_PREFIX="$jpeg_prefix" -DCMAKE_C_FLAGS="$(reproducible_flags "$src" "$build")" \
          "${jpeg_settings[@]}" &&
      cmake --build "$build" -j "$jobs" &&
      cmake --install "$build"; } >"$log" 2>&1 || fail "libjpeg-turbo failed to build (log: $log)"
    touch "$jpeg_prefix/.complete"
    rm -rf "$build"
fi
done_step

begin "Qt $qt_version sources"
qt_src=$(unpack qt6-base "$qt_version")
done_step

begin "Qt $qt_version configured for Windows"
build=$cache/build/qt6-base
log=$cache/build/qt6-base.log
SOURCE_DATE_EPOCH=$(changelog_date "$qt_src") || fail "no date in $qt_src/debian/changelog"
export SOURCE_DATE_EPOCH
if [ -f "$qt_prefix/.complete" ]; then
    say "    reused from $qt_prefix"
else
    rm -rf "$build" "$qt_prefix"
    mkdir -p "$build"
    say "    in $build (log: $log)"
    cmake -S "$qt_src" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DCMAKE_INSTALL_PREFIX="$qt_prefix" -DQT_HOST_PATH=/usr \
        -DQT_HOST_PATH_CMAKE_DIR="$host_cmake_dir" \
        -DCMAKE_C_FLAGS="$(reproducible_flags "$qt_src" "$build")" \
        -DCMAKE_CXX_FLAGS="$(reproducible_flags "$qt_src" "$build")" \
        "${qt_settings[@]}" >"$log" 2>&1 || fail "Qt failed to configure (log: $log)"
fi
done_step

begin "Qt $qt_version built and installed (about an hour on two cores the first time)"
if [ -f "$qt_prefix/.complete" ]; then
    say "    reused from $qt_prefix"
else
    # One progress line every hundred build steps.
    set +e
    cmake --build "$build" -j "$jobs" 2>&1 | tee -a "$log" |
        awk '/^\[[0-9]+\/[0-9]+\]/ { split(substr($1, 2), n, "/"); if (n[1] % 100 == 0 || n[1] == n[2]) { print "windows deps:     " $1; fflush() } }'
    status=${PIPESTATUS[0]}
    set -e
    [ "$status" = 0 ] || fail "Qt failed to build (log: $log)"
    cmake --install "$build" >>"$log" 2>&1 || fail "Qt failed to install (log: $log)"
    touch "$qt_prefix/.complete"
    rm -rf "$build"
fi
done_step

begin "licences and settings for the game's build"
jpeg_src=$(unpack libjpeg-turbo "$jpeg_version")
licenses=$cache/licenses
rm -rf "$licenses"
mkdir -p "$licenses/Qt" "$licenses/libjpeg-turbo" "$licenses/mingw-w64"
cp "$qt_src/LICENSES/LGPL-3.0-only.txt" "$qt_src/LICENSES/GPL-3.0-only.txt" "$licenses/Qt/"
cp "$qt_src/debian/copyright" "$licenses/Qt/debian-copyright.txt"
cat >"$licenses/Qt/SOURCE.txt" <<SOURCE
The Qt libraries and plugins shipped with this game (Qt6Core.dll,
Qt6Gui.dll, Qt6Widgets.dll, platforms/qwindows.dll and the style in
styles/) are Qt $qt_version, used under the GNU
Lesser General Public License version 3 (LGPL-3.0-only.txt, which builds
on GPL-3.0-only.txt).  They were built, unmodified, from Debian's source
package qt6-base version $qt_version; that source is available from any
Debian archive mirror ("apt-get source qt6-base=$qt_version") and from
the Qt Project.  The game's own source has the script that built them
(tools/windows/build_deps.sh) with every setting used.  You may replace
these DLLs with your own build of the same Qt version.
SOURCE
cp "$jpeg_src/LICENSE.md" "$jpeg_src/README.ijg" "$licenses/libjpeg-turbo/"
# The compiler's runtime: GCC's runtime library exception and
# winpthreads' licence, as Debian gives them.
for doc in gcc-mingw-w64-base mingw-w64-common; do
    [ -f "/usr/share/doc/$doc/copyright" ] && cp "/usr/share/doc/$doc/copyright" "$licenses/mingw-w64/$doc.txt"
done
cat >"$cache/windows-deps.cmake" <<SETTINGS
# Written by tools/windows/build_deps.sh: where the game's Windows build
# finds Qt, libjpeg-turbo and the licences it ships.
set(MELTESHOK_WINDOWS_ROOTS "$qt_prefix;$jpeg_prefix" CACHE STRING "")
set(MELTESHOK_WINDOWS_LICENSES "$licenses" CACHE PATH "")
set(QT_HOST_PATH "/usr" CACHE PATH "")
set(QT_HOST_PATH_CMAKE_DIR "$host_cmake_dir" CACHE PATH "")
SETTINGS
done_step

say "ready in $(( $(date +%s) - started )) s; the cache is $cache (remove it to build anew)"
