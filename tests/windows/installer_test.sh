#!/usr/bin/env bash
# The Windows installer under Wine, each check in a fresh copy of a Wine
# prefix made ready as a Windows machine (run_windows_tests.sh prepares it
# and calls this inside its X server).  The installer and uninstaller are
# started as Windows starts an administrator's programs under UAC, without
# administrator rights; most checks run in both scopes, only for the
# current user ("me") and for everyone on the computer ("everyone"):
#   - the installer's and uninstaller's manifests (no elevation at start,
#     no uiAccess) and PE headers (GUI programs), read as Windows reads them;
#   - a silent install: the game's files exactly those of the zip, the
#     scope's Start-menu shortcut (target, folder, icon, normal window),
#     the entry in the scope's hive (HKCU or HKLM) and none in the other,
#     administrator rights asked for only for everyone; the horse and the
#     version in the installer and uninstaller; the game started through
#     the Start-menu shortcut opens at its designed size and plays a round
#     (the Linux build's end-to-end test); the entry's quiet uninstall
#     command leaves no file, shortcut or entry;
#   - the wizard driven with keys as a person does: the welcome page, the
#     scope page, the components (the game cannot be unticked, the desktop
#     shortcut is ticked at first), the folder page, the finish page; then
#     the uninstaller's wizard;
#   - a folder chosen with /D= that holds the player's own files, and the
#     desktop shortcut asked for with /DESKTOP: the uninstaller takes the
#     game away and leaves the player's files and their folders;
#   - installing again without /D= goes where the game is, also in a folder
#     of the player's choosing, and keeps its scope; into another folder
#     the earlier one goes: one entry;
#   - a later version over an earlier one with a file more, and over an
#     earlier one whose uninstaller fails: then nothing changes, the
#     installer says so and ends non-zero, the earlier game still starts;
#   - the game installed in the other scope: the silent install ends with 3
#     and changes nothing, with /REPLACE it removes the other first; the
#     wizard asks, and stays on its scope page on No;
#   - the game running, or one of its files held open: the silent install
#     and uninstall end with a non-zero exit code and change nothing;
#   - a folder that cannot be made, or a file in the way of the game's:
#     a non-zero exit code and nothing installed;
#   - the wizard's language and texts: Russian on a Russian Windows, English
#     on others; the welcome page names both folders and no system file.
#
#   tests/windows/installer_test.sh INSTALLER ZIP LINUX_BUILD PREFIX
#
# PREFIX is the prepared prefix to copy; LINUX_BUILD has the end-to-end
# test (build/tests/e2e/e2e_game_test).  The side picture the earlier
# version is made with is the build's own (installer-side.bmp beside the
# installer).  MELTESHOK_INSTALLER_CHECKS, a regular expression, picks the
# checks whose titles it matches.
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
side_picture="$(dirname "$installer")/installer-side.bmp"
[ -n "${DISPLAY:-}" ] || { echo "installer_test.sh runs inside an X server (run_windows_tests.sh)" >&2; exit 1; }

[ "$(LC_ALL=ru_RU.UTF-8 locale charmap 2>/dev/null)" = UTF-8 ] ||
    { echo "installer_test.sh needs the ru_RU.UTF-8 locale (run_windows_tests.sh makes it)" >&2; exit 1; }

readonly name="Мельтешок" key=Melteshok window_class=MelteshokApplicationWindow
# Patience for anything Wine is expected to do, in seconds.
readonly patience=60

work=$(mktemp -d "${TMPDIR:-/tmp}/melteshok-installer.XXXXXX") || exit 1
stop_prefix() {
    [ -n "${WINEPREFIX:-}" ] && "$wineserver" -k 2>/dev/null && "$wineserver" -w 2>/dev/null
    unset WINEPREFIX
}
trap 'stop_prefix; rm -rf "$work"' EXIT

echo "-- the probe that asks Windows (installer_probe.cpp)"
x86_64-w64-mingw32-g++ -std=c++17 -municode -static -O1 "$here/installer_probe.cpp" -o "$work/probe.exe" \
    -lole32 -luuid -lshell32 -lversion || exit 1
probe() { "$wine" "$work/probe.exe" "$@" 2>/dev/null; }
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
    local deadline=$((SECONDS + patience))
    until "$@"; do
        [ $SECONDS -ge $deadline ] && return 1
        sleep 0.1
    done
}

