#!/usr/bin/env bash
# Builds, once, what the Windows build of the game needs and Debian does not
# ship for mingw-w64: libjpeg-turbo and Qt's base module (Core, Gui,
# Widgets, Test and the Windows platform plugin), each from Debian's own
# source package.  Qt's version is the host Qt's, whose moc, rcc and uic the
# cross-built Qt and the game use.
#
#   tools/windows/build_deps.sh [--link static|shared] CACHE
#   tools/windows/build_deps.sh --check [--link static|shared] CACHE
#       --check exits 0 when both are there already, 1 when they would be
#       built
#
# --link static (the default) builds both as static libraries, with the
# compiler's runtime linked in too and the unused Qt features left out: the
# game is then one melteshok.exe.  --link shared builds Qt as DLLs, as the
# game shipped up to 1.0's first Windows release (the start-up comparison
# in docs/windows.md builds both).
#
# Each finished library lives in CACHE under a folder named after its
# source version and build settings (the key), so a later run reuses it and
# a change of either builds anew; it is built in CACHE/build/ under the
# same name, so builds of two settings can run at the same time.  Writes
# CACHE/LINK/windows-deps.cmake, the settings with which the game's
# Windows build finds them (cmake -C), and gathers the licences of what the
# game ships into CACHE/LINK/licenses (LINK: static or shared).
set -euo pipefail
check_only=
link=static
while [ $# -gt 1 ]; do
    case $1 in
        --check) check_only=1; shift ;;
        --link) link=${2:-}; shift 2 ;;
        *) break ;;
    esac
done
case $link in
    static|shared) ;;
    *) echo "build_deps.sh: --link is static or shared, not: $link" >&2; exit 2 ;;
esac
cache=${1:?usage: build_deps.sh [--check] [--link static|shared] CACHE}
here=$(cd "$(dirname "$0")" && pwd)
toolchain=$(cd "$here/../../cmake" && pwd)/mingw-w64-x86_64.cmake
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
[ -n "$check_only" ] && [ ! -d "$cache" ] && exit 1
mkdir -p "$cache"
cache=$(cd "$cache" && pwd)

steps=5
started=$(date +%s)
say() { echo "windows deps: $*"; }
# shellcheck source=tools/library_cache.sh
. "$here/../library_cache.sh"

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
# Linked into the game (--link static): Qt as static libraries, the
# compiler's runtime linked in as well (static_runtime), optimised for size
# and each function and datum in a section of its own, so that the linker
# keeps only what the game reaches.  What is reached through tables rather
# than calls (QApplication's style sheets, the Windows platform's tray icon,
# the widgets the native style and the accessibility code know by name,
# image formats, plugins from disk, the MIME database) is left out here,
# where nothing of the game or its tests uses it.  QLibrary is off: the
# program loads no plugin from beside it, only the ones linked in.
qt_static_settings=(-DFEATURE_static_runtime=ON -DFEATURE_optimize_size=ON -DFEATURE_relocatable=ON
                    -DFEATURE_library=OFF -DFEATURE_mimetype_database=OFF
                    -DFEATURE_sharedmemory=OFF -DFEATURE_systemsemaphore=OFF
                    -DFEATURE_gif=OFF -DFEATURE_ico=OFF -DFEATURE_imageformat_ppm=OFF
                    -DFEATURE_imageformat_xbm=OFF -DFEATURE_movie=OFF -DFEATURE_pdf=OFF
                    -DFEATURE_textodfwriter=OFF -DFEATURE_textmarkdownreader=OFF
                    -DFEATURE_textmarkdownwriter=OFF -DFEATURE_systemtrayicon=OFF
                    -DFEATURE_whatsthis=OFF -DFEATURE_undocommand=OFF
                    -DFEATURE_style_stylesheet=OFF -DFEATURE_style_fusion=OFF
                    -DFEATURE_graphicsview=OFF -DFEATURE_graphicseffect=OFF
                    -DFEATURE_completer=OFF
                    -DFEATURE_datawidgetmapper=OFF
                    -DFEATURE_dockwidget=OFF -DFEATURE_statusbar=OFF -DFEATURE_sizegrip=OFF
                    -DFEATURE_mdiarea=OFF
                    -DFEATURE_toolbox=OFF -DFEATURE_splitter=OFF -DFEATURE_rubberband=OFF
                    -DFEATURE_datetimeedit=OFF -DFEATURE_calendarwidget=OFF -DFEATURE_dial=OFF
                    -DFEATURE_progressbar=OFF -DFEATURE_lcdnumber=OFF
                    -DFEATURE_commandlinkbutton=OFF -DFEATURE_keysequenceedit=OFF
                    -DFEATURE_splashscreen=OFF -DFEATURE_wizard=OFF -DFEATURE_colordialog=OFF
                    -DFEATURE_fontdialog=OFF -DFEATURE_filedialog=OFF
                    -DFEATURE_progressdialog=OFF -DFEATURE_errormessage=OFF)
