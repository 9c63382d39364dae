"""The release check, checked: tools/release/release_files.py given pairs of
small releases made here (a source tarball, a Debian package, the Windows
zip, an installer, the web page's zip and their SHA256SUMS, each a file of
its kind) that are the same,
that differ in one byte of one file, and whose SHA256SUMS is wrong in the way
a slip in make_release.sh would leave it.
"""

import gzip
import hashlib
import io
import os
import shutil
import subprocess
import sys
import tarfile
import zipfile

import pytest

TOP = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
TOOL = os.path.join(TOP, "tools", "release", "release_files.py")

TARBALL = "melteshok-1.0.tar.gz"
DEB = "melteshok_1.0_amd64.deb"
ZIP = "melteshok-1.0-windows-x64.zip"
INSTALLER = "melteshok-1.0-windows-x64-setup.exe"
WEB_ZIP = "melteshok-1.0-web.zip"
SUMS = "SHA256SUMS"
FILES = [TARBALL, DEB, ZIP, INSTALLER, WEB_ZIP]


def tar_gz(members):
    raw = io.BytesIO()
    with tarfile.open(fileobj=raw, mode="w", format=tarfile.PAX_FORMAT) as tar:
        for name, data in members.items():
            info = tarfile.TarInfo(name)
            info.size, info.mtime, info.mode = len(data), 1700000000, 0o644
            tar.addfile(info, io.BytesIO(data))
    return gzip.compress(raw.getvalue(), mtime=0)


def ar(members):
    out = bytearray(b"!<arch>\n")
    for name, data in members.items():
        out += f"{name:<16}{0:<12}{0:<6}{0:<6}{'100644':<8}{len(data):<10}`\n".encode()
        out += data + (b"\n" if len(data) % 2 else b"")
    return bytes(out)


def make_release(folder):
    os.makedirs(folder)
    files = {
        TARBALL: tar_gz({"melteshok-1.0/README.md": b"# Melteshok\n" * 40,
                         "melteshok-1.0/game/rules.cpp": b"int rules() { return 1; }\n" * 30}),
        DEB: ar({"debian-binary": b"2.0\n",
                 "control.tar.gz": tar_gz({"./control": b"Package: melteshok\nVersion: 1.0\n"}),
                 "data.tar.gz": tar_gz({"./usr/games/melteshok": bytes(range(256)) * 8})}),
        INSTALLER: b"MZ" + bytes(58) + (64).to_bytes(4, "little") + b"PE\0\0" + bytes(range(256)) * 6,
    }
    files[ZIP] = zip_of({"melteshok/melteshok.exe": files[INSTALLER][:900],
                         "melteshok/licenses/MIT.txt": b"Permission is hereby granted\n" * 20})
    files[WEB_ZIP] = zip_of({"melteshok-1.0-web/README.txt": b"Serve it over HTTP\n" * 5,
                             "melteshok-1.0-web/index.html": b"<!doctype html>\n" * 20,
                             "melteshok-1.0-web/melteshok.wasm": b"\0asm\1\0\0\0" + bytes(range(256)) * 3})
    for name, data in files.items():
        with open(os.path.join(folder, name), "wb") as stream:
            stream.write(data)
    write_sums(folder, FILES)


def zip_of(members):
    raw = io.BytesIO()
    with zipfile.ZipFile(raw, "w", zipfile.ZIP_DEFLATED) as archive:
        for name, data in members.items():
            archive.writestr(zipfile.ZipInfo(name, (2024, 1, 1, 0, 0, 0)), data)
    return raw.getvalue()


def write_sums(folder, names, line=lambda digest, name: f"{digest}  {name}\n"):
    text = ""
    for name in names:
        with open(os.path.join(folder, name), "rb") as stream:
            text += line(hashlib.sha256(stream.read()).hexdigest(), name)
    with open(os.path.join(folder, SUMS), "w", encoding="utf-8") as stream:
        stream.write(text)


def flip_byte(folder, name):
    """Changes the byte in the middle of the file; returns its offset."""
    path = os.path.join(folder, name)
    with open(path, "r+b") as stream:
        size = stream.seek(0, os.SEEK_END)
        offset = size // 2
        stream.seek(offset)
        byte = stream.read(1)[0]
        stream.seek(offset)
        stream.write(bytes([byte ^ 0x01]))
    return offset


def both(change):
    """The same change in both releases: a fault of make_release.sh's own."""
    return lambda a, b: (change(a), change(b))


def sums_missing(name):
    return lambda folder: write_sums(folder, [f for f in FILES if f != name])


def add_file(name, data):
    def change(folder):
        with open(os.path.join(folder, name), "wb") as stream:
            stream.write(data)
    return change


