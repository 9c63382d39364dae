"""A Windows machine under Wine for the installer's checks: a fresh copy of
a prepared prefix, the programs run in it as Windows runs them, and what
Windows (through the probe, installer_probe.cpp) says about it."""
import hashlib
import os
import pathlib
import shutil
import subprocess
import threading
import time

from wine_trace import Trace

NAME = "Мельтешок"
KEY = "Melteshok"
WINDOW_CLASS = "MelteshokApplicationWindow"
# Patience for anything Wine is expected to do, in seconds.
PATIENCE = 60


def lines_of(text):
    """The probe's "name=value" lines: a dict of each name's last value, and
    the list of all (name, value) pairs in order."""
    pairs = []
    for line in text.splitlines():
        name, equals, value = line.partition("=")
        if equals:
            pairs.append((name, value))
    return dict(pairs), pairs


def eventually(condition, patience=PATIENCE):
    """Polls CONDITION until it holds; False after the patience."""
    end = time.monotonic() + patience
    while not condition():
        if time.monotonic() > end:
            return False
        time.sleep(0.1)
    return True


class Run:
    """How a program run ended: its exit code, how many processes of its own
    program it ran (a second one: it asked for administrator rights), its
    first process's id, and Wine's trace of it when one was asked for."""

    def __init__(self, output, trace=None):
        values, self.pairs = lines_of(output)
        self.exit = int(values["exit"]) if values.get("exit", "").isdigit() else None
        self.instances = int(values.get("instances", "0") or 0)
        self.pid = int(values["pid"]) if values.get("pid", "").isdigit() else None
        self.trace = trace

    def __repr__(self):
        return f"exit code {self.exit}, {self.instances} process(es) of it"


class Scope:
    """Only for me ("me") or for everyone ("everyone"), on a machine: its
    switch, its hive and the other's, its Start menu and desktop and the
    other's, its own install folder."""

    def __init__(self, name, machine):
        self.name = name
        folders = machine.folders
        if name == "me":
            self.switch, self.hive, self.other_hive = "/CURRENTUSER", "HKCU", "HKLM"
            self.programs, self.desktop = folders["Programs"], folders["Desktop"]
            self.other_programs, self.other_desktop = folders["CommonPrograms"], folders["PublicDesktop"]
            self.folder = folders["LocalAppData"] + "\\Programs\\" + NAME
            self.said = "only for me"
        else:
            self.switch, self.hive, self.other_hive = "/ALLUSERS", "HKLM", "HKCU"
            self.programs, self.desktop = folders["CommonPrograms"], folders["PublicDesktop"]
            self.other_programs, self.other_desktop = folders["Programs"], folders["Desktop"]
            self.folder = folders["ProgramFiles"] + "\\" + NAME
            self.said = "for everyone"
        self.shortcut = self.programs + "\\" + NAME + ".lnk"
        self.desktop_shortcut = self.desktop + "\\" + NAME + ".lnk"
        self.asks_for_rights = name == "everyone"

    def other(self, machine):
        return Scope("everyone" if self.name == "me" else "me", machine)


