"""The installer and the uninstaller under Wine, as docs/windows.md describes
them, each check in a fresh machine, most in both scopes ("only for me",
"for everyone").  Programs are started as Windows starts an administrator's
programs under UAC: without administrator rights."""
import math
import os
import subprocess

import pytest

from machine import KEY, NAME, WINDOW_CLASS, Scope, eventually

UNINSTALL_KEY = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + KEY


# --- what an installation is ----------------------------------------------------------

def expect_installed(check, machine, scope, folder, desktop=False, version="1.0"):
    """The game in FOLDER, in SCOPE: exactly the zip's files and the
    uninstaller; its Start-menu shortcut (and the desktop's when DESKTOP),
    none in the other scope; its entry in its own hive and no other."""
    tools = machine.tools
    check.equal(machine.files_in(folder), sorted(tools.game_files + ["uninstall.exe"]), f"the files in {folder}")
    shortcuts = [scope.shortcut] + ([scope.desktop_shortcut] if desktop else [])
    for lnk in shortcuts:
        link = machine.shortcut(lnk)
        if check.that(link is not None, f"there is no shortcut {lnk}"):
            check.equal(link.get("target"), f"{folder}\\melteshok.exe", f"{lnk}: its target")
            check.equal(link.get("arguments"), "", f"{lnk}: its arguments")
            check.equal(link.get("folder"), folder, f"{lnk}: its working folder")
            check.equal(link.get("icon"), f"{folder}\\melteshok.exe,0", f"{lnk}: its icon")
            check.equal(link.get("show"), "1", f"{lnk}: its show command (1, a normal window)")
    if not desktop:
        check.that(not machine.exists(scope.desktop_shortcut), "a desktop shortcut that was not asked for")
    for lnk in (scope.other_programs + "\\" + NAME + ".lnk", scope.other_desktop + "\\" + NAME + ".lnk"):
        check.that(not machine.exists(lnk), f"a shortcut in the other scope: {lnk}")
    entry = machine.entry(scope.hive)
    check.equal(entry.get("DisplayName"), NAME, f"{scope.hive}: DisplayName")
    check.equal(entry.get("DisplayVersion"), version, f"{scope.hive}: DisplayVersion")
    check.equal(entry.get("DisplayIcon"), f"{folder}\\melteshok.exe,0", f"{scope.hive}: DisplayIcon")
    check.equal(entry.get("InstallLocation"), folder, f"{scope.hive}: InstallLocation")
    check.equal(entry.get("UninstallString"), f'"{folder}\\uninstall.exe" {scope.switch} _?={folder}',
                f"{scope.hive}: UninstallString")
    check.equal(entry.get("QuietUninstallString"), f'"{folder}\\uninstall.exe" /S {scope.switch} _?={folder}',
                f"{scope.hive}: QuietUninstallString")
    check.equal(entry.get("NoModify"), "#1", f"{scope.hive}: NoModify")
    check.equal(entry.get("NoRepair"), "#1", f"{scope.hive}: NoRepair")
    uninstaller = machine.unix_path(folder + "\\uninstall.exe")
    size = tools.game_bytes + (uninstaller.stat().st_size if uninstaller.exists() else 0)
    check.equal(entry.get("EstimatedSize"), f"#{math.ceil(size / 1024)}",
                f"{scope.hive}: EstimatedSize (the game and the uninstaller, in KiB)")
    check.equal(machine.entry(scope.other_hive), {}, f"the entry under {scope.other_hive}")
    check.equal(machine.entries(), 1, f"the entries named {NAME}")


def expect_nothing_left(check, machine, folder=None):
    """Nothing of the game: FOLDER gone (once the uninstaller has ended), no
    shortcut in either scope, no entry."""
    if folder:
        check.that(eventually(lambda: not machine.exists(folder)), f"{folder} is still there: {machine.files_in(folder)}")
    for place in ("Programs", "Desktop", "CommonPrograms", "PublicDesktop"):
        lnk = machine.folders[place] + "\\" + NAME + ".lnk"
        check.that(not machine.exists(lnk), f"the shortcut {lnk} is still there")
    check.equal(machine.entry("HKCU"), {}, "the entry under HKCU")
    check.equal(machine.entry("HKLM"), {}, "the entry under HKLM")
    check.equal(machine.entries(), 0, f"the entries named {NAME}")


def expect_rights_asked_for(check, scope, run, what):
    """Administrator rights asked for -- a second, elevated process of the
    program -- for everyone, and only then."""
    check.equal(run.instances, 2 if scope.asks_for_rights else 1,
                f"{what}: processes of it (a second one asks for administrator rights, {scope.said})")