# Each case: what is done to the first (A) and second (B) release, whether
# the check must pass, and lines its output must hold.  An empty list of
# lines: every file is reported identical.
CASES = [("the same release twice", lambda a, b: None, True, [])]
for kind in FILES + [SUMS]:
    # One byte of one file, SHA256SUMS left as it was (for SHA256SUMS itself,
    # one of its own bytes).
    def one_byte(a, b, kind=kind):
        flip_byte(b, kind)
    lines = [f"{kind}: DIFFERS from byte "]
    if kind != SUMS:
        lines.append("the second release: sha256sum -c SHA256SUMS fails")
    CASES.append((f"one byte of {kind} changed", one_byte, False, lines))
    if kind != SUMS:
        # The same, with the second release's SHA256SUMS made again: each
        # release agrees with itself, and only the comparison tells them apart.
        def remade(a, b, kind=kind):
            flip_byte(b, kind)
            write_sums(b, FILES)
        CASES.append((f"one byte of {kind} changed, SHA256SUMS made again", remade, False,
                      [f"{kind}: DIFFERS from byte ", f"{SUMS}: DIFFERS from byte "]))
CASES += [
    (f"{INSTALLER} missing from the second release", lambda a, b: os.remove(os.path.join(b, INSTALLER)),
     False, [f"{INSTALLER}: missing from the second release"]),
    ("a file more in the second release", lambda a, b: add_file("notes.txt", b"x\n")(b),
     False, ["notes.txt: missing from the first release",
             "the second release: notes.txt: in the release but not in SHA256SUMS"]),
    # SHA256SUMS as make_release.sh could get it wrong, alike in both.
    ("SHA256SUMS without the installer's line", both(sums_missing(INSTALLER)), False,
     [f"the first release: {INSTALLER}: in the release but not in SHA256SUMS",
      f"the first release: {INSTALLER}: a file of every release, missing from SHA256SUMS"]),
    ("no installer made, nor named", both(lambda f: (os.remove(os.path.join(f, INSTALLER)),
                                                    sums_missing(INSTALLER)(f))), False,
     [f"the first release: {INSTALLER}: a file of every release, missing from SHA256SUMS"]),
    ("SHA256SUMS without the web zip's line", both(sums_missing(WEB_ZIP)), False,
     [f"the first release: {WEB_ZIP}: in the release but not in SHA256SUMS",
      f"the first release: {WEB_ZIP}: a file of every release, missing from SHA256SUMS"]),
    ("no web zip made, nor named", both(lambda f: (os.remove(os.path.join(f, WEB_ZIP)),
                                                  sums_missing(WEB_ZIP)(f))), False,
     [f"the first release: {WEB_ZIP}: a file of every release, missing from SHA256SUMS"]),
    ("SHA256SUMS naming the files with their folder",
     both(lambda f: write_sums(f, FILES, lambda d, n: f"{d}  build-release/{n}\n")), False,
     ["is not a bare file name"]),
    ("SHA256SUMS naming a file twice",
     both(lambda f: write_sums(f, FILES + [TARBALL])), False, [f"{TARBALL} is named twice"]),
    ("a stale line in SHA256SUMS (an earlier build's tarball)",
     both(lambda f: write_sums(f, FILES, lambda d, n: f"{'0' * 64 if n == TARBALL else d}  {n}\n")),
     False, [f"the first release: sha256sum -c SHA256SUMS fails in a download folder: {TARBALL}: FAILED"]),
    ("a file that is no part of a release, in both and named",
     both(lambda f: (add_file("build.log", b"log\n")(f), write_sums(f, FILES + ["build.log"]))),
     False, ["the first release: build.log: in SHA256SUMS but not a file of the release"]),
    # Binary-mode lines are lines sha256sum reads too.
    ("SHA256SUMS in sha256sum's binary form",
     both(lambda f: write_sums(f, FILES, lambda d, n: f"{d} *{n}\n")), True, []),
]


def run_case(work, name, change, passes, lines):
    a, b = os.path.join(work, "a"), os.path.join(work, "b")
    shutil.rmtree(a, ignore_errors=True)
    shutil.rmtree(b, ignore_errors=True)
    make_release(a)
    shutil.copytree(a, b)
    # The build's own folder, which is no part of the release.
    os.makedirs(os.path.join(a, "work", "linux"))
    change(a, b)
    run = subprocess.run([sys.executable, TOOL, "compare", "--no-diffoscope",
                          *(f"--expect={name}" for name in FILES), a, b],
                         stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    output = run.stdout
    problems = []
    if (run.returncode == 0) != passes:
        problems.append(f"the check {'failed' if passes else 'passed'} (exit {run.returncode})")
    for line in lines:
        if line not in output:
            problems.append(f"no line with {line!r}")
    if not lines:
        for file in FILES + [SUMS]:
            if f"release-check: {file}: identical (" not in output:
                problems.append(f"{file} is not reported identical")
    if not passes and "DIFFERS" in "".join(lines):
        # Only the file changed is reported as differing.
        changed = {line.split(":")[0] for line in lines if "DIFFERS" in line}
        for file in FILES + [SUMS]:
            if file not in changed and f"release-check: {file}: identical (" not in output:
                problems.append(f"{file} is not reported identical, though only {sorted(changed)} changed")
    return problems, output


@pytest.mark.parametrize("name, change, passes, lines", CASES, ids=[case[0] for case in CASES])
def test_release_files(tmp_path, name, change, passes, lines):
    assert os.path.isfile(TOOL), f"no {TOOL}"
    problems, output = run_case(str(tmp_path), name, change, passes, lines)
    assert not problems, "; ".join(problems) + "\n" + output