class Machine:
    def __init__(self, tools, prefix):
        self.tools = tools
        self.prefix = pathlib.Path(prefix)
        shutil.copytree(tools.template, self.prefix, symlinks=True)
        # Wine links the user's desktop and documents to the Linux home,
        # which every copy of the prefix shares: each machine has its own.
        for folder in (self.prefix / "drive_c/users").glob("*/*"):
            if folder.is_symlink():
                folder.unlink()
                folder.mkdir()
        self.env = dict(os.environ, WINEPREFIX=str(self.prefix),
                        # Wine's own mirror of shortcuts into the Linux
                        # desktop: not a program of the installer's.
                        WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe=",
                        LC_ALL=os.environ.get("MELTESHOK_LOCALE", "ru_RU.UTF-8"))
        # The server and its background programs (services, explorer) are
        # started apart: started by a program whose output is read, they
        # would hold that output open until they end.
        subprocess.run([tools.wineserver, "-p"], env=self.env, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        subprocess.run([tools.wine, "wineboot"], env=self.env, check=True,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.folders, _ = lines_of(self.probe("folders"))
        self.background = []
        self.wizards = 0

    def stop(self):
        for process in self.background:
            process.kill()
            process.wait()
            if process.stdout:
                process.stdout.close()
        subprocess.run([self.tools.wineserver, "-k"], env=self.env, stderr=subprocess.DEVNULL)
        subprocess.run([self.tools.wineserver, "-w"], env=self.env, stderr=subprocess.DEVNULL)
        shutil.rmtree(self.prefix, ignore_errors=True)

    # --- programs ---------------------------------------------------------------

    def wine(self, *arguments, env=None, timeout=600):
        result = subprocess.run([self.tools.wine, *arguments], env=env or self.env, stdout=subprocess.PIPE,
                                stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL, timeout=timeout)
        return result.stdout.decode("utf-8", "replace")

    def probe(self, *arguments):
        return self.wine(self.tools.probe, *arguments)

    def start(self, *arguments):
        """A program of Windows started in the background."""
        process = subprocess.Popen([self.tools.wine, *arguments], env=self.env, stdout=subprocess.PIPE,
                                   stderr=subprocess.DEVNULL, text=True, encoding="utf-8", errors="replace")
        self.background.append(process)
        return process

    def run(self, command, traced=False, rights_refused=False):
        """COMMAND (a command line as typed on Windows) run as Windows runs an
        administrator's programs under UAC, without administrator rights, and
        waited for.  TRACED: with Wine's trace of the registry, the files and
        the processes.  RIGHTS_REFUSED: each of its programs loses its file
        once it is running, so that none can start an elevated copy of
        itself, as when Windows' prompt is refused; the files are put back
        afterwards."""
        env = self.env
        if traced:
            env = dict(env, WINEDEBUG="+pid,+reg,+process,+file")
        arguments = ["run", "--limited"] + (["--held-at-first-plugin"] if rights_refused else []) + [command]
        trace_file = self.prefix / "trace.log"
        with open(trace_file if traced else os.devnull, "wb") as trace_output:
            process = subprocess.Popen([self.tools.wine, self.tools.probe, *arguments], env=env,
                                       stdout=subprocess.PIPE, stderr=trace_output)
        taken = []
        output = []
        # A silent run that waits for someone (a wizard where none should
        # be) is ended after five minutes, with no exit code.
        # Its programs are ended with the machine's server: they hold the
        # probe's output open.
        timer = threading.Timer(PATIENCE * 5, lambda: subprocess.run([self.tools.wineserver, "-k"], env=self.env))
        timer.start()
        for raw in process.stdout:
            line = raw.decode("utf-8", "replace").strip()
            output.append(line)
            if line.startswith("paused="):
                path = self.unix_path(line[len("paused="):])
                path.rename(path.with_name(path.name + ".taken"))
                taken.append(path)
        process.wait()
        timer.cancel()
        trace_text = trace_file.read_text("utf-8", "replace") if traced else None
        for path in taken:
            # (Unless the program removed its folder as it ended.)
            if path.with_name(path.name + ".taken").exists():
                path.with_name(path.name + ".taken").rename(path)
        return Run("\n".join(output), Trace(trace_text) if traced else None)

    def start_wizard(self, command):
        """COMMAND started as run() does, in the background: its wizard is
        walked with walk(); finished() waits for it.  (What it prints goes to
        a file: a program it starts, the game, would hold a pipe open.)"""
        self.wizards += 1
        output = self.prefix / f"wizard-{self.wizards}.out"
        with open(output, "wb") as out:
            process = subprocess.Popen([self.tools.wine, self.tools.probe, "run", "--limited", command],
                                       env=self.env, stdout=out, stderr=subprocess.DEVNULL)
        process.output = output
        self.background.append(process)
        return process

    def finished(self, process):
        """How a program started with start_wizard() ended; a wizard still
        open after three minutes is ended, with no exit code."""
        try:
            process.wait(timeout=PATIENCE * 3)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
            return Run("")
        finally:
            self.background.remove(process)
        return Run(process.output.read_text("utf-8", "replace"))

    def walk(self, *steps):
        """The wizard walked through STEPS (installer_probe.cpp, WalkWizard):
        what its pages showed, by name, and whether every step was taken."""
        output = self.probe("walk", NAME, *steps)
        values, pairs = lines_of(output)
        return Walked(values, pairs)

    def install(self, *switches, installer=None):
        return self.run(f'"{self.windows_path(installer or self.tools.installer)}" ' + " ".join(switches))

    # --- what Windows says ----------------------------------------------------------

    def entry(self, hive):
        """The game's uninstall entry under HIVE: its values, {} without one."""
        output = self.probe("entry", hive, KEY)
        return {} if output.strip() == "missing" else lines_of(output)[0]

    def entries(self):
        """How many entries in Settings › Apps, under HKCU and HKLM, name the game."""
        return int(lines_of(self.probe("entries", NAME))[0].get("entries", "-1"))

    def shortcut(self, lnk):
        return lines_of(self.probe("shortcut", lnk))[0] if self.exists(lnk) else None

    def game_window(self):
        return self.probe("window", WINDOW_CLASS).strip() == "1"

    def reg(self, *arguments):
        return self.wine("reg", *arguments)

    # --- the file system --------------------------------------------------------------

    def unix_path(self, windows):
        drive, _, rest = windows.partition(":")
        if drive.upper() == "Z":
            return pathlib.Path(rest.replace("\\", "/"))
        return self.prefix / "drive_c" / rest.replace("\\", "/").lstrip("/")

    @staticmethod
    def windows_path(unix):
        return "Z:" + str(unix).replace("/", "\\")

    def exists(self, windows):
        return os.path.lexists(self.unix_path(windows))

    def files_in(self, windows):
        """The files in a folder, relative to it, sorted."""
        root = self.unix_path(windows)
        return sorted(str(path.relative_to(root)) for path in root.rglob("*") if path.is_file())

    def fingerprint(self, *folders):
        """Every file's checksum in FOLDERS (Windows paths), both entries, and
        the shortcuts in both scopes: what "nothing changed" compares."""
        state = []
        for folder in folders:
            root = self.unix_path(folder)
            for path in sorted(root.rglob("*")):
                if path.is_file():
                    state.append(f"{path}: {hashlib.sha256(path.read_bytes()).hexdigest()}")
        for hive in ("HKCU", "HKLM"):
            state.append(f"{hive}: {sorted(self.entry(hive).items())}")
        for folder in ("Programs", "Desktop", "CommonPrograms", "PublicDesktop"):
            state.append(f"{folder}: {sorted(p.name for p in self.unix_path(self.folders[folder]).iterdir())}")
        return state


class Walked:
    def __init__(self, values, pairs):
        self.values, self.pairs = values, pairs
        self.failed = values.get("failed")
        self.shown = [value for name, value in pairs if name.startswith("shown-")]

    def __getitem__(self, name):
        return self.values.get(name)

    def all(self, name):
        return [value for key, value in self.pairs if key == name]

    def items_after(self, marker):
        """The components' items printed after MARKER (components=begin, ...)."""
        items, inside = [], False
        for name, value in self.pairs:
            if name in ("components", "components-after-space"):
                inside = name == marker
            elif name == "item" and inside:
                items.append(value)
        return items

    def why(self):
        return f"the wizard's step {self.failed} never came; shown: {' | '.join(self.shown)}"