def mark_earlier(machine, scope):
    """Marks the installation there is, so that the state a later step leaves
    shows whether its uninstaller removed it or the next install wrote over
    it: a value in its entry that no install writes, and a second name for
    its Start-menu shortcut's file (a file written over keeps it, a new
    file has its own)."""
    machine.reg("add", f"{scope.hive}\\{UNINSTALL_KEY}", "/v", "EarlierInstallation", "/d", "1", "/f")
    shortcut = machine.unix_path(scope.shortcut)
    pin = machine.prefix / "earlier-shortcut"
    if pin.exists():
        pin.unlink()
    os.link(shortcut, pin)
    return pin


def expect_earlier_removed(check, machine, scope, pin, what):
    check.that("EarlierInstallation" not in machine.entry(scope.hive),
               f"{what}: the earlier installation's entry was written over, not removed by its uninstaller")
    shortcut = machine.unix_path(scope.shortcut)
    check.that(not shortcut.exists() or not os.path.samefile(shortcut, pin),
               f"{what}: the earlier installation's shortcut was written over, not removed by its uninstaller")


def play_through_the_shortcut(check, machine, scope):
    """The game started from the Start-menu shortcut as Explorer starts it,
    opening at its designed size and playing a round (the Linux build's
    end-to-end test), then ended as "End task" ends it."""
    tools = machine.tools
    launcher = tools.work / "open-shortcut"
    launcher.write_text(f'#!/bin/sh\nexec "{tools.wine}" "{tools.probe}" open "$1"\n')
    launcher.chmod(0o755)
    env = dict(machine.env, MELTESHOK_E2E_LAUNCHER=str(launcher), MELTESHOK_E2E_LAUNCHER_DETACHES="1",
               MELTESHOK_E2E_PROGRAM=scope.shortcut)
    result = subprocess.run([str(tools.linux_build / "tests/e2e/e2e_game_test"), "playsARoundAndEndsWithExitCode0",
                             "opensAtItsDesignedSize"], env=env, capture_output=True, text=True, timeout=600)
    report = [line for line in result.stdout.splitlines() if line.startswith(("FAIL", "Loc:", "   Actual", "   Expected"))]
    check.that(result.returncode == 0, f"the game started through the Start-menu shortcut: {' '.join(report)}")
    machine.probe("close", WINDOW_CLASS)


def hold(machine, windows_file, exclusive=False):
    """FILE kept open by another program, as a program using it does."""
    process = machine.start(machine.tools.probe, "hold", windows_file, *(["exclusive"] if exclusive else []))
    assert process.stdout.readline().strip() == "held", f"{windows_file} could not be held open"
    return process


def let_go(machine, process):
    process.kill()
    process.wait()
    machine.background.remove(process)


# --- the checks --------------------------------------------------------------------

def test_a_silent_install_puts_the_game_in_its_scope_alone_and_its_quiet_uninstall_takes_it_all(machine, scope, check):
    run = machine.install("/S", scope.switch)
    check.equal(run.exit, 0, "the silent install's exit code")
    expect_rights_asked_for(check, scope, run, "the silent install")
    expect_installed(check, machine, scope, scope.folder)

    # What Windows reads from the installer and the uninstaller before it
    # runs them: GUI programs whose manifests ask for no elevation at start
    # and no uiAccess.
    for program in (machine.windows_path(machine.tools.installer), scope.folder + "\\uninstall.exe"):
        manifest = dict(line.split("=", 1) for line in machine.probe("manifest", program).splitlines() if "=" in line)
        check.equal(manifest.get("level"), "asInvoker", f"{program}: the execution level its manifest asks for")
        check.equal(manifest.get("uiAccess"), "false", f"{program}: uiAccess")
        check.equal(machine.probe("subsystem", program).strip(), "subsystem=windows",
                    f"{program}: the subsystem in its PE header")
        # The horse (the only image of assets/horse.ico) and the version.
        resources = machine.probe("resources", program).splitlines()
        check.equal([line[5:] for line in resources if line.startswith("icon=")], [machine.tools.horse()],
                    f"{program}: its icons")
        for value, expected in (("ProductName", NAME), ("ProductVersion", "1.0")):
            check.equal(sorted(line.split("=", 1)[1] for line in resources if line.split("=")[0].endswith(":" + value)),
                        [expected, expected], f"{program}: {value} in English and in Russian")

    play_through_the_shortcut(check, machine, scope)

    run = machine.run(machine.entry(scope.hive).get("QuietUninstallString", "missing"))
    check.equal(run.exit, 0, "the quiet uninstall's exit code")
    expect_rights_asked_for(check, scope, run, "the quiet uninstall")
    expect_nothing_left(check, machine, scope.folder)
    check.done()


