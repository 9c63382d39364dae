#!/usr/bin/env bash
# The Windows installer under Wine, each check in a fresh copy of a Wine
# prefix made ready as a Windows machine (run_windows_tests.sh prepares it
# and calls this inside its X server):
#   - a silent install: the game's files exactly those of the zip, the
#     Start-menu shortcut (target, folder, icon), the Settings › Apps entry's
#     values, the horse and the version in the installer and uninstaller;
#     the game started through the Start-menu shortcut plays a round (the
#     Linux build's end-to-end test); the entry's quiet uninstall command
#     leaves no file, shortcut or entry;
#   - a folder chosen with /D= that holds the player's own files, and the
#     desktop shortcut asked for with /DESKTOP: the uninstaller takes the
#     game away and leaves the player's files and their folders;
#   - installing twice, into the same folder or another, and over an
#     earlier version with a file more: one entry, the game in the last
#     folder only, with exactly this version's files;
#   - the game running, or one of its files held open: the silent install
#     and uninstall end with a non-zero exit code and change nothing;
#   - a folder that cannot be made, or a file in the way of the game's:
#     a non-zero exit code and nothing installed;
#   - the wizard's language: Russian on a Russian Windows, English on
#     others.
#
#   tests/windows/installer_test.sh INSTALLER ZIP LINUX_BUILD PREFIX
#
# PREFIX is the prepared prefix to copy; LINUX_BUILD has the end-to-end
# test (build/tests/e2e/e2e_game_test).  MELTESHOK_INSTALLER_CHECKS, a
# regular expression, picks the checks whose titles it matches.
set -u
usage="usage: installer_test.sh INSTALLER ZIP LINUX_BUILD PREFIX"
installer=$(realpath "${1:?$usage}")
zip=$(realpath "${2:?$usage}")
linux_build=$(realpath "${3:?$usage}")
template=$(realpath "${4:?$usage}")
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
wine="$top/tools/windows/wine.sh"
wineserver="$(dirname "$("$wine" --loader)")/wineserver"
[ -n "${DISPLAY:-}" ] || { echo "installer_test.sh runs inside an X server (run_windows_tests.sh)" >&2; exit 1; }

[ "$(LC_ALL=ru_RU.UTF-8 locale charmap 2>/dev/null)" = UTF-8 ] ||
    { echo "installer_test.sh needs the ru_RU.UTF-8 locale (run_windows_tests.sh makes it)" >&2; exit 1; }

readonly name="Мельтешок" key=Melteshok window_class=MelteshokApplicationWindow
# Patience for anything Wine is expected to do, in tenths of a second.
readonly patience=600

work=$(mktemp -d "${TMPDIR:-/tmp}/melteshok-installer.XXXXXX") || exit 1
stop_prefix() {
    [ -n "${WINEPREFIX:-}" ] && "$wineserver" -k 2>/dev/null && "$wineserver" -w 2>/dev/null
    unset WINEPREFIX
}
trap 'stop_prefix; rm -rf "$work"' EXIT

echo "-- the probe that asks Windows (installer_probe.cpp)"
x86_64-w64-mingw32-g++ -std=c++17 -municode -static -O1 "$here/installer_probe.cpp" -o "$work/probe.exe" \
    -lole32 -luuid -lshell32 -lversion || exit 1
probe() { "$wine" "$work/probe.exe" "$@"; }
# One value of the probe's "name=value" lines.
value_of() { sed -n "s/^$1=//p"; }

mkdir "$work/zip"
(cd "$work/zip" && cmake -E tar xf "$zip") || { echo "cannot unpack $zip" >&2; exit 1; }
game_files=$(find "$work/zip" -mindepth 1 -maxdepth 1 -type d)
game_files_size="$work/zip-bytes"
find "$game_files" -type f -printf '%s\n' | awk '{ total += $1 } END { print total }' >"$game_files_size"

