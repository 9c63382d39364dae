#!/usr/bin/env bash
# Runs a command where the browser build's toolchain is: on Debian 13,
# directly, with its own packages; elsewhere (Debian 12) inside the Debian
# 13 root that build_root.sh makes in CACHE.
#
#   tools/web/run.sh CACHE where            prints "host", or the root's folder
#   tools/web/run.sh CACHE install PACKAGE...  installs the packages missing there
#   tools/web/run.sh CACHE exec COMMAND...  runs COMMAND there, in the current folder
#   tools/web/run.sh CACHE check            exits 0 when the root (where one is
#                                           needed) is made already
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cache=${1:?usage: run.sh CACHE where|install|exec|check ...}
what=${2:?usage: run.sh CACHE where|install|exec|check ...}
shift 2
sudo=
[ "$(id -u)" = 0 ] || sudo=sudo

on_host() {
    # shellcheck disable=SC1091 # the system's own file, not in the tree
    [ "$(. /etc/os-release && echo "${VERSION_CODENAME:-}")" = trixie ]
}

# Installs the packages of $@ that are missing; $1 is "host" or a root.
install_missing() {
    local where=$1; shift
    local query=(dpkg-query) apt=(apt-get)
    [ -z "$sudo" ] || apt=("$sudo" apt-get)
    if [ "$where" != host ]; then
        query=("$here/in_root.sh" --as-root "$where" dpkg-query)
        apt=("$here/in_root.sh" --as-root "$where" apt-get)
    fi
    local installed missing=()
    # shellcheck disable=SC2016 # dpkg-query's format, not the shell's
    installed=" $("${query[@]}" -W -f='${Status} ${Package}\n' "$@" 2>/dev/null |
                  sed -n 's/^install ok installed //p' | tr '\n' ' ' || true)"
    for package in "$@"; do
        case $installed in *" $package "*) ;; *) missing+=("$package") ;; esac
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing${where:+ in $where}: ${missing[*]}"
    "${apt[@]}" update -q
    "${apt[@]}" install -y -q --no-install-recommends "${missing[@]}"
}

where() {
    if on_host; then
        # shellcheck disable=SC2046 # one word per package
        install_missing host $("$here/build_root.sh" --packages) >&2
        echo host
    else
        # Making the root needs root; finding the one made does not.
        if "$here/build_root.sh" --check "$cache"; then
            "$here/build_root.sh" "$cache"
        else
            $sudo "$here/build_root.sh" "$cache"
        fi
    fi
}

case $what in
    where) where ;;
    check)
        on_host || "$here/build_root.sh" --check "$cache" ;;
    install)
        place=$(where)
        install_missing "$place" "$@" ;;
    exec)
        place=$(where)
        if [ "$place" = host ]; then
            exec "$@"
        fi
        exec "$here/in_root.sh" "$place" "$@" ;;
    *) echo "run.sh: where, install, exec or check, not: $what" >&2; exit 2 ;;
esac