def test_the_wizard_walked_with_keys_installs_and_the_uninstallers_wizard_removes(machine, scope, check):
    wizard = machine.start_wizard(f'"{machine.windows_path(machine.tools.installer)}"')
    walked = machine.walk("welcome", f"scope={scope.name}", "components=space", "folder", "finish=leave")
    if check.that(walked.failed is None, walked.why()):
        check.equal(walked.items_after("components"), [f"5 selected {NAME}", "2 Ярлык на рабочем столе"],
                    "the components at first (state images: 5 ticked for good, 2 ticked)")
        check.equal(walked.items_after("components-after-space"), [f"5 {NAME}", "2 selected Ярлык на рабочем столе"],
                    "the components after Space on the game and Down (the game stays ticked)")
        check.equal(walked["folder"], scope.folder, "the folder proposed")
        check.equal(walked["run-box"], "checked", "the finish page's box that starts the game, at first")
    run = machine.finished(wizard)
    check.equal(run.exit, 0, "the wizard's exit code")
    expect_rights_asked_for(check, scope, run, "the wizard")
    expect_installed(check, machine, scope, scope.folder, desktop=True)

    wizard = machine.start_wizard(machine.entry(scope.hive).get("UninstallString", "missing"))
    walked = machine.walk("confirm", "done")
    check.that(walked.failed is None, walked.why())
    run = machine.finished(wizard)
    check.equal(run.exit, 0, "the uninstaller's exit code")
    expect_rights_asked_for(check, scope, run, "the uninstaller's wizard")
    expect_nothing_left(check, machine, scope.folder)
    check.done()


def test_the_players_own_files_in_the_folder_stay(machine, scope, check):
    folder = "C:\\Мои игры и заметки"
    (machine.unix_path(folder) / "licenses").mkdir(parents=True)
    machine.unix_path(folder + "\\notes.txt").write_text("мои заметки\n")
    machine.unix_path(folder + "\\licenses\\mine.txt").write_text("моя лицензия\n")
    run = machine.install("/S", scope.switch, "/DESKTOP", f"/D={folder}")
    check.equal(run.exit, 0, "the silent install's exit code")
    check.that(not machine.exists(scope.folder), f"the default folder {scope.folder} was made")
    check.equal(machine.entry(scope.hive).get("InstallLocation"), folder, "the entry's folder")
    check.that(machine.exists(scope.desktop_shortcut), "no desktop shortcut with /DESKTOP")

    run = machine.run(machine.entry(scope.hive).get("QuietUninstallString", "missing"))
    check.equal(run.exit, 0, "the quiet uninstall's exit code")
    check.that(eventually(lambda: not machine.exists(folder + "\\uninstall.exe")), "uninstall.exe stays")
    check.equal(machine.files_in(folder), ["licenses/mine.txt", "notes.txt"], "what stays of the player's folder")
    expect_nothing_left(check, machine)
    check.done()


def test_installing_again_goes_where_the_game_is_and_each_earlier_installation_goes_entirely(machine, scope, check):
    chosen, another = "C:\\Игры\\Мельтешок", "C:\\Другие игры\\Мельтешок"
    check.equal(machine.install("/S", scope.switch, "/DESKTOP", f"/D={chosen}").exit, 0, "the first install's exit code")
    pin = mark_earlier(machine, scope)
    # Neither a folder nor a scope: where the game is, in its scope.
    check.equal(machine.install("/S").exit, 0, "the second install's exit code (neither /D= nor a scope)")
    expect_installed(check, machine, scope, chosen)
    check.that(not machine.exists(scope.folder), f"installed again into {scope.folder}, not where the game was")
    expect_earlier_removed(check, machine, scope, pin, "installed again in its folder")

    pin = mark_earlier(machine, scope)
    check.equal(machine.install("/S", f"/D={another}").exit, 0, "the exit code of the install into another folder")
    expect_installed(check, machine, scope, another)
    check.that(not machine.exists(chosen), f"the earlier folder stays: {chosen}")
    expect_earlier_removed(check, machine, scope, pin, "installed into another folder")
    check.done()


def test_a_later_version_replaces_an_earlier_one_entirely(machine, scope, check):
    earlier = machine.install("/S", scope.switch, "/DESKTOP", installer=machine.tools.earlier())
    check.equal(earlier.exit, 0, "the earlier version's exit code")
    check.equal(machine.entry(scope.hive).get("DisplayVersion"), "0.9", "the earlier version's entry")
    pin = mark_earlier(machine, scope)
    check.equal(machine.install("/S").exit, 0, "the later version's exit code")
    # Exactly the zip's files: the earlier version's own file has gone.
    expect_installed(check, machine, scope, scope.folder)
    expect_earlier_removed(check, machine, scope, pin, "a later version over an earlier")
    check.done()