failures=0
case_failed=
fail() { echo "   FAILED: $*" >&2; case_failed=1; }
expect() { # WHAT ACTUAL EXPECTED
    [ "$2" = "$3" ] || fail "$1: '$2', expected '$3'"
}
# Polls COMMAND until it succeeds; false after the patience.
eventually() {
    local tries=0
    until "$@"; do
        tries=$((tries + 1))
        [ $tries -ge $patience ] && return 1
        sleep 0.1
    done
}

# A fresh prefix for one check, its server kept running (without the
# end-to-end test's frozen clock); sets the folders of its user:
# $local_win (LocalAppData), $programs_win (the Start menu's programs),
# $desktop_win, $instdir_win (the default install folder), and $instdir.
new_prefix() {
    stop_prefix
    export WINEPREFIX="$work/prefix-$1"
    cp -a "$template" "$WINEPREFIX"
    "$wineserver" -p >/dev/null 2>&1
    local folders
    folders=$(probe folders)
    local_win=$(value_of LocalAppData <<<"$folders")
    programs_win=$(value_of Programs <<<"$folders")
    desktop_win=$(value_of Desktop <<<"$folders")
    instdir_win="$local_win\\Programs\\$name"
    instdir=$(unix_path "$instdir_win")
}
# C:\a\b as a path of this system.
unix_path() {
    local path=${1#[Cc]:}
    echo "$WINEPREFIX/drive_c${path//\\//}"
}

# Runs the installer with a command line as typed on Windows (/D= with
# spaces is not quoted); its exit code in $?.
install() {
    install_with "$installer" "$@"
}
install_with() {
    local program=$1 code
    shift
    code=$(probe run "\"Z:${program//\//\\}\" $*" | value_of exit)
    return "${code:-98}"
}
# Runs the entry's quiet uninstall command as Windows does; its exit code in
# $?.  The folder goes once the uninstaller has ended.
uninstall_quietly() {
    local command code
    command=$(probe entry "$key" | value_of QuietUninstallString)
    [ -n "$command" ] || { fail "no QuietUninstallString to run"; return 99; }
    code=$(probe run "$command" | value_of exit)
    return "${code:-98}"
}

# The game's files in FOLDER are exactly the zip's, with the uninstaller.
expect_game_files() {
    local folder=$1
    [ -f "$folder/uninstall.exe" ] || fail "no uninstall.exe in $folder"
    diff -r -x uninstall.exe "$game_files" "$folder" >"$work/diff" 2>&1 ||
        fail "the installed files differ from the zip's: $(head -5 "$work/diff")"
}
# A shortcut (Windows path) starts the game in FOLDER_WIN with its icon.
expect_shortcut() {
    local lnk=$1 folder_win=$2 info
    [ -f "$(unix_path "$lnk")" ] || { fail "no shortcut $lnk"; return; }
    info=$(probe shortcut "$lnk")
    expect "$lnk: target" "$(value_of target <<<"$info")" "$folder_win\\melteshok.exe"
    expect "$lnk: arguments" "$(value_of arguments <<<"$info")" ""
    expect "$lnk: working folder" "$(value_of folder <<<"$info")" "$folder_win"
    expect "$lnk: icon" "$(value_of icon <<<"$info")" "$folder_win\\melteshok.exe,0"
}
# The Settings › Apps entry of a game installed in FOLDER_WIN, and the only
# one of that name.
expect_entry() {
    local folder_win=$1 entry bytes
    entry=$(probe entry "$key")
    expect "DisplayName" "$(value_of DisplayName <<<"$entry")" "$name"
    expect "DisplayVersion" "$(value_of DisplayVersion <<<"$entry")" "1.0"
    expect "DisplayIcon" "$(value_of DisplayIcon <<<"$entry")" "$folder_win\\melteshok.exe,0"
    expect "InstallLocation" "$(value_of InstallLocation <<<"$entry")" "$folder_win"
    expect "UninstallString" "$(value_of UninstallString <<<"$entry")" \
        "\"$folder_win\\uninstall.exe\" _?=$folder_win"
    expect "QuietUninstallString" "$(value_of QuietUninstallString <<<"$entry")" \
        "\"$folder_win\\uninstall.exe\" /S _?=$folder_win"
    expect "NoModify" "$(value_of NoModify <<<"$entry")" "#1"
    expect "NoRepair" "$(value_of NoRepair <<<"$entry")" "#1"
    # The game's files and the uninstaller, in KiB rounded up.
    bytes=$(($(cat "$game_files_size") + $(stat -c %s "$(unix_path "$folder_win")/uninstall.exe")))
    expect "EstimatedSize" "$(value_of EstimatedSize <<<"$entry")" "#$(((bytes + 1023) / 1024))"
    expect "entries named $name" "$(probe entries "$name" | value_of entries)" 1
}
# Nothing of the game is left: FOLDER (once the uninstaller has ended),
# its shortcuts, its entry.
expect_gone() {
    local folder=$1
    eventually test ! -e "$folder" || fail "$folder is still there: $(find "$folder" | head -5)"
    expect_no_trace
}
expect_no_trace() {
    local lnk
    for lnk in "$programs_win\\$name.lnk" "$desktop_win\\$name.lnk"; do
        [ ! -e "$(unix_path "$lnk")" ] || fail "the shortcut $lnk is still there"
    done
    expect "the entry" "$(probe entry "$key")" "missing"
    expect "entries named $name" "$(probe entries "$name" | value_of entries)" 0
}
# True when the game's window is there (1) or not (0).
game_window() {
    [ "$(probe window "$window_class")" = "$1" ]
}
# A fingerprint of the installation: every file's checksum, the entry and
# the shortcuts.
fingerprint() {
    (cd "$1" && find . -type f -print0 | sort -z | xargs -0 sha256sum)
    probe entry "$key"
    ls -l "$(unix_path "$programs_win")"
}

# --- the checks ------------------------------------------------------------------

check_installs_plays_and_uninstalls() {
    install /S
    expect "the silent install's exit code" $? 0
    expect_game_files "$instdir"
    expect_shortcut "$programs_win\\$name.lnk" "$instdir_win"
    [ ! -e "$(unix_path "$desktop_win\\$name.lnk")" ] || fail "a desktop shortcut without /DESKTOP"
    expect_entry "$instdir_win"

    # The horse (the only image of assets/horse.ico) and the version.
    local horse program resources
    horse="icon=$(od -An -tu1 -j6 -N1 "$top/assets/horse.ico" | tr -d ' ')x$(od -An -tu1 -j7 -N1 \
        "$top/assets/horse.ico" | tr -d ' '),$(od -An -tu4 -j14 -N4 "$top/assets/horse.ico" | tr -d ' ')"
    for program in "$installer" "$instdir/uninstall.exe"; do
        resources=$(probe resources "$program")
        expect "$(basename "$program"): icons" "$(grep '^icon=' <<<"$resources")" "$horse"
        expect "$(basename "$program"): product (English, Russian)" \
            "$(sed -n 's/^04\(09\|19\):ProductName=//p' <<<"$resources" | tr '\n' ' ')" "$name $name "
        expect "$(basename "$program"): version (English, Russian)" \
            "$(sed -n 's/^04\(09\|19\):ProductVersion=//p' <<<"$resources" | tr '\n' ' ')" "1.0 1.0 "
    done

    # The game started through the Start-menu shortcut, as Explorer starts
    # it, plays a round.  (Wine's own "start" on a shortcut does not wait
    # for the program.)
    cat >"$work/open-shortcut" <<EOF
#!/bin/sh
exec "$wine" "$work/probe.exe" open "\$1"
EOF
    chmod +x "$work/open-shortcut"
    MELTESHOK_E2E_LAUNCHER="$work/open-shortcut" MELTESHOK_E2E_LAUNCHER_DETACHES=1 \
        MELTESHOK_E2E_PROGRAM="$programs_win\\$name.lnk" \
        "$linux_build/tests/e2e/e2e_game_test" playsARoundAndEndsWithExitCode0 >"$work/e2e.log" 2>&1 ||
        fail "the game started through the Start-menu shortcut: $(grep -E 'FAIL|Loc:' "$work/e2e.log")"
    echo "   the game through the shortcut: $(grep -E '^(PASS|FAIL).*playsARound' "$work/e2e.log")"

    uninstall_quietly
    expect "the quiet uninstall's exit code" $? 0
    expect_gone "$instdir"
}

# A folder of the player's, with spaces in its name, holding a file of
# theirs and one in a folder of the game's name.
check_player_files_stay() {
    local folder_win='C:\Мои игры и заметки' folder
    folder=$(unix_path "$folder_win")
    mkdir -p "$folder/licenses"
    echo "мои заметки" >"$folder/notes.txt"
    echo "моя лицензия" >"$folder/licenses/mine.txt"
    install /S /DESKTOP "/D=$folder_win"
    expect "the silent install's exit code" $? 0
    [ ! -e "$instdir" ] || fail "the default folder $instdir was made"
    expect_shortcut "$programs_win\\$name.lnk" "$folder_win"
    expect_shortcut "$desktop_win\\$name.lnk" "$folder_win"
    expect_entry "$folder_win"

    uninstall_quietly
    expect "the quiet uninstall's exit code" $? 0
    eventually test ! -e "$folder/uninstall.exe" || fail "uninstall.exe stays"
    expect "what stays of the folder" "$(cd "$folder" && find . | sort | tr '\n' ' ')" \
        ". ./licenses ./licenses/mine.txt ./notes.txt "
    expect "the player's file" "$(cat "$folder/notes.txt")" "мои заметки"
    expect_no_trace
}

check_installing_twice() {
    local again_win='C:\Игры\Мельтешок'
    install /S && install /S
    expect "the second silent install's exit code" $? 0
    expect_game_files "$instdir"
    expect_shortcut "$programs_win\\$name.lnk" "$instdir_win"
    expect_entry "$instdir_win"
    # Into another folder: the earlier one is taken away.
    install /S "/D=$again_win"
    expect "the silent install's exit code into another folder" $? 0
    expect_game_files "$(unix_path "$again_win")"
    expect_shortcut "$programs_win\\$name.lnk" "$again_win"
    expect_entry "$again_win"
    [ ! -e "$instdir" ] || fail "the earlier folder stays: $(find "$instdir" | head -5)"
}

# An earlier version, made with the same script from the zip's files and
# one more, replaced by this one.
check_upgrade() {
    local earlier="$work/earlier" top_folder
    top_folder=$(basename "$game_files")
    mkdir -p "$earlier/zip"
    cp -a "$game_files" "$earlier/zip/"
    echo "only in 0.9" >"$earlier/zip/$top_folder/licenses/old-only.txt"
    (cd "$earlier/zip" && cmake -E tar cf ../earlier.zip --format=zip "$top_folder") &&
        cmake -DZIP="$earlier/earlier.zip" -DOUTPUT="$earlier/setup-0.9.exe" -DVERSION=0.9 \
            -DICON="$top/assets/horse.ico" -DSCRIPT="$top/app/windows/installer.nsi" -DWORK="$earlier/work" \
            -P "$top/app/windows/installer.cmake" >"$earlier/build.log" 2>&1 ||
        { fail "the earlier version could not be made: $(tail -5 "$earlier/build.log")"; return; }
    install_with "$earlier/setup-0.9.exe" /S
    expect "the earlier version's exit code" $? 0
    expect "the earlier version's entry" "$(probe entry "$key" | value_of DisplayVersion)" "0.9"
    [ -f "$instdir/licenses/old-only.txt" ] || fail "the earlier version's own file is missing"
    install /S
    expect "the silent install's exit code over 0.9" $? 0
    expect_game_files "$instdir"
    expect_shortcut "$programs_win\\$name.lnk" "$instdir_win"
    expect_entry "$instdir_win"
}

# The game running (HOLDER "game") or a file of it held open by another
# program (HOLDER "file").
check_in_use() {
    local holder=$1 before code pid
    install /S || { fail "the first install failed"; return; }
    case $holder in
        game)
            "$wine" "$instdir/melteshok.exe" >/dev/null 2>&1 &
            pid=$!
            eventually game_window 1 || fail "the game's window never came"
            ;;
        file)
            "$wine" "$work/probe.exe" hold "$instdir_win\\Qt6Core.dll" >"$work/held" &
            pid=$!
            eventually grep -q held "$work/held" || fail "Qt6Core.dll was not held"
            ;;
    esac
    before=$(fingerprint "$instdir")
    install /S
    code=$?
    [ $code != 0 ] || fail "the silent install over it ended with 0"
    expect "the installation after the install" "$(fingerprint "$instdir")" "$before"
    uninstall_quietly
    code=$?
    [ $code != 0 ] || fail "the quiet uninstall ended with 0"
    expect "the installation after the uninstall" "$(fingerprint "$instdir")" "$before"
    kill "$pid"
    wait "$pid" 2>/dev/null
    eventually game_window 0 || fail "the game did not end"
    uninstall_quietly
    expect "the quiet uninstall's exit code once closed" $? 0
    expect_gone "$instdir"
}

