#!/usr/bin/env bash
# Builds, once, what the browser build of the game needs and Debian does
# not ship for WebAssembly: libjpeg-turbo and Qt's base module (Core, Gui,
# Widgets and the wasm platform plugin), each from Debian's own source
# package, with Debian's emscripten.  Runs where that emscripten is: on
# Debian 13 itself, or inside the root tools/web/build_root.sh makes (the
# Makefile's web targets go through tools/web/run.sh, which chooses).
#
#   tools/web/build_qt.sh CACHE
#   tools/web/build_qt.sh --check CACHE   exits 0 when both are built
#
# Qt is static and single-threaded (the page needs no cross-origin
# isolation), optimised for size, with the modules and features the game
# does not use left out.  Each finished library lives in CACHE under a
# folder named after its source version and build settings (the key): a
# change of either builds anew beside it.  Writes CACHE/web-deps.cmake,
# the settings with which the game's browser build finds them (cmake -C),
# and gathers the licences of what the page ships into CACHE/licenses.
set -euo pipefail
check_only=
if [ "${1:-}" = --check ]; then check_only=1; shift; fi
cache=${1:?usage: build_qt.sh [--check] CACHE}
here=$(cd "$(dirname "$0")" && pwd)
jobs=${JOBS:-2}
[ -n "$check_only" ] && [ ! -d "$cache" ] && exit 1
mkdir -p "$cache"
cache=$(cd "$cache" && pwd)

steps=5
started=$(date +%s)
say() { echo "web deps: $*"; }
# shellcheck source=tools/library_cache.sh
. "$here/../library_cache.sh"

source_version() { dpkg-query -W -f='${source:Version}' "$1" 2>/dev/null; }
qt_version=$(source_version qt6-base-dev-tools) || true
jpeg_version=$(source_version libjpeg62-turbo) || true
emscripten_version=$(dpkg-query -W -f='${Version}' emscripten 2>/dev/null) || true
[ -n "$qt_version" ] || fail "the host Qt tools (qt6-base-dev-tools) are not installed"
[ -n "$jpeg_version" ] || fail "libjpeg62-turbo is not installed"
[ -n "$emscripten_version" ] || fail "emscripten is not installed"
command -v emcc >/dev/null || fail "emcc is missing"

# Qt's CMake finds emscripten through an emsdk folder: EMSDK, whose
# .emscripten names the emscripten folder under it.  Debian's emscripten
# is no emsdk; this small one points at it.
emsdk=$cache/emsdk
mkdir -p "$emsdk"
ln -sfn /usr/share/emscripten "$emsdk/emscripten"
echo "EMSCRIPTEN_ROOT = 'emscripten'" >"$emsdk/.emscripten"
export EMSDK=$emsdk
toolchain=/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake
[ -f "$toolchain" ] || fail "emscripten's CMake toolchain file $toolchain is missing"

jpeg_settings=(-DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF
               -DWITH_JAVA=OFF -DCMAKE_BUILD_TYPE=Release)
# Qt's base module with only what the game uses: Core, Gui, Widgets and
# the wasm platform.  OpenGL stays on: Qt 6.8's wasm platform plugin
# includes its OpenGL texture blitter and has its backing store only with
# OpenGL.  The rest is as for Windows (tools/windows/build_deps.sh): what
# is reached through tables rather than calls, and every widget and
# feature nothing of the game touches.
qt_settings=(-DBUILD_SHARED_LIBS=OFF -DCMAKE_BUILD_TYPE=Release -DQT_QMAKE_TARGET_MKSPEC=wasm-emscripten
             -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF
             -DFEATURE_thread=OFF -DFEATURE_optimize_size=ON
             -DFEATURE_network=OFF -DFEATURE_sql=OFF -DFEATURE_xml=OFF -DFEATURE_concurrent=OFF
             -DFEATURE_printsupport=OFF -DFEATURE_dbus=OFF -DFEATURE_testlib=OFF
             -DFEATURE_zstd=OFF -DFEATURE_icu=OFF -DFEATURE_pkg_config=OFF
             -DFEATURE_jpeg=OFF -DFEATURE_system_zlib=OFF -DFEATURE_system_png=OFF
             -DFEATURE_system_pcre2=OFF -DFEATURE_system_doubleconversion=OFF
             -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_freetype=OFF
             -DFEATURE_library=OFF -DFEATURE_mimetype_database=OFF
             -DFEATURE_sharedmemory=OFF -DFEATURE_systemsemaphore=OFF
             -DFEATURE_gif=OFF -DFEATURE_ico=OFF -DFEATURE_imageformat_ppm=OFF
             -DFEATURE_imageformat_xbm=OFF -DFEATURE_movie=OFF -DFEATURE_pdf=OFF
             -DFEATURE_textodfwriter=OFF -DFEATURE_textmarkdownreader=OFF
             -DFEATURE_textmarkdownwriter=OFF -DFEATURE_systemtrayicon=OFF
             -DFEATURE_whatsthis=OFF -DFEATURE_undocommand=OFF
             -DFEATURE_style_stylesheet=OFF
             -DFEATURE_graphicsview=OFF -DFEATURE_graphicseffect=OFF
             -DFEATURE_completer=OFF -DFEATURE_datawidgetmapper=OFF
             -DFEATURE_dockwidget=OFF -DFEATURE_statusbar=OFF -DFEATURE_sizegrip=OFF
             -DFEATURE_mdiarea=OFF -DFEATURE_toolbox=OFF -DFEATURE_splitter=OFF
             -DFEATURE_rubberband=OFF -DFEATURE_datetimeedit=OFF -DFEATURE_calendarwidget=OFF
             -DFEATURE_dial=OFF -DFEATURE_progressbar=OFF -DFEATURE_lcdnumber=OFF
             -DFEATURE_commandlinkbutton=OFF -DFEATURE_keysequenceedit=OFF
             -DFEATURE_splashscreen=OFF -DFEATURE_wizard=OFF -DFEATURE_colordialog=OFF
             -DFEATURE_fontdialog=OFF -DFEATURE_filedialog=OFF
             -DFEATURE_progressdialog=OFF -DFEATURE_errormessage=OFF)
