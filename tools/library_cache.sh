# shellcheck shell=bash
# What tools/windows/build_deps.sh (Qt and libjpeg-turbo for Windows) and
# tools/web/build_qt.sh (the same for WebAssembly) do alike, sourced by
# both after they have defined say() (their messages) and set:
#   cache      the cache folder
#   steps      how many steps the script counts
#   toolchain  the CMake toolchain file, jobs  the build's job count,
#   and reproducible_flags SOURCE BUILD (the compile flags that name no
#   folder of this machine).
# Each library is built in CACHE/build/ under its installed folder's name.

: "${cache:?}" "${steps:?}" "${jobs:?}"

tools_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
step=0

begin() { step=$((step + 1)); step_started=$(date +%s); say "[$step/$steps] $*"; }
done_step() {
    local now; now=$(date +%s)
    say "[$step/$steps] done in $(( now - step_started )) s"
}
fail() { say "$*" >&2; exit 1; }

changelog_date() { dpkg-parsechangelog -l "$1/debian/changelog" -STimestamp; }

# Fetches and unpacks a source package into CACHE/sources/NAME-VERSION;
# prints the one folder dpkg-source made.
unpack() {
    local package=$1 version=$2 into=$cache/sources/$1-$2
    if [ ! -f "$into/.unpacked" ]; then
        rm -rf "$into"; mkdir -p "$into"
        (cd "$into" && "$tools_dir/windows/apt_source.sh" "$cache/apt" "$package=$version") >"$into.log" 2>&1 \
            || fail "could not fetch the $package $version sources (log: $into.log)"
        touch "$into/.unpacked"
    fi
    find "$into" -mindepth 1 -maxdepth 1 -type d -name "$package-*" | head -1
}

# A build holds a lock under its folder's name meanwhile: a second run for
# the same key waits for the first and then reuses its result; runs for
# other keys go on beside it.
lock() {
    mkdir -p "$cache/build"
    exec {lock_fd}>"$cache/build/$1.lock"
    if ! flock -n "$lock_fd"; then
        say "    another build of $1 is running; waiting for it"
        flock "$lock_fd"
    fi
}
unlock() { exec {lock_fd}>&-; }

# libjpeg-turbo VERSION from Debian's source, static, into PREFIX, with
# the CMake SETTINGS given; reused when PREFIX is complete.
build_libjpeg() {
    local prefix=$1 version=$2 src build log
    shift 2
    lock "${prefix##*/}"
    if [ -f "$prefix/.complete" ]; then
        say "    reused from $prefix"
    else
        src=$(unpack libjpeg-turbo "$version")
        build=$cache/build/${prefix##*/}
        rm -rf "$build" "$prefix"
        log=$build.log
        say "    building in $build (log: $log)"
        { SOURCE_DATE_EPOCH=$(changelog_date "$src") &&
          export SOURCE_DATE_EPOCH &&
          cmake -S "$src" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="${toolchain:?}" \
              -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_C_FLAGS="$(reproducible_flags "$src" "$build")" \
              "$@" &&
          cmake --build "$build" -j "$jobs" &&
          cmake --install "$build"; } >"$log" 2>&1 || fail "libjpeg-turbo failed to build (log: $log)"
        touch "$prefix/.complete"
        rm -rf "$build"
    fi
    unlock
}