# No folder can be made (BLOCK "folder": its parent is a file), or a file
# stands where a folder of the game's goes (BLOCK "subfolder").
check_cannot_install() {
    local block=$1 folder_win folder
    case $block in
        folder)
            folder_win='C:\file.txt\Мельтешок'
            echo "a file" >"$(unix_path 'C:\file.txt')"
            ;;
        subfolder)
            folder_win='C:\Игры\Мельтешок'
            folder=$(unix_path "$folder_win")
            mkdir -p "$folder"
            echo "a file" >"$folder/platforms"
            ;;
    esac
    install /S "/D=$folder_win"
    code=$?
    [ $code != 0 ] || fail "the silent install ended with 0"
    case $block in
        folder)
            expect "C:\\file.txt" "$(cat "$(unix_path 'C:\file.txt')")" "a file"
            ;;
        subfolder)
            expect "what is left in $folder_win" "$(cd "$folder" && find . | sort | tr '\n' ' ')" ". ./platforms "
            ;;
    esac
    expect_no_trace
}

# The wizard's caption in a locale (Wine takes Windows' language from it).
check_language() {
    local locale=$1 caption=$2 pid
    LC_ALL=$locale "$wine" "$installer" >/dev/null 2>&1 &
    pid=$!
    eventually xdotool search --name "^$caption\$" >/dev/null 2>&1 ||
        fail "no wizard titled '$caption' under $locale: $(xdotool search --name . getwindowname %@ 2>/dev/null |
            tr '\n' '|')"
    stop_prefix
    wait "$pid" 2>/dev/null
}

