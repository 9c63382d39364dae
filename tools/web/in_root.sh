#!/usr/bin/env bash
# Runs a command inside the Debian 13 root made by build_root.sh, in a
# mount namespace of its own (nothing stays mounted afterwards), with the
# folders it works on seen at the same paths as outside: the current
# folder's Git top (or the current folder), the cache, and each folder
# named in WEB_ROOT_BINDS (colon-separated).  The command runs as the
# caller (under sudo: as the user who called sudo), in the current folder.
# A caller other than root enters it through a user namespace of its own,
# where it is root in name only (its files stay its own): no sudo needed,
# and none asked for.  --as-root (installing packages into the root) needs
# the real root, through sudo.
#
#   tools/web/in_root.sh [--as-root] ROOT COMMAND [ARGUMENT...]
set -euo pipefail
as_root=
if [ "${1:-}" = --as-root ]; then as_root=1; shift; fi
root=${1:?usage: in_root.sh [--as-root] ROOT COMMAND...}
shift
[ $# -gt 0 ] || { echo "in_root.sh: no command" >&2; exit 2; }
[ -d "$root" ] || { echo "in_root.sh: no root at $root" >&2; exit 1; }
root=$(cd "$root" && pwd)
# Inside a chroot (a fresh Debian made with debootstrap, say) "/" is no
# mount point, and unshare cannot make it private.  The namespace then
# keeps the mounts' propagation as it is, and what keeps its mounts from
# reaching the caller's namespace is: for root, the root's own folder
# bound onto itself and made private first (taken away again at the end);
# in a user namespace, the kernel itself (the mounts it copies in are
# slaves).
propagation=private
mountpoint -q / || propagation=unchanged
namespace=(unshare --mount --propagation "$propagation" --fork)
user=
if [ "$(id -u)" != 0 ]; then
    if [ -n "$as_root" ]; then
        command -v sudo >/dev/null ||
            { echo "in_root.sh: installing into $root needs root: run it as root (no sudo here)" >&2; exit 1; }
        exec sudo --preserve-env=WEB_ROOT_BINDS,SOURCE_DATE_EPOCH,EMSDK "$0" --as-root "$root" "$@"
    fi
    namespace=(unshare --user --map-root-user --mount --pid --propagation "$propagation" --fork)
elif [ -z "$as_root" ]; then
    user="${SUDO_UID:-0}:${SUDO_GID:-0}"
fi
if [ "$propagation" = unchanged ] && [ "$(id -u)" = 0 ]; then
    mount --bind "$root" "$root"
    trap 'umount "$root"' EXIT
    mount --make-private "$root"
fi
here=$(pwd)
top=$(git rev-parse --show-toplevel 2>/dev/null || pwd)
binds=("$top" "$(dirname "$root")")
IFS=: read -r -a extra <<<"${WEB_ROOT_BINDS:-}"
binds+=("${extra[@]}")
cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
# The script the namespace runs: its mounts, then the command.
inside=0
# shellcheck disable=SC2016 # expanded by the inner bash, not here
"${namespace[@]}" -- bash -c '
    set -e
    root=$1 user=$2 here=$3; shift 3
    binds=()
    while [ "$1" != -- ]; do binds+=("$1"); shift; done
    shift
    mount -t proc proc "$root/proc"
    mount --rbind /dev "$root/dev"
    mount --rbind /sys "$root/sys"
    mkdir -p "$root/tmp"
    mount -t tmpfs tmpfs "$root/tmp"
    chmod 1777 "$root/tmp"
    for b in "${binds[@]}"; do
        [ -n "$b" ] && [ -d "$b" ] || continue
        mkdir -p "$root$b"
        mount --bind "$b" "$root$b"
    done
    exec chroot ${user:+--userspec="$user"} "$root" /usr/bin/env -i \
        PATH=/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin HOME=/tmp LANG=C.UTF-8 TZ=UTC \
        ${SOURCE_DATE_EPOCH:+SOURCE_DATE_EPOCH=$SOURCE_DATE_EPOCH} ${EMSDK:+EMSDK=$EMSDK} \
        ${JOBS:+JOBS=$JOBS} \
        bash -c "cd \"\$0\" && exec \"\$@\"" "$here" "$@"
' in_root "$root" "$user" "$here" "${binds[@]}" -- "$@" || inside=$?
exit "$inside"