def expect_earlier_game_as_it_was(check, machine, scope, before, what):
    check.equal(machine.fingerprint(scope.folder), before, f"{what}: the earlier installation afterwards")
    game = machine.start(machine.tools.probe, "open", scope.shortcut)
    check.that(eventually(machine.game_window), f"{what}: the earlier game does not start from its shortcut")
    machine.probe("close", WINDOW_CLASS)
    game.wait()
    machine.background.remove(game)


def test_over_an_earlier_version_with_a_file_in_use_nothing_changes(machine, scope, check):
    # A file of the earlier version's own, which this version has not got.
    check.equal(machine.install("/S", scope.switch, installer=machine.tools.earlier()).exit, 0,
                "the earlier version's exit code")
    held = hold(machine, scope.folder + "\\licenses\\old-only.txt")
    before = machine.fingerprint(scope.folder)
    run = machine.install("/S")
    check.equal(run.exit, 2, "the exit code of the install over it")
    let_go(machine, held)
    expect_earlier_game_as_it_was(check, machine, scope, before, "a file of the earlier version in use")
    check.done()


def test_over_an_earlier_version_whose_uninstaller_fails_the_wizard_says_nothing_has_changed(machine, scope, check):
    check.equal(machine.install("/S", scope.switch, installer=machine.tools.earlier()).exit, 0,
                "the earlier version's exit code")
    # A damaged uninstaller, which ends with 1 (the probe stands in for it).
    machine.unix_path(scope.folder + "\\uninstall.exe").write_bytes(open(machine.tools.probe, "rb").read())
    before = machine.fingerprint(scope.folder)
    wizard = machine.start_wizard(f'"{machine.windows_path(machine.tools.installer)}"')
    walked = machine.walk("welcome", f"scope={scope.name}", "components", "folder", "ok", "stopped")
    check.that(walked.failed is None, walked.why())
    check.equal(walked["message"], f"Установленную игру «{NAME}» в папке {scope.folder} не удалось удалить (код 1), "
                "и заменить её нельзя. Ничего не изменено.", "the message")
    check.that(machine.finished(wizard).exit not in (0, None), "the wizard ended with 0")
    expect_earlier_game_as_it_was(check, machine, scope, before, "its uninstaller failing")
    check.done()


def test_when_a_second_removal_fails_the_message_says_what_is_gone(machine, check):
    me, everyone = Scope("me", machine), Scope("everyone", machine)
    # Installed in both scopes, the earlier version for me with a damaged
    # uninstaller, one that ends with 1 (the probe stands in for it).
    check.equal(machine.install("/S", me.switch, installer=machine.tools.earlier()).exit, 0, "the earlier version for me")
    saved = machine.prefix / "entry-for-me.reg"
    machine.reg("export", f"HKCU\\{UNINSTALL_KEY}", machine.windows_path(saved), "/y")
    machine.reg("delete", f"HKCU\\{UNINSTALL_KEY}", "/f")
    check.equal(machine.install("/S", everyone.switch).exit, 0, "the install for everyone")
    machine.reg("import", machine.windows_path(saved))
    machine.unix_path(me.folder + "\\uninstall.exe").write_bytes(open(machine.tools.probe, "rb").read())
    mine = machine.fingerprint(me.folder)[:-4]
    wizard = machine.start_wizard(f'"{machine.windows_path(machine.tools.installer)}"')
    walked = machine.walk("welcome", "scope=me", "yes", "components", "folder", "ok", "stopped")
    check.that(walked.failed is None, walked.why())
    check.equal(walked["message"], f"Установленную игру «{NAME}» в папке {me.folder} не удалось удалить (код 1), "
                f"она остаётся там. Установка для всех пользователей в папке {everyone.folder} удалена. "
                f"В папку {me.folder} игра «{NAME}» не установлена.", "the message")
    machine.finished(wizard)
    check.that(not machine.exists(everyone.folder), "the installation for everyone the message says is gone stays")
    check.equal(machine.entry("HKLM"), {}, "the entry for everyone the message says is gone")
    # (Its files and both entries, before the shortcuts.)
    after = machine.fingerprint(me.folder)[:-4]
    check.equal(after[:-1], mine[:-1], "the installation for me, which the message says stays")
    check.done()