# The same for libjpeg-turbo and for Qt: sections the linker can drop.
extra_flags=
if [ "$link" = static ]; then
    qt_settings=("${qt_settings[@]/-DBUILD_SHARED_LIBS=ON/-DBUILD_SHARED_LIBS=OFF}"
                 "${qt_static_settings[@]}")
    extra_flags="-ffunction-sections -fdata-sections"
fi
# Built the same wherever and whenever: the source and build folders are
# written into the libraries (__FILE__ in a few of Qt's warnings) as "src"
# and "build", and every time stamp (Qt's resources, the PE headers) is the
# source package's own date, from its Debian changelog.
reproducible_flags() {
    echo "-ffile-prefix-map=$1=src -ffile-prefix-map=$2=build${extra_flags:+ $extra_flags}"
}
reproducible_settings="prefix maps: src, build; SOURCE_DATE_EPOCH: the changelog's date"
key() {
    printf '%s\n' "$@" "$reproducible_settings" ${extra_flags:+"flags: $extra_flags"} \
        "$(cat "$toolchain")" "$($toolchain_compiler --version | head -1)" | sha256sum | cut -c1-12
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

begin "libjpeg-turbo $jpeg_version (static)"
build_libjpeg "$jpeg_prefix" "$jpeg_version" "${jpeg_settings[@]}"
done_step

begin "Qt $qt_version sources"
qt_src=$(unpack qt6-base "$qt_version")
done_step

begin "Qt $qt_version ($link) configured for Windows"
lock "${qt_prefix##*/}"
build=$cache/build/${qt_prefix##*/}
log=$build.log
SOURCE_DATE_EPOCH=$(changelog_date "$qt_src") || fail "no date in $qt_src/debian/changelog"
export SOURCE_DATE_EPOCH
# Qt's configure command, whole: what it is run with here, and what the
# relinking notice below tells a user to run (Qt's LGPL asks for every
# setting its objects were built with).
qt_configure=(-S "$qt_src" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain"
              -DCMAKE_INSTALL_PREFIX="$qt_prefix" -DQT_HOST_PATH=/usr
              -DQT_HOST_PATH_CMAKE_DIR="$host_cmake_dir"
              -DCMAKE_C_FLAGS="$(reproducible_flags "$qt_src" "$build")"
              -DCMAKE_CXX_FLAGS="$(reproducible_flags "$qt_src" "$build")"
              "${qt_settings[@]}")
if [ -f "$qt_prefix/.complete" ]; then
    say "    reused from $qt_prefix"
else
    rm -rf "$build" "$qt_prefix"
    mkdir -p "$build"
    say "    in $build (log: $log)"
    cmake "${qt_configure[@]}" >"$log" 2>&1 || fail "Qt failed to configure (log: $log)"
fi
done_step

begin "Qt $qt_version ($link) built and installed (half an hour to an hour on two cores the first time)"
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
unlock
done_step

begin "licences and settings for the game's build ($link)"
jpeg_src=$(unpack libjpeg-turbo "$jpeg_version")
out=$cache/$link
mkdir -p "$out"
# Made aside and put in place whole: a build of the other setting, or one
# reading these, never sees them half-written.
licenses=$out/licenses
made=$(mktemp -d "$out/licenses.XXXXXX")
mkdir -p "$made/Qt" "$made/libjpeg-turbo" "$made/mingw-w64"
cp "$qt_src/LICENSES/LGPL-3.0-only.txt" "$qt_src/LICENSES/GPL-3.0-only.txt" "$made/Qt/"
cp "$qt_src/debian/copyright" "$made/Qt/debian-copyright.txt"
if [ "$link" = shared ]; then
    cat >"$made/Qt/SOURCE.txt" <<SOURCE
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
else
    upstream=${qt_version%%+*}
    upstream=${upstream%%-*}
    # Qt's configure command as it was run, as a shell command, with the
    # folders of this machine named for what they are.
    configure_command() {
        local argument line="    cmake"
        for argument in "${qt_configure[@]}"; do
            argument=${argument//"$qt_src"/<source>}
            argument=${argument//"$build"/<build>}
            argument=${argument//"$qt_prefix"/<install>}
            argument=${argument//"$toolchain"/cmake/mingw-w64-x86_64.cmake}
            case $argument in
                -S|-B|-G|"<"*|Ninja) line+=" $argument"; continue ;;
                *[\ \"\']*) argument="${argument%%=*}=\"${argument#*=}\"" ;;
            esac
            printf '%s \\\n' "$line"
            line="        $argument"
        done
        printf '%s\n' "$line"
    }
    {
        cat <<NOTICE
Qt in melteshok.exe
===================

melteshok.exe has Qt $upstream linked into it: Qt's Core, Gui and Widgets
modules, its Windows platform plugin and its Windows Vista style.  Qt is
used under the GNU Lesser General Public License version 3
(LGPL-3.0-only.txt in this folder, which builds on GPL-3.0-only.txt).  The
game's own code is under the MIT licence (../melteshok.txt); libjpeg-turbo
and the compiler's runtime, linked in as well, are under the licences in
../libjpeg-turbo and ../mingw-w64.

The LGPL lets you change Qt and run the game with your changed Qt.  As Qt
is linked into the program, that means linking the game anew with it;
here is everything that takes.

Qt's source
-----------
Debian's source package qt6-base, version $qt_version, unmodified:

    apt-get source qt6-base=$qt_version

from any Debian archive mirror, or from
https://snapshot.debian.org/package/qt6-base/${qt_version//+/%2B}/ .  It is the Qt
Project's qtbase $upstream (https://download.qt.io/archive/qt/) with
Debian's patches, less a few files Debian leaves out.

The game's source
-----------------
The game's whole source, with the scripts that build Qt and the game, is
published with each release as melteshok-VERSION.tar.gz beside this zip,
under the MIT licence, and is in the Git repository it was released from.

How this Qt was built
---------------------
On Debian 12 (amd64) with mingw-w64's cross compiler
($($toolchain_compiler --version | head -1)), CMake and Ninja, by the
game's tools/windows/build_deps.sh --link static:

NOTICE
        configure_command
        cat <<NOTICE

with SOURCE_DATE_EPOCH set to the date of the source's debian/changelog
(<source> is where Qt's source is unpacked, <build> the folder it is built
in, <install> where it is installed).

Linking the game with another Qt
--------------------------------
On Debian 12 (amd64), in the folder of the game's unpacked source:

    make windows

installs what building needs (with apt-get), builds Qt as above from
Debian's source into ~/.cache/melteshok/windows, then the game:
build-windows/melteshok.exe, and the zip and the installer beside it.

With Qt changed: after that first run, change Qt's source in the folder
${qt_src#"$cache"/} of that cache, remove the Qt built from it, the
folder ${qt_prefix##*/}, and run make windows again: it builds Qt
from the changed source and links the game with it.

With a Qt built some other way (static, for mingw-w64, Qt 6.4 or later,
with its Widgets module and Windows platform; Qt's host tools of the same
version in /usr):

    cmake -S . -B build-mine -G Ninja \\
        -DCMAKE_TOOLCHAIN_FILE=\$PWD/cmake/mingw-w64-x86_64.cmake \\
        -DCMAKE_BUILD_TYPE=Release -DMELTESHOK_WINDOWS_LINK=static \\
        -DMELTESHOK_WINDOWS_ROOTS="/path/to/your/qt;/path/to/libjpeg-turbo" \\
        -DQT_HOST_PATH=/usr
    cmake --build build-mine --target melteshok

gives build-mine/melteshok.exe.  (A Qt of DLLs instead:
-DMELTESHOK_WINDOWS_LINK=shared, and cpack -G ZIP in build-mine then
packs the program with them.)
NOTICE
    } >"$made/Qt/RELINKING.txt"
fi
cp "$jpeg_src/LICENSE.md" "$jpeg_src/README.ijg" "$made/libjpeg-turbo/"
# The compiler's runtime: GCC's runtime library exception and
# winpthreads' licence, as Debian gives them.
for doc in gcc-mingw-w64-base mingw-w64-common; do
    [ -f "/usr/share/doc/$doc/copyright" ] && cp "/usr/share/doc/$doc/copyright" "$made/mingw-w64/$doc.txt"
done
chmod -R u=rwX,go=rX "$made"
rm -rf "$licenses"
mv "$made" "$licenses"
cat >"$out/windows-deps.cmake.new" <<SETTINGS
# Written by tools/windows/build_deps.sh: where the game's Windows build
# finds Qt, libjpeg-turbo and the licences it ships, and how they are
# linked (static: into melteshok.exe).
set(MELTESHOK_WINDOWS_ROOTS "$qt_prefix;$jpeg_prefix" CACHE STRING "")
set(MELTESHOK_WINDOWS_LICENSES "$licenses" CACHE PATH "")
set(MELTESHOK_WINDOWS_LINK "$link" CACHE STRING "")
set(QT_HOST_PATH "/usr" CACHE PATH "")
set(QT_HOST_PATH_CMAKE_DIR "$host_cmake_dir" CACHE PATH "")
SETTINGS
# Replaced only when it changes: a newer file makes `make windows`
# configure its build folder afresh.
if cmp -s "$out/windows-deps.cmake.new" "$out/windows-deps.cmake"; then
    rm "$out/windows-deps.cmake.new"
else
    mv "$out/windows-deps.cmake.new" "$out/windows-deps.cmake"
fi
done_step

say "ready in $(( $(date +%s) - started )) s; the cache is $cache (remove it to build anew)"
