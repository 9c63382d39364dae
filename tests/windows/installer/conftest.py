"""The installer's checks under Wine (tests/windows/run_windows_tests.sh runs
them inside its X server):

    pytest-3 tests/windows/installer --installer SETUP.exe --zip GAME.zip
             --linux-build BUILD --prefix PREFIX --probe installer_probe.exe
             [--shard K/N]

PREFIX is a prefix prepared as a Windows machine (tools/windows/
prepare_prefix.sh), copied afresh for each check; BUILD has the Linux
end-to-end test, which plays the installed game; the probe
(installer_probe.cpp) is built with the Windows build's tests.  What the installer must
do is docs/windows.md's; each check names what it holds."""
import pathlib
import shutil
import struct
import subprocess
import tempfile
import zipfile

import pytest

from machine import Machine, Scope

HERE = pathlib.Path(__file__).resolve().parent
TOP = HERE.parent.parent.parent


def pytest_addoption(parser):
    parser.addoption("--installer", required=True, help="the installer to check")
    parser.addoption("--zip", required=True, help="the zip it was made from")
    parser.addoption("--linux-build", required=True, help="the Linux build with tests/e2e/e2e_game_test")
    parser.addoption("--prefix", required=True, help="a prepared Wine prefix, copied for each check")
    parser.addoption("--probe", required=True,
                     help="installer_probe.exe (tests/windows/installer_probe.cpp), built with the Windows build's tests")
    parser.addoption("--shard", default="1/1",
                     help="K/N: every Nth check from the Kth on, so that N runs side by side take them all")


def shard_of(option):
    """(K, N) from "K/N", 1 <= K <= N."""
    try:
        k, n = (int(part) for part in option.split("/"))
    except ValueError:
        raise pytest.UsageError(f"--shard {option!r}: not K/N") from None
    if not 1 <= k <= n:
        raise pytest.UsageError(f"--shard {option!r}: K must be from 1 to N")
    return k, n


def pytest_collection_modifyitems(config, items):
    k, n = shard_of(config.getoption("--shard"))
    if n == 1:
        return
    kept = [item for i, item in enumerate(items) if i % n == k - 1]
    config.hook.pytest_deselected(items=[item for item in items if item not in kept])
    items[:] = kept


class Tools:
    """What every check uses: the programs, the probe, the zip's files."""

    def __init__(self, config, work):
        self.work = work
        self.installer = pathlib.Path(config.getoption("--installer")).resolve()
        self.zip = pathlib.Path(config.getoption("--zip")).resolve()
        self.linux_build = pathlib.Path(config.getoption("--linux-build")).resolve()
        self.template = pathlib.Path(config.getoption("--prefix")).resolve()
        self.side_picture = self.installer.parent / "installer-side.bmp"
        self.wine = str(TOP / "tools/windows/wine.sh")
        loader = subprocess.run([self.wine, "--loader"], capture_output=True, text=True, check=True).stdout.strip()
        self.wineserver = str(pathlib.Path(loader).parent / "wineserver")
        self.probe = str(pathlib.Path(config.getoption("--probe")).resolve())
        with zipfile.ZipFile(self.zip) as archive:
            self.zip_top = archive.namelist()[0].split("/")[0]
            archive.extractall(work / "zip")
        self.game = work / "zip" / self.zip_top
        self.game_files = sorted(str(p.relative_to(self.game)) for p in self.game.rglob("*") if p.is_file())
        self.game_bytes = sum((self.game / name).stat().st_size for name in self.game_files)
        self.machines = 0
        self._earlier = None
        self._empty = None

    def horse(self):
        """The first (only) image of assets/horse.ico, as the icon directory
        describes it: width x height, bytes."""
        data = (TOP / "assets/horse.ico").read_bytes()
        width, height = data[6] or 256, data[7] or 256
        (size,) = struct.unpack_from("<I", data, 14)
        return f"{width}x{height},{size}"

    def earlier(self):
        """An earlier version, 0.9, made from the same script with the zip's
        files and one more (licenses/old-only.txt)."""
        if self._earlier is None:
            earlier = self.work / "earlier"
            (earlier / "zip").mkdir(parents=True)
            source = earlier / "earlier.zip"
            with zipfile.ZipFile(source, "w") as archive:
                for name in self.game_files:
                    archive.write(self.game / name, f"{self.zip_top}/{name}")
                archive.writestr(f"{self.zip_top}/licenses/old-only.txt", "only in 0.9\n")
            self._earlier = earlier / "setup-0.9.exe"
            subprocess.run(["cmake", f"-DZIP={source}", f"-DOUTPUT={self._earlier}", "-DVERSION=0.9",
                            f"-DICON={TOP / 'assets/horse.ico'}", f"-DPICTURE={self.side_picture}",
                            f"-DSCRIPT={TOP / 'app/windows/installer.nsi'}", f"-DWORK={earlier / 'work'}",
                            "-P", str(TOP / "app/windows/installer.cmake")], check=True, capture_output=True)
        return self._earlier

    def empty_nsis_program(self):
        """An NSIS program that does nothing, silently: what every NSIS
        program touches as it starts, to tell from what the installer does."""
        if self._empty is None:
            folder = self.work / "empty"
            folder.mkdir()
            (folder / "empty.nsi").write_text("Target amd64-unicode\nRequestExecutionLevel user\n"
                                              "OutFile empty.exe\nSilentInstall silent\nSection\nSectionEnd\n")
            subprocess.run(["makensis", "-V1", "empty.nsi"], cwd=folder, check=True)
            self._empty = folder / "empty.exe"
        return self._empty


@pytest.fixture(scope="session")
def tools(request):
    work = pathlib.Path(tempfile.mkdtemp(prefix="melteshok-installer."))
    yield Tools(request.config, work)
    shutil.rmtree(work, ignore_errors=True)


@pytest.fixture
def machine(tools, request):
    """A fresh Windows machine (a copy of the prepared prefix)."""
    tools.machines += 1
    machine = Machine(tools, tools.work / f"prefix-{tools.machines}")
    yield machine
    machine.stop()


class Check:
    """The sentences a check holds: each that does not hold is kept, and
    the check fails with all of them."""

    def __init__(self, title):
        self.title = title
        self.broken = []

    def that(self, holds, sentence):
        if not holds:
            self.broken.append(sentence)
        return holds

    def equal(self, actual, expected, what):
        return self.that(actual == expected, f"{what}: {actual!r}, expected {expected!r}")

    def done(self):
        if self.broken:
            pytest.fail("\n".join(f"[{self.title}] {sentence}" for sentence in self.broken), pytrace=False)


@pytest.fixture
def check(request):
    return Check(request.node.name)


@pytest.fixture(params=["me", "everyone"], ids=["only for me", "for everyone"])
def scope(machine, request):
    return Scope(request.param, machine)
