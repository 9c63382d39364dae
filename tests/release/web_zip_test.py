"""The web page's zip, as app/web/make_zip.py makes it for make web and
make release: a small page folder made here (each file a few bytes, beside
the build's own files that are no part of the page) zipped in set-ups that
differ as two builders' machines do, read back with Python's zipfile; and
the README.txt the zip carries, which tells whoever unpacks it how the page
must be served.
"""

import os
import subprocess
import sys
import time
import zipfile

import pytest

TOP = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
TOOL = os.path.join(TOP, "app", "web", "make_zip.py")
README = os.path.join(TOP, "app", "web", "README.txt")
FOLDER = "melteshok-1.0-web"
EPOCH = 1766000000  # 2025-12-17 19:33:20 UTC: an odd minute, an even second

# The page's folder as the build leaves it: what the zip takes (the names
# given to make_zip.py, a folder among them), and the build's own files.
PAGE = {
    "index.html": b"<!doctype html><title>page</title>\n",
    "page.js": b"// the page\n",
    "qtloader.js": b"// the loader\n",
    "horse.ico": bytes(range(64)),
    "README.txt": b"served over HTTP\n",
    "melteshok.js": b"// the runtime\n" * 10,
    "melteshok.wasm": b"\0asm\1\0\0\0" + bytes(range(256)) * 4,
    "licenses/melteshok.txt": b"MIT\n",
    "licenses/Qt/LGPL-3.0-only.txt": b"LGPL\n",
    "licenses/emscripten/debian-copyright.txt": b"copyright\n",
}
NAMES = ["index.html", "page.js", "qtloader.js", "horse.ico", "README.txt",
         "melteshok.js", "melteshok.wasm", "licenses"]
BUILD_OWN = {"CMakeCache.txt": b"# cache\n", "build.ninja": b"rule cc\n",
             "CMakeFiles/melteshok.dir/main.cpp.o": b"object\n"}

# Set-ups as two builders' differ: folder (and the length of its path),
# umask, time zone, the files' own modes and times.
SETUPS = [
    ("short folder, umask 0022, UTC", "a", 0o022, "UTC", 0o644, 1000000000),
    ("long folder, umask 0002, Chatham", "b/a-much-longer/folder/name/build-web", 0o002,
     "Pacific/Chatham", 0o664, 1900000000),
    ("umask 0077, files private, New York", "c", 0o077, "America/New_York", 0o600, 1234567891),
]


