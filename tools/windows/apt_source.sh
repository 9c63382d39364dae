#!/usr/bin/env bash
# Fetches and unpacks a Debian source package into the current folder
# without touching the system's apt configuration: a private apt
# configuration under STATE gets a deb-src twin of each of the system's own
# entries, its own lists and its own cache.
#
#   tools/windows/apt_source.sh STATE PACKAGE[=VERSION]
set -euo pipefail
state=${1:?usage: apt_source.sh STATE PACKAGE[=VERSION]}
package=${2:?usage: apt_source.sh STATE PACKAGE[=VERSION]}

mkdir -p "$state/sources.list.d" "$state/lists/partial" "$state/cache/archives/partial"
: >"$state/sources.list"
rm -f "$state"/sources.list.d/*

# One-line entries: each "deb" line again as "deb-src".
for list in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$list" ] || continue
    sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' "$list" >>"$state/sources.list"
done
# deb822 entries: the same stanzas with deb-src as their only type.
for sources in /etc/apt/sources.list.d/*.sources; do
    [ -f "$sources" ] || continue
    sed 's/^Types:.*/Types: deb-src/' "$sources" >"$state/sources.list.d/$(basename "$sources")"
done

apt_private=(
    -o "Dir::Etc::SourceList=$state/sources.list"
    -o "Dir::Etc::SourceParts=$state/sources.list.d"
    -o "Dir::State::Lists=$state/lists"
    -o "Dir::Cache=$state/cache"
    -o "APT::Sandbox::User=root"
)
# A source index that one of the system's repositories does not offer is
# only a warning here; the package itself must be found below.
apt-get "${apt_private[@]}" update -q || echo "apt_source.sh: some source indexes could not be read" >&2
apt-get "${apt_private[@]}" source -q --only-source "$package" && exit 0

# A mirror that lacks the .dsc still has the tarballs, which apt checks
# against the signed index as it downloads them: unpack those as
# dpkg-source would (format "3.0 (quilt)": the upstream tarball, the
# debian/ tarball over it, then its patches in order).
echo "apt_source.sh: unpacking $package from its tarballs" >&2
rm -f ./*.orig.tar.* ./*.debian.tar.*
apt-get "${apt_private[@]}" source -q --only-source --tar-only "$package" &&
    apt-get "${apt_private[@]}" source -q --only-source --diff-only "$package" || exit 1
shopt -s nullglob
origs=(./*.orig.tar.*)
debians=(./*.debian.tar.*)
shopt -u nullglob
if [ ${#origs[@]} -eq 0 ] || [ ${#debians[@]} -eq 0 ]; then
    echo "apt_source.sh: no tarballs for $package" >&2; exit 1
fi
orig=${origs[0]}
debian=${debians[0]}
name=${orig#./}
name=${name%%.orig.tar.*}
dir=${name/_/-}
mkdir -p "$dir"
tar -xf "$orig" -C "$dir" --strip-components=1
tar -xf "$debian" -C "$dir"
if [ -f "$dir/debian/patches/series" ]; then
    # A line of the series: the patch, then patch's options for it.
    sed -e 's/#.*//' -e '/^[[:space:]]*$/d' "$dir/debian/patches/series" | while read -r -a line; do
        patch=${line[0]}
        (cd "$dir" && patch -s -p1 "${line[@]:1}" <"debian/patches/$patch") ||
            { echo "apt_source.sh: $patch does not apply" >&2; exit 1; }
    done
fi