def test_the_game_running_or_a_file_of_it_held_open_stops_install_and_uninstall(machine, scope, check):
    check.equal(machine.install("/S", scope.switch).exit, 0, "the first install's exit code")
    for holder in ("the game running", "its program held open by another program"):
        if holder == "the game running":
            process = machine.start(scope.folder + "\\melteshok.exe")
            check.that(eventually(machine.game_window), "the game's window never came")
        else:
            process = hold(machine, scope.folder + "\\melteshok.exe")
        before = machine.fingerprint(scope.folder)
        check.that(machine.install("/S").exit not in (0, None), f"{holder}: the silent install over it ended with 0")
        check.equal(machine.fingerprint(scope.folder), before, f"{holder}: the installation after the install")
        run = machine.run(machine.entry(scope.hive).get("QuietUninstallString", "missing"))
        check.that(run.exit not in (0, None), f"{holder}: the quiet uninstall ended with 0")
        check.equal(machine.fingerprint(scope.folder), before, f"{holder}: the installation after the uninstall")
        let_go(machine, process)
        check.that(eventually(lambda: not machine.game_window()), "the game did not end")
    run = machine.run(machine.entry(scope.hive).get("QuietUninstallString", "missing"))
    check.equal(run.exit, 0, "the quiet uninstall's exit code once closed")
    expect_nothing_left(check, machine, scope.folder)
    check.done()


@pytest.mark.parametrize("how", ["silently", "in the wizard"])
def test_for_everyone_over_my_own_game_in_use_nothing_is_removed_or_copied(machine, check, how):
    """Installing for everyone with /REPLACE (or Yes to the wizard's
    question) over the player's own installation while its program is held
    open: the player's copy refuses before it starts the elevated copy, the
    wizard names the file, and the player's game stays whole."""
    me, everyone = Scope("me", machine), Scope("everyone", machine)
    check.equal(machine.install("/S", me.switch).exit, 0, "the install for me")
    program = me.folder + "\\melteshok.exe"
    held = hold(machine, program)
    before = machine.fingerprint(me.folder)
    if how == "silently":
        run = machine.install("/S", everyone.switch, "/REPLACE")
        check.equal(run.exit, 2, "the exit code with the player's program in use")
        check.equal(run.instances, 1, "processes of the installer (an elevated copy started before every check passed)")
    else:
        wizard = machine.start_wizard(f'"{machine.windows_path(machine.tools.installer)}"')
        walked = machine.walk("welcome", "scope=everyone", "yes", "cancel", "read-scope")
        if check.that(walked.failed is None, walked.why()):
            check.equal(walked["message"], f"Файл {program} занят или защищён от записи. Закройте игру «{NAME}» и "
                        "нажмите «Повтор».", "the message")
        wizard.kill()
    let_go(machine, held)
    check.that(not machine.exists(everyone.folder), f"{how}: {everyone.folder} was made")
    expect_earlier_game_as_it_was(check, machine, me, before, f"{how}, the player's program in use")
    check.done()


# Folders the game cannot be installed into: they cannot be made.
UNUSABLE_FOLDERS = {
    "under a file": "C:\\file.txt\\Мельтешок",
    "on a drive that is not there": "Q:\\Игры\\Мельтешок",
}


@pytest.mark.parametrize("folder", UNUSABLE_FOLDERS)
def test_replacing_the_game_into_a_folder_that_cannot_be_used_keeps_the_earlier_one(machine, scope, check, folder):
    """An earlier installation, and the game installed again with /D= into
    a folder that cannot be made: refused before the earlier one is
    removed, silently and in the wizard (whose folder page cannot be left);
    the earlier game stays as it was and starts."""
    path = UNUSABLE_FOLDERS[folder]
    machine.unix_path("C:\\file.txt").write_text("a file\n")
    check.equal(machine.install("/S", scope.switch).exit, 0, "the earlier install")
    before = machine.fingerprint(scope.folder)
    check.equal(machine.install("/S", scope.switch, f"/D={path}").exit, 2, "silently: the exit code")
    expect_earlier_game_as_it_was(check, machine, scope, before, "silently")

    # The wizard's folder page does not let the player go on with such a
    # folder: its Install button stays disabled.  (A folder it lets pass
    # but that cannot be written to is refused on Install, by the same
    # try as the silent install's; Wine, which runs the tests as root,
    # has no folder of that kind.)
    wizard = machine.start_wizard(f'"{machine.windows_path(machine.tools.installer)}" /D={path}')
    walked = machine.walk("welcome", f"scope={scope.name}", "components", "read-folder")
    if check.that(walked.failed is None, walked.why()):
        check.equal(walked["folder"], path, "the folder the wizard proposes")
        check.equal(walked["next"], "disabled", "the folder page's Install button")
    wizard.kill()
    check.equal(machine.unix_path("C:\\file.txt").read_text(), "a file\n", "C:\\file.txt afterwards")
    expect_earlier_game_as_it_was(check, machine, scope, before, "in the wizard")
    check.done()