# A fresh prefix for one check, its server kept running (without the
# end-to-end test's frozen clock); sets the folders of its user and of
# everyone: $local_win (LocalAppData), $user_programs_win and
# $user_desktop_win (the user's Start menu and desktop), $common_programs_win
# and $common_desktop_win (everyone's), $program_files_win.
new_prefix() {
    stop_prefix
    export WINEPREFIX="$work/prefix-$1"
    cp -a "$template" "$WINEPREFIX"
    "$wineserver" -p >/dev/null 2>&1
    local folders
    folders=$(probe folders)
    local_win=$(value_of LocalAppData <<<"$folders")
    user_programs_win=$(value_of Programs <<<"$folders")
    user_desktop_win=$(value_of Desktop <<<"$folders")
    common_programs_win=$(value_of CommonPrograms <<<"$folders")
    common_desktop_win=$(value_of PublicDesktop <<<"$folders")
    program_files_win=$(value_of ProgramFiles <<<"$folders")
}
# The scope a check installs in, "me" or "everyone": sets $switch (its
# command-line switch), $hive and $other_hive (where its entry goes and
# where it must not), $programs_win and $desktop_win (its Start menu and
# desktop), $other_programs_win and $other_desktop_win, $instdir_win (its
# own install folder) and $instdir, and $asks (how many processes of the
# installer run: a second one, with administrator rights, for everyone).
use_scope() {
    scope=$1
    case $scope in
        me)
            switch=/CURRENTUSER hive=HKCU other_hive=HKLM asks=1
            programs_win=$user_programs_win desktop_win=$user_desktop_win
            other_programs_win=$common_programs_win other_desktop_win=$common_desktop_win
            instdir_win="$local_win\\Programs\\$name"
            ;;
        everyone)
            switch=/ALLUSERS hive=HKLM other_hive=HKCU asks=2
            programs_win=$common_programs_win desktop_win=$common_desktop_win
            other_programs_win=$user_programs_win other_desktop_win=$user_desktop_win
            instdir_win="$program_files_win\\$name"
            ;;
    esac
    instdir=$(unix_path "$instdir_win")
}
# C:\a\b as a path of this system.
unix_path() {
    local path=${1#[Cc]:}
    echo "$WINEPREFIX/drive_c${path//\\//}"
}
# A path of this system as Windows names it (Z:\...).
windows_path() {
    echo "Z:${1//\//\\}"
}

# Runs the installer with a command line as typed on Windows (/D= with
# spaces is not quoted), without administrator rights, as Windows starts it
# for an administrator under UAC; its exit code in $?, and in $instances
# how many processes of it ran.
install() {
    install_with "$installer" "$@"
}
install_with() {
    local program=$1
    shift
    run_limited "\"$(windows_path "$program")\" $*"
}
run_limited() {
    local out code
    out=$(probe run --limited "$1")
    instances=$(value_of instances <<<"$out")
    code=$(value_of exit <<<"$out")
    return "${code:-98}"
}
# Runs the entry's quiet uninstall command as Windows does; its exit code
# in $?.  The folder goes once the uninstaller has ended.
uninstall_quietly() {
    local command
    command=$(probe entry "$hive" "$key" | value_of QuietUninstallString)
    [ -n "$command" ] || { fail "no QuietUninstallString to run"; return 99; }
    run_limited "$command"
}

# The game's files in FOLDER are exactly the zip's, with the uninstaller.
expect_game_files() {
    local folder=$1
    [ -f "$folder/uninstall.exe" ] || fail "no uninstall.exe in $folder"
    diff -r -x uninstall.exe "$game_files" "$folder" >"$work/diff" 2>&1 ||
        fail "the installed files differ from the zip's: $(head -5 "$work/diff")"
}
# A shortcut (Windows path) starts the game in FOLDER_WIN with its icon, in
# a normal window.
expect_shortcut() {
    local lnk=$1 folder_win=$2 info
    [ -f "$(unix_path "$lnk")" ] || { fail "no shortcut $lnk"; return; }
    info=$(probe shortcut "$lnk")
    expect "$lnk: target" "$(value_of target <<<"$info")" "$folder_win\\melteshok.exe"
    expect "$lnk: arguments" "$(value_of arguments <<<"$info")" ""
    expect "$lnk: working folder" "$(value_of folder <<<"$info")" "$folder_win"
    expect "$lnk: icon" "$(value_of icon <<<"$info")" "$folder_win\\melteshok.exe,0"
    expect "$lnk: show command (1, SW_SHOWNORMAL: a normal window)" "$(value_of show <<<"$info")" 1
}
# The scope's shortcuts: the Start menu's, and the desktop's when DESKTOP
# is "desktop"; none in the other scope's folders.
expect_shortcuts() {
    local folder_win=$1 desktop=${2:-} lnk
    expect_shortcut "$programs_win\\$name.lnk" "$folder_win"
    if [ "$desktop" = desktop ]; then
        expect_shortcut "$desktop_win\\$name.lnk" "$folder_win"
    else
        [ ! -e "$(unix_path "$desktop_win\\$name.lnk")" ] || fail "a desktop shortcut that was not asked for"
    fi
    for lnk in "$other_programs_win\\$name.lnk" "$other_desktop_win\\$name.lnk"; do
        [ ! -e "$(unix_path "$lnk")" ] || fail "a shortcut of the other scope: $lnk"
    done
}
# The Settings › Apps entry of a game installed in FOLDER_WIN, in the
# scope's hive, and the only one of that name.
expect_entry() {
    local folder_win=$1 entry bytes
    entry=$(probe entry "$hive" "$key")
    expect "$hive: DisplayName" "$(value_of DisplayName <<<"$entry")" "$name"
    expect "$hive: DisplayVersion" "$(value_of DisplayVersion <<<"$entry")" "1.0"
    expect "$hive: DisplayIcon" "$(value_of DisplayIcon <<<"$entry")" "$folder_win\\melteshok.exe,0"
    expect "$hive: InstallLocation" "$(value_of InstallLocation <<<"$entry")" "$folder_win"
    expect "$hive: UninstallString" "$(value_of UninstallString <<<"$entry")" \
        "\"$folder_win\\uninstall.exe\" $switch _?=$folder_win"
    expect "$hive: QuietUninstallString" "$(value_of QuietUninstallString <<<"$entry")" \
        "\"$folder_win\\uninstall.exe\" /S $switch _?=$folder_win"
    expect "$hive: NoModify" "$(value_of NoModify <<<"$entry")" "#1"
    expect "$hive: NoRepair" "$(value_of NoRepair <<<"$entry")" "#1"
    # The game's files and the uninstaller, in KiB rounded up.
    bytes=$(stat -c %s "$(unix_path "$folder_win")/uninstall.exe" 2>/dev/null) || bytes=0
    bytes=$(($(cat "$game_files_size") + bytes))
    expect "$hive: EstimatedSize" "$(value_of EstimatedSize <<<"$entry")" "#$(((bytes + 1023) / 1024))"
    expect "the entry under $other_hive" "$(probe entry "$other_hive" "$key")" "missing"
    expect "entries named $name" "$(probe entries "$name" | value_of entries)" 1
}
# The whole installation in FOLDER_WIN, its shortcuts (DESKTOP as for
# expect_shortcuts) and its entry.
expect_installed() {
    expect_game_files "$(unix_path "$1")"
    expect_shortcuts "$1" "${2:-}"
    expect_entry "$1"
}
# Nothing of the game is left: FOLDER (once the uninstaller has ended),
# its shortcuts in either scope, its entries.
expect_gone() {
    local folder=$1
    eventually test ! -e "$folder" || fail "$folder is still there: $(find "$folder" | head -5)"
    expect_no_trace
}
expect_no_trace() {
    local lnk
    for lnk in "$user_programs_win\\$name.lnk" "$user_desktop_win\\$name.lnk" \
               "$common_programs_win\\$name.lnk" "$common_desktop_win\\$name.lnk"; do
        [ ! -e "$(unix_path "$lnk")" ] || fail "the shortcut $lnk is still there"
    done
    expect "the entry under HKCU" "$(probe entry HKCU "$key")" "missing"
    expect "the entry under HKLM" "$(probe entry HKLM "$key")" "missing"
    expect "entries named $name" "$(probe entries "$name" | value_of entries)" 0
}
# Administrator rights asked for (a second process of the program, started
# to run elevated) for everyone, and only then: WHAT ran $instances.
expect_asked() {
    local what=$1
    if [ "$asks" = 2 ]; then
        expect "$what: processes (administrator rights asked for, for everyone)" "$instances" 2
    else
        expect "$what: processes (administrator rights asked for only for me)" "$instances" 1
    fi
}
# True when the game's window is there (1) or not (0).
game_window() {
    [ "$(probe window "$window_class")" = "$1" ]
}
# A fingerprint of the installations: every file's checksum in FOLDERS, the
# entries and the shortcuts.
fingerprint() {
    local folder
    for folder in "$@"; do
        (cd "$folder" && find . -type f -print0 | sort -z | xargs -0 sha256sum)
    done
    probe entry HKCU "$key"
    probe entry HKLM "$key"
    ls -l "$(unix_path "$user_programs_win")" "$(unix_path "$common_programs_win")"
}

# --- the wizard, driven with keys ----------------------------------------------

# Starts a command line (the installer's wizard, an uninstall command) as
# Windows starts it, without administrator rights; wizard_done waits for it.
start_wizard() {
    rm -f "$work/wizard-run"
    (probe run --limited "$*" >"$work/wizard-run") &
    wizard_pid=$!
}
start_installer_wizard() {
    start_wizard "\"$(windows_path "$installer")\""
}
# Waits for the wizard to end; its exit code in $?, its processes in
# $instances.
wizard_done() {
    local out code
    wait "$wizard_pid"
    out=$(cat "$work/wizard-run" 2>/dev/null)
    instances=$(value_of instances <<<"$out")
    code=$(value_of exit <<<"$out")
    return "${code:-98}"
}
# The dialogs titled with the game's name, as the system has them, in
# $work/page; true when a line matches PATTERN.
page_shows() {
    probe wizard "$name" >"$work/page"
    grep -qE "$1" "$work/page"
}
# Waits until the wizard shows PATTERN; fails with WHAT otherwise.
wait_for() { # WHAT PATTERN
    eventually page_shows "$2" || {
        fail "$1 never came; shown: $(grep -E '^(window|control=Static (1037|1201|65535)|control=Button [0-9]+ )' "$work/page" | tr '\n' '|')"
        return 1
    }
}
# Keys typed to the wizard, or to its message box, as a person types them.
press() { probe keys "$name" "$@" >/dev/null; }
# Next (Enter) on the page that shows PATTERN, once its Next can be
# pressed; pressed again should the page still stand a while later (a key
# typed as the wizard's window came up in the elevated copy was lost).
next_page() { # PATTERN
    eventually next_ready "$1" || { fail "no Next to press on the page of '$1'"; return 1; }
    press enter
    local deadline=$((SECONDS + 10))
    while page_shows "$1"; do
        if [ $SECONDS -ge $deadline ]; then
            press enter
            break
        fi
        sleep 0.2
    done
}
next_ready() {
    page_shows "$1" && grep -q '^control=Button 1 ' "$work/page" && ! grep -q '^control=Button 1 disabled' "$work/page"
}
# The pages, told by their controls (in Russian: the checks run under a
# Russian locale); those whose keys go to one control, once it has the
# focus.  (The keys bring the wizard to the front first: the elevated
# copy's wizard comes up behind.)
readonly welcome_page='^control=Static 1202 Этот мастер'
readonly scope_page='^control=Button 120[01] focused checked '
readonly components_page='^control=SysTreeView32 1032'
readonly folder_page='^control=Edit 1019'
readonly finish_page='^control=Button 1203 focused .*Запустить'
readonly box='^control=Static 65535 '
# An installation that has stopped: its header says so, and Cancel, which
# has the focus, closes the wizard (after asking, where it asks).
close_stopped_wizard() { # WHAT
    wait_for "$1" '^control=Static 1037 Установка прервана' || return 1
    wait_for "$1: Cancel" '^control=Button 2 focused ' || return 1
    press enter
    eventually wizard_gone_or_asks || { fail "$1: the wizard stays"; return 1; }
    grep -q "$box" "$work/page" && press enter
    return 0
}
wizard_gone_or_asks() {
    probe wizard "$name" >"$work/page"
    [ ! -s "$work/page" ] || grep -q "$box" "$work/page"
}
# The welcome page, once its Next has the focus, left with Enter.
leave_welcome_page() {
    wait_for "the welcome page" "$welcome_page" || return 1
    wait_for "the welcome page's Next" '^control=Button 1 focused ' || return 1
    press enter
}
# On the scope page: the scope's choice made with the arrow keys (the two
# are a group: the arrow keys move the choice), then Next.
choose_scope() {
    local button=1200 arrow=up
    [ "$scope" = everyone ] && button=1201 arrow=down
    wait_for "the scope page" "$scope_page" || return 1
    grep -q "^control=Button $button focused checked " "$work/page" || press $arrow
    wait_for "the choice of $scope" "^control=Button $button focused checked " || return 1
    press enter
}
# From the welcome page to the folder page, in the scope, the components
# as they are at first.
wizard_to_the_folder_page() {
    leave_welcome_page || return 1
    choose_scope || return 1
    wait_for "the components page" "$components_page" || return 1
    next_page "$components_page" || return 1
    wait_for "the folder page" "$folder_page"
}
# The finish page, the game not started.
finish_without_playing() {
    wait_for "the finish page" "$finish_page" || return 1
    press space
    wait_for "the box that starts the game unticked" '^control=Button 1203 focused &Запустить' || return 1
    press enter
}

# From the components page on: the folder proposed must be $instdir_win;
# installed there, the wizard ended without playing, with exit code 0.
accept_folder_and_finish() {
    next_page "$components_page" || return 1
    wait_for "the folder page" "$folder_page" || return 1
    expect "the folder proposed" "$(sed -n 's/^control=Edit 1019 [a-z ]*//p' "$work/page")" "$instdir_win"
    press enter
    finish_without_playing || return 1
    wizard_done
    expect "the wizard's exit code" $? 0
}

# The earlier version, made once from the same script with the zip's files
# and one more: $earlier_setup.
earlier_setup=
make_earlier() {
    [ -n "$earlier_setup" ] && return 0
    local earlier="$work/earlier" top_folder
    top_folder=$(basename "$game_files")
    mkdir -p "$earlier/zip"
    cp -a "$game_files" "$earlier/zip/"
    echo "only in 0.9" >"$earlier/zip/$top_folder/licenses/old-only.txt"
    (cd "$earlier/zip" && cmake -E tar cf ../earlier.zip --format=zip "$top_folder") &&
        cmake -DZIP="$earlier/earlier.zip" -DOUTPUT="$earlier/setup-0.9.exe" -DVERSION=0.9 \
            -DICON="$top/assets/horse.ico" -DPICTURE="$side_picture" -DSCRIPT="$top/app/windows/installer.nsi" \
            -DWORK="$earlier/work" -P "$top/app/windows/installer.cmake" >"$earlier/build.log" 2>&1 ||
        { fail "the earlier version could not be made: $(tail -5 "$earlier/build.log")"; return 1; }
    earlier_setup="$earlier/setup-0.9.exe"
}
install_earlier() {
    make_earlier || return 1
    install_with "$earlier_setup" /S "$switch"
    expect "the earlier version's exit code" $? 0
    expect "the earlier version's entry" "$(probe entry "$hive" "$key" | value_of DisplayVersion)" "0.9"
    [ -f "$instdir/licenses/old-only.txt" ] || fail "the earlier version's own file is missing"
}

# --- the checks ------------------------------------------------------------------

check_installs_plays_and_uninstalls() {
    install /S "$switch"
    expect "the silent install's exit code" $? 0
    expect_asked "the silent install"
    expect_installed "$instdir_win"

    # What Windows reads from the installer and the uninstaller before it
    # runs them: GUI programs, whose manifests ask for no elevation at start
    # (the installer asks for it itself, for everyone only) and no
    # uiAccess.
    local program info
    for program in "$(windows_path "$installer")" "$instdir_win\\uninstall.exe"; do
        info=$(probe manifest "$program")
        expect "$program: requested execution level" "$(value_of level <<<"$info")" asInvoker
        expect "$program: uiAccess" "$(value_of uiAccess <<<"$info")" false
        expect "$program: subsystem in the PE header" "$(probe subsystem "$program" | value_of subsystem)" windows
    done

    # The horse (the only image of assets/horse.ico) and the version.
    local horse resources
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
    # it, plays a round, and opens at its designed size; then "End task".
    # (Wine's own "start" on a shortcut does not wait for the program.)
    printf '#!/bin/sh\nexec "%s" "%s" open "$1"\n' "$wine" "$work/probe.exe" >"$work/open-shortcut"
    chmod +x "$work/open-shortcut"
    MELTESHOK_E2E_LAUNCHER="$work/open-shortcut" MELTESHOK_E2E_LAUNCHER_DETACHES=1 \
        MELTESHOK_E2E_PROGRAM="$programs_win\\$name.lnk" \
        "$linux_build/tests/e2e/e2e_game_test" playsARoundAndEndsWithExitCode0 opensAtItsDesignedSize \
        >"$work/e2e.log" 2>&1 ||
        fail "the game started through the Start-menu shortcut: $(grep -E 'FAIL|Loc:|Actual|Expected' "$work/e2e.log" | tr '\n' ' ')"
    echo "   the game through the shortcut: $(grep -E '^(PASS|FAIL)' "$work/e2e.log" | tr '\n' ' ')"
    probe close "$window_class" || fail "the game did not end on End task"

    uninstall_quietly
    expect "the quiet uninstall's exit code" $? 0
    expect_asked "the quiet uninstall"
    expect_gone "$instdir"
}

# Through the wizard and then the uninstaller's, with keys: the components
# page keeps the game, which cannot be unticked, and has the desktop
# shortcut ticked at first; the folder page proposes the scope's folder.
check_wizard() {
    start_installer_wizard
    leave_welcome_page || return
    choose_scope || return
    wait_for "the components page" "$components_page" || return
    expect "the components at first (state images: 5 ticked for good, 2 ticked, 1 not)" \
        "$(grep '^item=' "$work/page" | tr '\n' '|')" "item=5 selected $name|item=2 Ярлык на рабочем столе|"
    # Space on the game, which stays ticked; then down to the desktop
    # shortcut, as it was.
    press space down
    wait_for "the desktop shortcut's line" "^item=2 selected " || return
    expect "the components after Space on the game" "$(grep '^item=' "$work/page" | tr '\n' '|')" \
        "item=5 $name|item=2 selected Ярлык на рабочем столе|"
    accept_folder_and_finish || return
    expect_asked "the wizard"
    expect_installed "$instdir_win" desktop

    start_wizard "$(probe entry "$hive" "$key" | value_of UninstallString)"
    wait_for "the uninstaller's confirmation" '^control=Button 1 (focused )?Уд&алить' || return
    press enter
    wait_for "the uninstaller's end" '^control=Button 1 (focused )?&Закрыть' || return
    press enter
    wizard_done
    expect "the uninstaller's exit code" $? 0
    expect_asked "the uninstaller's wizard"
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
    install /S "$switch" /DESKTOP "/D=$folder_win"
    expect "the silent install's exit code" $? 0
    [ ! -e "$instdir" ] || fail "the default folder $instdir was made"
    expect_shortcuts "$folder_win" desktop
    expect_entry "$folder_win"

    uninstall_quietly
    expect "the quiet uninstall's exit code" $? 0
    eventually test ! -e "$folder/uninstall.exe" || fail "uninstall.exe stays"
    expect "what stays of the folder" "$(cd "$folder" && find . | sort | tr '\n' ' ')" \
        ". ./licenses ./licenses/mine.txt ./notes.txt "
    expect "the player's file" "$(cat "$folder/notes.txt")" "мои заметки"
    expect_no_trace
}

# Installed into a folder of the player's choosing, then again with
# neither a folder nor a scope given: where the game is, in its scope;
# then into another folder, and the earlier one goes.
check_installing_again() {
    local chosen_win='C:\Игры\Мельтешок' again_win='C:\Другие игры\Мельтешок'
    install /S "$switch" "/D=$chosen_win"
    expect "the first silent install's exit code" $? 0
    install /S
    expect "the second silent install's exit code (no /D=)" $? 0
    expect_installed "$chosen_win"
    [ ! -e "$instdir" ] || fail "installed again into $instdir_win, not where the game was"
    install /S "/D=$again_win"
    expect "the silent install's exit code into another folder" $? 0
    expect_installed "$again_win"
    [ ! -e "$(unix_path "$chosen_win")" ] ||
        fail "the earlier folder stays: $(find "$(unix_path "$chosen_win")" | head -5)"
}

# An earlier version, made with the same script from the zip's files and
# one more, replaced by this one in its scope.  First its uninstaller fails
# (a file of its own, one this version does not have, is held open): the
# installation stops, silently (HOW "silent") or in the wizard with a
# message that says so, ends non-zero, and leaves the earlier game as it
# was, still starting.  Then, silently, with nothing held, it goes.
check_upgrade() {
    local how=$1 before code pid
    install_earlier || return
    "$wine" "$work/probe.exe" hold "$instdir_win\\licenses\\old-only.txt" >"$work/held" 2>/dev/null &
    pid=$!
    eventually grep -q held "$work/held" || fail "old-only.txt was not held"
    before=$(fingerprint "$instdir")
    if [ "$how" = silent ]; then
        install /S
        code=$?
    else
        start_installer_wizard
        wizard_to_the_folder_page || return
        press enter
        wait_for "the message that the earlier game stays" \
            "${box}Установленную игру «$name» в папке .* не удалось удалить .*Ничего не изменено" || return
        press enter
        close_stopped_wizard "the stopped installation" || return
        wizard_done
        code=$?
    fi
    [ "$code" != 0 ] || fail "the install over an earlier version whose uninstaller failed ended with 0"
    kill "$pid"
    wait "$pid" 2>/dev/null
    expect "the earlier installation after it" "$(fingerprint "$instdir")" "$before"
    "$wine" "$work/probe.exe" open "$programs_win\\$name.lnk" >/dev/null 2>&1 &
    pid=$!
    eventually game_window 1 || fail "the earlier game does not start from its shortcut"
    probe close "$window_class" || fail "the earlier game did not end on End task"
    wait "$pid" 2>/dev/null

    install /S
    expect "the silent install's exit code over 0.9" $? 0
    expect_installed "$instdir_win"
}

# The game installed in the scope FIRST, then silently in the scope THEN:
# nothing changes and the exit code is 3; with /REPLACE the first
# installation goes.
check_other_scope_silently() {
    local first=$1 then=$2 first_dir before
    use_scope "$first"
    install /S "$switch" || { fail "the install in the first scope failed"; return; }
    first_dir=$instdir
    use_scope "$then"
    before=$(fingerprint "$first_dir")
    install /S "$switch"
    expect "the silent install's exit code beside the other scope's" $? 3
    expect "the installation after it" "$(fingerprint "$first_dir")" "$before"
    [ ! -e "$instdir" ] || fail "$instdir was made"
    install /S "$switch" /REPLACE
    expect "the silent install's exit code with /REPLACE" $? 0
    expect_installed "$instdir_win"
    [ ! -e "$first_dir" ] || fail "the first scope's folder stays: $(find "$first_dir" | head -5)"
}

# The same in the wizard, installed only for me and then chosen for
# everyone: it says so, asks; on No it stays on its scope page; on Yes the
# installation for me goes.
check_other_scope_in_the_wizard() {
    local first_dir before
    use_scope me
    install /S "$switch" || { fail "the install for me failed"; return; }
    first_dir=$instdir
    use_scope everyone
    before=$(fingerprint "$first_dir")
    start_installer_wizard
    leave_welcome_page || return
    wait_for "the scope page" "$scope_page" || return
    grep -qF "Сейчас игра «$name» установлена только для вас, в папке $local_win\\Programs\\$name." "$work/page" ||
        fail "the scope page does not say where the game is installed"
    grep -q '^control=Button 1200 focused checked ' "$work/page" ||
        fail "the scope page does not start at the installed game's scope"
    choose_scope || return
    wait_for "the question" "${box}Игра «$name» установлена только для вас" || return
    press tab enter
    wait_for "the scope page again after No" '^control=Button 1201 (focused )?checked ' || return
    expect "the installation after No" "$(fingerprint "$first_dir")" "$before"
    press enter
    wait_for "the question again" "${box}Игра «$name» установлена только для вас" || return
    press enter
    wait_for "the components page" "$components_page" || return
    accept_folder_and_finish || return
    expect_installed "$instdir_win" desktop
    [ ! -e "$first_dir" ] || fail "the folder for me stays: $(find "$first_dir" | head -5)"
}

# The game running, and then one of its files held open by another
# program: each time the silent install and the quiet uninstall end
# non-zero and change nothing; once it is closed, the uninstall goes.
check_in_use() {
    local holder before code pid
    install /S "$switch" || { fail "the first install failed"; return; }
    for holder in "the game running" "a file held open"; do
        case $holder in
            "the game running")
                "$wine" "$instdir/melteshok.exe" >/dev/null 2>&1 &
                pid=$!
                eventually game_window 1 || fail "the game's window never came"
                ;;
            *)
                "$wine" "$work/probe.exe" hold "$instdir_win\\licenses\\Qt\\LGPL-3.0-only.txt" >"$work/held" 2>/dev/null &
                pid=$!
                eventually grep -q held "$work/held" || fail "licenses\\Qt\\LGPL-3.0-only.txt was not held"
                ;;
        esac
        before=$(fingerprint "$instdir")
        install /S
        code=$?
        [ $code != 0 ] || fail "$holder: the silent install over it ended with 0"
        expect "$holder: the installation after the install" "$(fingerprint "$instdir")" "$before"
        uninstall_quietly
        code=$?
        [ $code != 0 ] || fail "$holder: the quiet uninstall ended with 0"
        expect "$holder: the installation after the uninstall" "$(fingerprint "$instdir")" "$before"
        kill "$pid"
        wait "$pid" 2>/dev/null
        eventually game_window 0 || fail "the game did not end"
    done
    uninstall_quietly
    expect "the quiet uninstall's exit code once closed" $? 0
    expect_gone "$instdir"
}