# Built the same wherever and whenever: the source and build folders are
# written into the libraries as "src" and "build", and every time stamp is
# the source package's own date, from its Debian changelog.
reproducible_flags() { echo "-ffile-prefix-map=$1=src -ffile-prefix-map=$2=build"; }
reproducible_settings="prefix maps: src, build; SOURCE_DATE_EPOCH: the changelog's date"
key() {
    printf '%s\n' "$@" "$reproducible_settings" "emscripten $emscripten_version" | sha256sum | cut -c1-12
}
host_cmake_dir=/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || echo x86_64-linux-gnu)/cmake
jpeg_prefix=$cache/libjpeg-turbo-${jpeg_version#*:}-$(key "${jpeg_settings[@]}")
qt_prefix=$cache/qt6-base-$qt_version-$(key "${qt_settings[@]}")
if [ -n "$check_only" ]; then
    [ -f "$jpeg_prefix/.complete" ] && [ -f "$qt_prefix/.complete" ] && [ -f "$cache/web-deps.cmake" ]
    exit
fi

begin "libjpeg-turbo $jpeg_version (static, WebAssembly)"
build_libjpeg "$jpeg_prefix" "$jpeg_version" "${jpeg_settings[@]}"
done_step

begin "Qt $qt_version sources"
qt_src=$(unpack qt6-base "$qt_version")
done_step

begin "Qt $qt_version configured for WebAssembly"
lock "${qt_prefix##*/}"
build=$cache/build/${qt_prefix##*/}
log=$build.log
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

begin "Qt $qt_version built and installed (half an hour or more on two cores the first time)"
if [ -f "$qt_prefix/.complete" ]; then
    say "    reused from $qt_prefix"
else
    set +e
    cmake --build "$build" -j "$jobs" 2>&1 | tee -a "$log" |
        awk '/^\[[0-9]+\/[0-9]+\]/ { split(substr($1, 2), n, "/"); if (n[1] % 100 == 0 || n[1] == n[2]) { print "web deps:     " $1; fflush() } }'
    status=${PIPESTATUS[0]}
    set -e
    [ "$status" = 0 ] || fail "Qt failed to build (log: $log)"
    cmake --install "$build" >>"$log" 2>&1 || fail "Qt failed to install (log: $log)"
    touch "$qt_prefix/.complete"
    rm -rf "$build"
fi
unlock
done_step

begin "licences and settings for the game's build"
jpeg_src=$(unpack libjpeg-turbo "$jpeg_version")
made=$(mktemp -d "$cache/licenses.XXXXXX")
mkdir -p "$made/Qt" "$made/libjpeg-turbo" "$made/emscripten"
cp "$qt_src/LICENSES/LGPL-3.0-only.txt" "$qt_src/LICENSES/GPL-3.0-only.txt" "$made/Qt/"
cp "$qt_src/debian/copyright" "$made/Qt/debian-copyright.txt"
cp "$jpeg_src/LICENSE.md" "$jpeg_src/README.ijg" "$made/libjpeg-turbo/"
# emscripten's runtime (its JavaScript, libc, libc++) is in the page too.
cp /usr/share/doc/emscripten/copyright "$made/emscripten/debian-copyright.txt"
printf '%s\n' "${qt_settings[@]}" >"$made/Qt/settings.txt"
upstream=${qt_version%%+*}
upstream=${upstream%%-*}
{
    cat <<NOTICE
Qt in melteshok.wasm
====================

melteshok.wasm has Qt $upstream linked into it: Qt's Core, Gui, Widgets and
OpenGL modules and its WebAssembly platform plugin, with the DejaVu fonts
Qt carries for the web (their licence: Qt's debian-copyright.txt).  Qt
is used under the GNU Lesser General Public License version 3
(LGPL-3.0-only.txt in this folder, which builds on GPL-3.0-only.txt).
qtloader.js, beside the page, is Qt's too, under the same licence.  The
game's own code is under the MIT licence (../melteshok.txt);
libjpeg-turbo and emscripten's runtime (its JavaScript and its C and C++
libraries), linked in as well, are under the licences in
../libjpeg-turbo and ../emscripten.

The LGPL lets you change Qt and run the game with your changed Qt.  As Qt
is linked into the program, that means linking the game anew with it;
here is everything that takes.

Qt's source: Debian's source package qt6-base, version $qt_version,
unmodified ("apt-get source qt6-base=$qt_version" from any Debian archive
mirror).  The game's source, with the scripts that build Qt and the game,
is published with each release (melteshok-VERSION.tar.gz) under the MIT
licence.

How this Qt was built: on Debian 13 (or a Debian 13 root on Debian 12)
with Debian's emscripten $emscripten_version, CMake and Ninja, by the
game's tools/web/build_qt.sh:

    cmake -S <source> -B <build> -G Ninja
        -DCMAKE_TOOLCHAIN_FILE=/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake
        -DQT_HOST_PATH=/usr
NOTICE
    printf '        %s\n' "${qt_settings[@]}"
    cat <<NOTICE

with SOURCE_DATE_EPOCH set to the date of the source's debian/changelog.

Linking the game with another Qt: in the folder of the game's unpacked
source, "make web" builds Qt as above into ~/.cache/melteshok/web and
then the game into build-web/.  To use a changed Qt, change its source
in that cache's sources/ folder, remove the Qt built from it (the folder
qt6-base-$qt_version-KEY) and run "make web" again; or point the game's
build at a Qt for WebAssembly of your own (static, single-threaded, Qt
6.8): cmake -S . -B build-mine -G Ninja
-DCMAKE_TOOLCHAIN_FILE=/path/to/your/qt/lib/cmake/Qt6/qt.toolchain.cmake
-DMELTESHOK_WEB_QT=/path/to/your/qt -DMELTESHOK_WEB_LICENSES=<a folder>
-DCMAKE_PREFIX_PATH=/path/to/libjpeg-turbo, then cmake --build build-mine
--target melteshok web_page.
NOTICE
} >"$made/Qt/RELINKING.txt"
chmod -R u=rwX,go=rX "$made"
rm -rf "$cache/licenses"
mv "$made" "$cache/licenses"
cat >"$cache/web-deps.cmake.new" <<SETTINGS
# Written by tools/web/build_qt.sh: where the game's browser build finds
# Qt, libjpeg-turbo and the licences it ships.
set(CMAKE_TOOLCHAIN_FILE "$qt_prefix/lib/cmake/Qt6/qt.toolchain.cmake" CACHE FILEPATH "")
set(CMAKE_PREFIX_PATH "$qt_prefix;$jpeg_prefix" CACHE STRING "")
set(CMAKE_FIND_ROOT_PATH "$qt_prefix;$jpeg_prefix" CACHE STRING "")
set(MELTESHOK_WEB_QT "$qt_prefix" CACHE PATH "")
set(MELTESHOK_WEB_LICENSES "$cache/licenses" CACHE PATH "")
set(MELTESHOK_WEB_QT_VERSION "$qt_version" CACHE STRING "")
set(QT_HOST_PATH "/usr" CACHE PATH "")
set(QT_HOST_PATH_CMAKE_DIR "$host_cmake_dir" CACHE PATH "")
set(MELTESHOK_EMSDK "$emsdk" CACHE PATH "")
SETTINGS
if cmp -s "$cache/web-deps.cmake.new" "$cache/web-deps.cmake"; then
    rm "$cache/web-deps.cmake.new"
else
    mv "$cache/web-deps.cmake.new" "$cache/web-deps.cmake"
fi
done_step

say "ready in $(( $(date +%s) - started )) s; the cache is $cache (remove it to build anew)"