def test_a_folder_that_cannot_be_made_or_used_installs_nothing(machine, scope, check):
    machine.unix_path("C:\\file.txt").write_text("a file\n")
    check.equal(machine.install("/S", scope.switch, "/D=C:\\file.txt\\Мельтешок").exit, 2,
                "the exit code of an install under a file")
    check.equal(machine.unix_path("C:\\file.txt").read_text(), "a file\n", "C:\\file.txt afterwards")
    expect_nothing_left(check, machine)

    folder = "C:\\Игры\\Мельтешок"
    machine.unix_path(folder).mkdir(parents=True)
    machine.unix_path(folder + "\\licenses").write_text("a file\n")
    check.equal(machine.install("/S", scope.switch, f"/D={folder}").exit, 2,
                "the exit code of an install with a file where a folder of the game's goes")
    check.equal(machine.files_in(folder), ["licenses"], f"what is left in {folder}")
    expect_nothing_left(check, machine)
    check.done()


@pytest.mark.parametrize("where", ["its scope's folder", "a folder of the player's"])
def test_uninstall_exe_started_in_its_folder_removes_its_own_scope(machine, scope, check, where):
    folder = scope.folder if where == "its scope's folder" else "C:\\Игры\\Мельтешок"
    check.equal(machine.install("/S", scope.switch, f"/D={folder}").exit, 0, "the install's exit code")
    # As Explorer starts it on a double click: no switch.
    wizard = machine.start_wizard(f'"{folder}\\uninstall.exe"')
    walked = machine.walk("confirm", "done")
    check.that(walked.failed is None, walked.why())
    machine.finished(wizard)
    expect_nothing_left(check, machine, folder)
    check.done()


def test_the_wizard_starts_at_the_scope_the_game_is_installed_in(machine, scope, check):
    check.equal(machine.install("/S", scope.switch).exit, 0, "the install's exit code")
    machine.start_wizard(f'"{machine.windows_path(machine.tools.installer)}"')
    walked = machine.walk("welcome", "read-scope")
    if check.that(walked.failed is None, walked.why()):
        check.equal(walked["scope-start"], scope.name, "the scope the page starts at")
        said = (f"Сейчас игра «{NAME}» установлена только для вас, в папке {scope.folder}." if scope.name == "me" else
                f"Сейчас игра «{NAME}» установлена для всех пользователей этого компьютера, в папке {scope.folder}.")
        check.that(said in walked.all("scope-text"), f"the scope page does not say: {said}")
    check.done()


def test_the_finish_pages_box_starts_the_game_as_the_player_without_administrator_rights(machine, scope, check):
    wizard = machine.start_wizard(f'"{machine.windows_path(machine.tools.installer)}"')
    walked = machine.walk("welcome", f"scope={scope.name}", "components", "folder", "finish=play")
    check.that(walked.failed is None, walked.why())
    run = machine.finished(wizard)
    check.equal(run.exit, 0, "the wizard's exit code")
    if check.that(eventually(machine.game_window), "the game did not start"):
        started = dict(line.split("=", 1) for line in machine.probe("started-by", WINDOW_CLASS).splitlines() if "=" in line)
        check.equal(started.get("parent"), str(run.pid),
                    "the process that started the game (the player's own copy of the installer)")
        check.equal(started.get("elevated"), "0", "the game's administrator rights (elevated token)")
        machine.probe("close", WINDOW_CLASS)
    check.done()


def test_d_and_replace_together_install_into_the_folder_given(machine, scope, check):
    other = scope.other(machine)
    folder = "C:\\Игры\\Мельтешок"
    check.equal(machine.install("/S", other.switch).exit, 0, f"the install {other.said}")
    run = machine.install("/S", scope.switch, "/REPLACE", f"/D={folder}")
    check.equal(run.exit, 0, "the exit code with /REPLACE and /D=")
    expect_installed(check, machine, scope, folder)
    check.that(not machine.exists(scope.folder), f"{scope.folder} was made")
    check.that(not machine.exists(other.folder), f"the installation {other.said} stays")
    check.done()


REFUSALS = {
    "installing for everyone": ("everyone", None, "/S /ALLUSERS"),
    "installing for everyone over only for me, with /REPLACE": ("everyone", "me", "/S /ALLUSERS /REPLACE"),
    "installing only for me over for everyone, with /REPLACE": ("me", "everyone", "/S /CURRENTUSER /REPLACE"),
    "removing for everyone": ("everyone", "everyone", "uninstall"),
}