# No folder can be made (its parent is a file), and a file stands where a
# folder of the game's goes: a non-zero exit code and nothing installed.
check_cannot_install() {
    local folder code
    echo "a file" >"$(unix_path 'C:\file.txt')"
    install /S "$switch" '/D=C:\file.txt\Мельтешок'
    code=$?
    [ $code != 0 ] || fail "the silent install under a file ended with 0"
    expect "C:\\file.txt" "$(cat "$(unix_path 'C:\file.txt')")" "a file"
    expect_no_trace

    folder=$(unix_path 'C:\Игры\Мельтешок')
    mkdir -p "$folder"
    echo "a file" >"$folder/licenses"
    install /S "$switch" '/D=C:\Игры\Мельтешок'
    code=$?
    [ $code != 0 ] || fail "the silent install with a file in the way ended with 0"
    expect "what is left in C:\\Игры\\Мельтешок" "$(cd "$folder" && find . | sort | tr '\n' ' ')" ". ./licenses "
    expect_no_trace
}

# The wizard in a locale (Wine takes Windows' language from it): its
# caption; its welcome page names both folders and says nothing of system
# files or restarts (FORBIDDEN); its scope page offers both scopes (ME,
# EVERYONE).
check_language() {
    local locale=$1 caption=$2 forbidden=$3 me=$4 everyone=$5 text
    export LC_ALL=$locale
    start_installer_wizard
    if eventually page_shows "^window=$caption\$"; then
        text=$(sed -n 's/^control=Static 1202 //p' "$work/page")
        [[ $text == *"$local_win\\Programs\\$name"* && $text == *"$program_files_win\\$name"* ]] ||
            fail "the welcome page does not name both folders: $text"
        ! grep -qiE "$forbidden" <<<"$text" || fail "the welcome page speaks of system files or restarts: $text"
        press enter
        eventually page_shows "^control=Button 1201 " || fail "no scope page under $locale"
        expect "the scope page's choices" \
            "$(sed -n 's/^control=Button 120[01] [a-z ]*//p' "$work/page" | tr '\n' '|')" "$me|$everyone|"
    else
        fail "no wizard titled '$caption' under $locale: $(grep '^window=' "$work/page")"
    fi
    stop_prefix
    wait "$wizard_pid" 2>/dev/null
    export LC_ALL=ru_RU.UTF-8
}