# One check in a fresh prefix: NAME FUNCTION ARGUMENTS...
run_check() {
    local title=$1 started=$SECONDS
    shift
    [[ $title =~ ${MELTESHOK_INSTALLER_CHECKS:-.} ]] || return 0
    case_failed=
    new_prefix "$(echo "$title" | tr -c 'a-z0-9\n' -)"
    "$@"
    stop_prefix
    if [ -n "$case_failed" ]; then
        failures=$((failures + 1))
        echo "-- $title: FAILED ($((SECONDS - started)) s)"
    else
        echo "-- $title: ok ($((SECONDS - started)) s)"
    fi
}

# Wine takes the code page for the shortcut's target from the locale; a
# Russian Windows is the game's own.
export LC_ALL=ru_RU.UTF-8
run_check "installs, plays and uninstalls" check_installs_plays_and_uninstalls
run_check "the player's files stay" check_player_files_stay
run_check "installing twice" check_installing_twice
run_check "a later version over an earlier" check_upgrade
run_check "the game running" check_in_use game
run_check "a file of the game held open" check_in_use file
run_check "no folder can be made" check_cannot_install folder
run_check "a file in the way" check_cannot_install subfolder
run_check "Russian wizard" check_language ru_RU.UTF-8 "Установка $name"
run_check "English wizard (Hebrew locale)" check_language he_IL.UTF-8 "$name Setup"
run_check "English wizard (C locale)" check_language C.UTF-8 "$name Setup"

if [ $failures = 0 ]; then
    echo "installer: all passed"
else
    echo "installer: $failures checks FAILED" >&2
fi
[ $failures = 0 ]