@pytest.mark.parametrize("case", REFUSALS)
def test_administrator_rights_not_granted_end_with_4_and_change_nothing(machine, check, case):
    # Wine grants every runas.  Here each program of the run loses its file
    # once it is running: its elevated copy cannot start, and Windows'
    # runas fails as when the prompt is refused.
    scope_name, installed, command = REFUSALS[case]
    setup = machine.unix_path("C:\\setup.exe")
    setup.write_bytes(machine.tools.installer.read_bytes())
    folders = []
    if installed:
        first = Scope(installed, machine)
        check.equal(machine.install("/S", first.switch).exit, 0, f"the install {first.said}")
        folders.append(first.folder)
    before = machine.fingerprint(*folders)
    if command == "uninstall":
        command = machine.entry("HKLM").get("QuietUninstallString", "missing")
    else:
        command = '"C:\\setup.exe" ' + command
    run = machine.run(command, rights_refused=True)
    check.equal(run.exit, 4, f"{case}: the exit code")
    check.equal(machine.fingerprint(*folders), before, f"{case}: the installations afterwards")
    check.that(not machine.exists(Scope(scope_name, machine).folder) or installed == scope_name,
               f"{case}: {Scope(scope_name, machine).folder} was made")
    check.done()


def test_administrator_rights_not_granted_in_the_wizard_keep_it_on_its_scope_page(machine, check):
    setup = machine.unix_path("C:\\setup.exe")
    setup.write_bytes(machine.tools.installer.read_bytes())
    wizard = machine.start_wizard('"C:\\setup.exe"')
    walked = machine.walk("welcome", "read-scope")
    check.that(walked.failed is None, walked.why())
    # Its elevated copy cannot start now.
    setup.rename(setup.with_name("setup.exe.taken"))
    walked = machine.walk("scope=everyone", "ok", "read-scope")
    check.that(walked.failed is None, walked.why())
    check.equal(walked["message"], f"Установить игру «{NAME}» для всех пользователей можно только с правами "
                "администратора, а Windows их не предоставила. Выберите «Только для меня» или попробуйте ещё раз.",
                "the message")
    expect_nothing_left(check, machine, Scope("everyone", machine).folder)
    wizard.kill()
    check.done()


def test_installed_in_the_other_scope_a_silent_install_ends_with_3_and_changes_nothing(machine, scope, check):
    other = scope.other(machine)
    check.equal(machine.install("/S", other.switch).exit, 0, f"the install {other.said}")
    before = machine.fingerprint(other.folder)
    check.equal(machine.install("/S", scope.switch).exit, 3, "the exit code without /REPLACE")
    check.equal(machine.fingerprint(other.folder), before, f"the installation {other.said} afterwards")
    check.that(not machine.exists(scope.folder), f"{scope.folder} was made")
    check.done()


def test_the_wizard_asks_before_it_removes_the_other_scopes_installation(machine, check):
    me, everyone = Scope("me", machine), Scope("everyone", machine)
    check.equal(machine.install("/S", me.switch).exit, 0, "the install for me")
    before = machine.fingerprint(me.folder)
    wizard = machine.start_wizard(f'"{machine.windows_path(machine.tools.installer)}"')
    walked = machine.walk("welcome", "scope=everyone", "no", "read-scope")
    if check.that(walked.failed is None, walked.why()):
        check.that(walked["question"].startswith(f"Игра «{NAME}» установлена только для вас, в папке {me.folder}."),
                   f"the question: {walked['question']}")
        check.equal(machine.fingerprint(me.folder), before, "the installation for me after No")
    walked = machine.walk("scope=everyone", "yes", "components", "folder", "finish=leave")
    check.that(walked.failed is None, walked.why())
    check.equal(machine.finished(wizard).exit, 0, "the wizard's exit code")
    expect_installed(check, machine, everyone, everyone.folder, desktop=True)
    check.that(not machine.exists(me.folder), "the folder for me stays")
    check.done()


# --- two accounts ----------------------------------------------------------------------

ORDERS = {
    "for everyone over only for me": ("me", "everyone"),
    "only for me over for everyone": ("everyone", "me"),
}