def make_page(folder, mode, mtime):
    for name, data in {**PAGE, **BUILD_OWN}.items():
        path = os.path.join(folder, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as stream:
            stream.write(data)
        os.chmod(path, mode)
        os.utime(path, (mtime, mtime))


def run_tool(args, umask=0o022, tz="UTC", epoch=str(EPOCH)):
    env = dict(os.environ, TZ=tz)
    env.pop("SOURCE_DATE_EPOCH", None)
    if epoch is not None:
        env["SOURCE_DATE_EPOCH"] = epoch
    return subprocess.run([sys.executable, TOOL, *args], env=env, text=True,
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                          preexec_fn=lambda: os.umask(umask))


def test_same_bytes_sorted_entries_fixed_modes_and_times(tmp_path):
    zips = {}
    for label, where, umask, tz, mode, mtime in SETUPS:
        build = tmp_path / where
        make_page(str(build), mode, mtime)
        target = str(build / "page.zip")
        run = run_tool([target, FOLDER, str(build), *NAMES], umask=umask, tz=tz)
        assert run.returncode == 0, f"{label}: {run.stdout}"
        with open(target, "rb") as stream:
            zips[label] = stream.read()
        assert os.stat(target).st_mode & 0o777 == 0o644, f"{label}: the zip's own mode"
    first = next(iter(zips.values()))
    differ = [label for label, data in zips.items() if data != first]
    assert not differ, f"not the same bytes as {SETUPS[0][0]}: {differ}"

    # Read back from the set-up whose files and umask are private: what the
    # zip says must be its own, not theirs.
    expected_time = time.gmtime(EPOCH)[:6]
    with zipfile.ZipFile(str(tmp_path / SETUPS[-1][1] / "page.zip")) as archive:
        infos = archive.infolist()
        names = [info.filename for info in infos]
        assert names == sorted(f"{FOLDER}/{name}" for name in PAGE), names
        problems = []
        for info in infos:
            rows = [("mode", oct(info.external_attr >> 16), oct(0o100644)),
                    ("made on", info.create_system, 3),
                    ("time", info.date_time, expected_time),
                    ("compression", info.compress_type, zipfile.ZIP_DEFLATED),
                    ("extra fields (owner, times)", info.extra, b"")]
            problems += [f"{info.filename}: {what} {seen!r}, not {want!r}"
                         for what, seen, want in rows if seen != want]
            name = info.filename[len(FOLDER) + 1:]
            if archive.read(info) != PAGE[name]:
                problems.append(f"{info.filename}: not the bytes of the page's file")
        assert not problems, "\n".join(problems)


@pytest.mark.parametrize("epoch, date_time", [
    ("0", (1980, 1, 1, 0, 0, 0)),                      # before zip's first time: its first
    (str(EPOCH + 1), time.gmtime(EPOCH)[:6]),          # an odd second: the one before
    ("1700000000", (2023, 11, 14, 22, 13, 20)),
], ids=["1970", "odd second", "2023"])
def test_time_stamps_from_source_date_epoch(tmp_path, epoch, date_time):
    make_page(str(tmp_path), 0o644, 1000000000)
    run = run_tool([str(tmp_path / "page.zip"), FOLDER, str(tmp_path), "index.html"],
                   tz="Pacific/Chatham", epoch=epoch)
    assert run.returncode == 0, run.stdout
    with zipfile.ZipFile(str(tmp_path / "page.zip")) as archive:
        assert [info.date_time for info in archive.infolist()] == [date_time]


@pytest.mark.parametrize("names, epoch, message", [
    (NAMES + ["melteshok.data"], str(EPOCH), "melteshok.data: no such file or folder"),
    (NAMES, "yesterday", "SOURCE_DATE_EPOCH must be whole seconds since 1970, not 'yesterday'"),
], ids=["a page file missing", "SOURCE_DATE_EPOCH not a number"])
def test_failures_leave_no_zip(tmp_path, names, epoch, message):
    make_page(str(tmp_path), 0o644, 1000000000)
    target = tmp_path / "page.zip"
    run = run_tool([str(target), FOLDER, str(tmp_path), *names], epoch=epoch)
    assert run.returncode == 1 and message in run.stdout, run.stdout
    left = [entry for entry in os.listdir(str(tmp_path)) if entry.startswith("page.zip")]
    assert not left, f"left behind: {left}"


def test_readme_says_how_the_page_is_served():
    with open(README, encoding="utf-8") as stream:
        text = stream.read()
    # What someone who unpacks the zip must be told, each in the README's
    # own words.
    rows = [
        ("served over HTTP", "must be served over HTTP"),
        ("not opened as a file", "opened as a file"),
        ("that a file:// page does not start", "the game does not start"),
        ("any static web server", "Any static web server"),
        ("the .wasm type a server must give", "application/wasm"),
        ("a server to run on one's own computer", "python3 -m http.server"),
        ("the address to open", "http://localhost:8000/"),
        ("where the licences are", "licenses/"),
    ]
    missing = [what for what, words in rows if words not in text]
    assert not missing, f"README.txt does not say: {missing}"
    assert text.startswith("Мельтешок"), "the game's name, as the player sees it, comes first"
    lines = text.splitlines()
    assert all(len(line) <= 72 for line in lines), "lines a plain text viewer shows whole"
    assert text.endswith("\n") and "\r" not in text
