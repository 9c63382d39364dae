#!/usr/bin/env bash
# Makes, once, the minimal Debian 13 root in which the browser build runs on
# a Debian 12 machine: Debian 12's emscripten is too old for Qt 6, and
# Debian 13 has the toolchain (emscripten, binaryen, clang, lld), CMake,
# Ninja, Node and the host Qt tools of the same version as its qt6-base
# source.  debootstrap takes the packages from the mirror the machine's own
# apt sources name.
#
#   tools/web/build_root.sh CACHE          makes the root, prints its folder
#   tools/web/build_root.sh --check CACHE  exits 0 when it is there already
#   tools/web/build_root.sh --packages     prints the packages it installs
#
# The root is CACHE/root-trixie-KEY, KEY made from the suite and the
# package list: a change of either makes a new root beside the old one.
# Needs root (debootstrap).
set -euo pipefail
check_only=
list_only=
case ${1:-} in
    --check) check_only=1; shift ;;
    --packages) list_only=1 ;;
esac
suite=trixie
# What building Qt and the game for the browser needs, and what fetches
# and unpacks Debian's sources (dpkg-dev, with apt's deb-src entries).
packages=(emscripten binaryen clang lld llvm cmake ninja-build make python3 nodejs
          qt6-base-dev qt6-base-dev-tools dpkg-dev xz-utils patch perl ca-certificates
          file)
if [ -n "$list_only" ]; then
    echo "${packages[*]}"
    exit 0
fi
cache=${1:?usage: build_root.sh [--check] CACHE}
key=$(printf '%s\n' "$suite" "${packages[@]}" | sha256sum | cut -c1-12)
root=$cache/root-$suite-$key
say() { echo "web root: $*" >&2; }
fail() { say "$*"; exit 1; }

if [ -n "$check_only" ]; then
    [ -f "$root/.complete" ]
    exit
fi
if [ -f "$root/.complete" ]; then
    echo "$root"
    exit 0
fi
[ "$(id -u)" = 0 ] || fail "making the Debian 13 root needs root (debootstrap, chroot): run it with sudo"
command -v debootstrap >/dev/null || fail "debootstrap is missing; make web-deps installs it"

# The Debian mirror the machine's apt sources name (one-line or deb822),
# less any security or updates suite.
mirror=
for list in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$list" ] || continue
    mirror=$(awk '$1 == "deb" && $0 !~ /security/ { for (i = 2; i <= NF; i++) if ($i ~ /^[a-z]+:\/\//) { print $i; exit } }' "$list")
    [ -n "$mirror" ] && break
done
if [ -z "$mirror" ]; then
    for sources in /etc/apt/sources.list.d/*.sources; do
        [ -f "$sources" ] || continue
        mirror=$(awk '/^URIs:/ && $2 !~ /security/ && $2 ~ /debian\/?$/ { print $2; exit }' "$sources")
        [ -n "$mirror" ] && break
    done
fi
[ -n "$mirror" ] || fail "no Debian mirror in /etc/apt/sources.list*: name one in MIRROR"
mirror=${MIRROR:-$mirror}

mkdir -p "$cache"
exec {lock_fd}>"$cache/root-$suite-$key.lock"
if ! flock -n "$lock_fd"; then
    say "another run is making $root; waiting for it"
    flock "$lock_fd"
    [ -f "$root/.complete" ] && { echo "$root"; exit 0; }
fi
log=$root.log
started=$(date +%s)
say "making a minimal Debian 13 root in $root from $mirror (log: $log)"
rm -rf "$root"
debootstrap --variant=minbase --include=ca-certificates "$suite" "$root" "$mirror" >"$log" 2>&1 ||
    fail "debootstrap failed: $(tail -1 "$log") (log: $log)"
# Binary and source packages both: Qt's and libjpeg-turbo's sources are
# fetched inside the root.
rm -f "$root/etc/apt/sources.list"
cat >"$root/etc/apt/sources.list.d/debian.sources" <<SOURCES
Types: deb deb-src
URIs: $mirror
Suites: $suite
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SOURCES
say "installing ${packages[*]}"
"$(dirname "$0")/in_root.sh" --as-root "$root" sh -c \
    "apt-get update -q && DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends $(printf '%s ' "${packages[@]}") && apt-get clean" \
    >>"$log" 2>&1 || fail "the packages could not be installed in the root (log: $log)"
touch "$root/.complete"
say "ready in $(( $(date +%s) - started )) s"
echo "$root"