# One check in a fresh prefix, in a scope: TITLE SCOPE FUNCTION ARGUMENTS...
run_check() {
    local title=$1 scope_name=$2 started=$SECONDS
    shift 2
    [[ $title =~ ${MELTESHOK_INSTALLER_CHECKS:-.} ]] || return 0
    case_failed=
    new_prefix "$(echo "$title" | tr -c 'a-z0-9\n' -)"
    use_scope "$scope_name"
    "$@"
    local prefix=${WINEPREFIX:-}
    stop_prefix
    [ -z "$prefix" ] || rm -rf "$prefix"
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
for scope in me everyone; do
    run_check "[$scope] installs, plays and uninstalls" $scope check_installs_plays_and_uninstalls
    run_check "[$scope] the wizard and the uninstaller's" $scope check_wizard
    run_check "[$scope] the player's files stay" $scope check_player_files_stay
    run_check "[$scope] installing again" $scope check_installing_again
    run_check "[$scope] a later version over an earlier" $scope check_upgrade silent
    run_check "[$scope] the game in use" $scope check_in_use
    run_check "[$scope] no folder for the game" $scope check_cannot_install
done
run_check "[me] a later version over an earlier, in the wizard" me check_upgrade wizard
run_check "for everyone over only for me, silently" everyone check_other_scope_silently me everyone
run_check "only for me over for everyone, silently" me check_other_scope_silently everyone me
run_check "for everyone over only for me, in the wizard" everyone check_other_scope_in_the_wizard
run_check "Russian wizard" me check_language ru_RU.UTF-8 "Установка $name" 'систем|перезагруз' \
    "Только для &меня" "Для &всех пользователей этого компьютера"
run_check "English wizard (Hebrew locale)" me check_language he_IL.UTF-8 "$name Setup" 'system|restart|reboot' \
    "Only for &me" "For &everyone on this computer"
run_check "English wizard (C locale)" me check_language C.UTF-8 "$name Setup" 'system|restart|reboot' \
    "Only for &me" "For &everyone on this computer"

if [ $failures = 0 ]; then
    echo "installer: all passed"
else
    echo "installer: $failures checks FAILED" >&2
fi
[ $failures = 0 ]