def players_places(machine, sid_path):
    """Whether a key or a file is the player's: HKCU (Wine's own settings
    aside), or inside the player's folders (the temporary folder, the
    process's own, and the folders on its way aside)."""
    temp = machine.folders["Temp"].lower().rstrip("\\")
    folders = [machine.folders[name].lower() for name in ("LocalAppData", "RoamingAppData", "Programs", "Desktop")]

    def inside(what, path):
        low = path.lower().rstrip("\\")
        if what == "key":
            return low.startswith(sid_path) and not low.startswith(sid_path + "\\software\\wine")
        if low == temp or low.startswith(temp + "\\") or temp.startswith(low + "\\"):
            return False
        return any(low == folder or low.startswith(folder + "\\") for folder in folders)
    return inside


@pytest.mark.parametrize("order", ORDERS)
def test_the_elevated_copy_works_for_the_computer_alone_and_the_player_removes_their_own(machine, check, order):
    """Someone else's administrator account runs the elevated copy when a
    parent types their password for a child.  Wine runs every program as one
    user, so the elevated copy and every program it starts are traced: they
    may touch nothing of the player's -- HKCU, %LOCALAPPDATA%, %APPDATA%, the
    player's Start menu and desktop -- beyond what any NSIS program touches
    as it starts (an empty one, traced alike).  On Windows those would be
    the other account's, untouched.  Afterwards there is one installation,
    one entry, one set of shortcuts."""
    first, then = (Scope(name, machine) for name in ORDERS[order])
    check.equal(machine.install("/S", first.switch, "/DESKTOP").exit, 0, f"the install {first.said}")
    baseline = machine.run(f'"{machine.windows_path(machine.tools.empty_nsis_program())}"', traced=True).trace
    run = machine.run(f'"{machine.windows_path(machine.tools.installer)}" /S {then.switch} /REPLACE', traced=True)
    check.equal(run.exit, 0, "the exit code with /REPLACE")

    trace = run.trace
    users = [path for access in baseline.accesses if access.what == "key"
             for path in [access.path.lower()] if path.startswith("\\registry\\user\\s-")]
    sid_path = "\\".join(users[0].split("\\")[:4]) if users else "\\registry\\user"
    inside = players_places(machine, sid_path)
    empty = baseline.touched(set(baseline.processes_started_with("empty.exe")), inside)
    elevated = [pid for pid in trace.processes_started_with("/ELEVATED")]
    check.that(elevated, "no elevated copy ran")
    for pid in sorted({pid for copy in elevated for pid in trace.tree(copy)}):
        beyond = trace.touched({pid}, inside) - empty
        check.that(not beyond, f"the elevated copy's process {trace.command[pid]!r} touched the player's places: "
                   + ", ".join(f"{place} ({count}x)" for place, count in sorted(beyond.items())))
    # The player's own installation went by the player's own programs.
    if first.name == "me":
        removed_by = {access.pid for access in trace.accesses
                      if access.call.startswith("NtDeleteKey") and "uninstall\\melteshok" in access.path.lower()}
        check.that(removed_by and not removed_by & {pid for copy in elevated for pid in trace.tree(copy)},
                   "the player's entry was not removed by the player's own programs")

    expect_installed(check, machine, then, then.folder)
    check.that(not machine.exists(first.folder), f"the installation {first.said} stays: {first.folder}")
    check.done()


# --- the wizard's language ----------------------------------------------------------------

LANGUAGES = {
    "Russian under ru_RU": ("ru_RU.UTF-8", f"Установка {NAME}", ("систем", "перезагруз"),
                            ["Только для &меня", "Для &всех пользователей этого компьютера"]),
    "English under he_IL": ("he_IL.UTF-8", f"{NAME} Setup", ("system", "restart", "reboot"),
                            ["Only for &me", "For &everyone on this computer"]),
    "English under C": ("C.UTF-8", f"{NAME} Setup", ("system", "restart", "reboot"),
                        ["Only for &me", "For &everyone on this computer"]),
}


@pytest.mark.parametrize("language", LANGUAGES)
def test_the_wizard_speaks_the_language_of_windows_and_names_both_folders(machine, check, language):
    locale, caption, forbidden, choices = LANGUAGES[language]
    machine.env["LC_ALL"] = locale
    machine.start_wizard(f'"{machine.windows_path(machine.tools.installer)}"')
    walked = machine.walk("welcome", "read-scope")
    if check.that(walked.failed is None, walked.why()):
        check.equal(walked["caption"], caption, "the wizard's title")
        welcome = walked["welcome"]
        for folder in (Scope("me", machine).folder, Scope("everyone", machine).folder):
            check.that(folder in welcome, f"the welcome page does not name {folder}: {welcome}")
        check.that(not any(word in welcome.lower() for word in forbidden),
                   f"the welcome page speaks of system files or restarts: {welcome}")
        check.equal(walked.all("scope-choice"), choices, "the scope page's choices")
    check.done()
