#!/usr/bin/env python3
"""Reads a release folder back as someone who downloads it would.

    release_files.py sums FOLDER [--expect NAME]...
        SHA256SUMS names every file of the release, each by its bare name
        and once; with --expect, exactly those names; and `sha256sum -c`
        passes in a download folder that holds only those files and
        SHA256SUMS.

    release_files.py compare A B [--expect NAME]... [--no-diffoscope]
        Both folders pass `sums`, and every file of either release is in
        the other with the same bytes.  For a file that differs: where the
        bytes first differ, and diffoscope's first lines on what.

A release is the regular files at the top of its folder; folders in it (the
build's work/) are not part of it.  Exit status 0 when everything holds,
1 otherwise; each finding is one line beginning "release-check: ".
"""

import argparse
import hashlib
import os
import re
import shutil
import subprocess
import sys
import tempfile

SUMS = "SHA256SUMS"
SUM_LINE = re.compile(r"([0-9a-f]{64}) ([ *])(.*)")
DIFFOSCOPE_LINES = 60


def say(text):
    print(f"release-check: {text}", flush=True)


def release_files(folder):
    """The regular files at the top of FOLDER, by name."""
    return sorted(entry.name for entry in os.scandir(folder)
                  if entry.is_file(follow_symlinks=False))


def sha256(path):
    digest = hashlib.sha256()
    with open(path, "rb") as stream:
        for block in iter(lambda: stream.read(1 << 20), b""):
            digest.update(block)
    return digest.hexdigest()


def read_sums(folder, problems):
    """The names SHA256SUMS gives, in its order; each fault into PROBLEMS."""
    path = os.path.join(folder, SUMS)
    if not os.path.isfile(path):
        problems.append(f"{folder}: no {SUMS}")
        return []
    with open(path, "rb") as stream:
        data = stream.read()
    if data and not data.endswith(b"\n"):
        problems.append(f"{SUMS}: its last line has no line end")
    names = []
    for number, raw in enumerate(data.splitlines(), 1):
        try:
            line = raw.decode("utf-8")
        except UnicodeDecodeError:
            problems.append(f"{SUMS} line {number}: not UTF-8")
            continue
        match = SUM_LINE.fullmatch(line)
        if not match:
            problems.append(f"{SUMS} line {number}: not a line sha256sum writes: {line!r}")
            continue
        name = match.group(3)
        if name in ("", ".", "..") or "/" in name or "\\" in name:
            problems.append(f"{SUMS} line {number}: {name!r} is not a bare file name")
        elif name in names:
            problems.append(f"{SUMS} line {number}: {name} is named twice")
        elif name == SUMS:
            problems.append(f"{SUMS} line {number}: names {SUMS} itself")
        names.append(name)
    if not names:
        problems.append(f"{SUMS} names no file")
    return names


def check_sums(folder, expected):
    """The findings on FOLDER's SHA256SUMS: an empty list when it is right."""
    problems = []
    names = read_sums(folder, problems)
    present = [name for name in release_files(folder) if name != SUMS]
    for name in present:
        if name not in names:
            problems.append(f"{name}: in the release but not in {SUMS}")
    for name in names:
        if name not in present:
            problems.append(f"{name}: in {SUMS} but not in the release")
    if expected is not None:
        for name in expected:
            if name not in names:
                problems.append(f"{name}: a file of every release, missing from {SUMS}")
        for name in names:
            if name not in expected:
                problems.append(f"{name}: in {SUMS} but not a file of the release")
    if problems:
        return problems
    # What someone who downloads the release has: these files alone in a
    # folder, where sha256sum checks them.
    with tempfile.TemporaryDirectory(prefix="melteshok-download.") as download:
        for name in names + [SUMS]:
            source = os.path.join(folder, name)
            try:
                os.link(source, os.path.join(download, name))
            except OSError:
                shutil.copyfile(source, os.path.join(download, name))
        run = subprocess.run(["sha256sum", "--check", "--strict", SUMS], cwd=download,
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        if run.returncode != 0:
            failed = [line for line in run.stdout.splitlines() if not line.endswith(": OK")]
            problems.append(f"sha256sum -c {SUMS} fails in a download folder: "
                            + "; ".join(failed[:5]))
    return problems


def first_difference(path_a, path_b):
    """The offset of the first byte at which the two files differ."""
    offset = 0
    with open(path_a, "rb") as a, open(path_b, "rb") as b:
        while True:
            block_a, block_b = a.read(1 << 16), b.read(1 << 16)
            if block_a != block_b:
                for index, (x, y) in enumerate(zip(block_a, block_b)):
                    if x != y:
                        return offset + index
                return offset + min(len(block_a), len(block_b))
            if not block_a:
                return None
            offset += len(block_a)


def explain(path_a, path_b):
    if shutil.which("diffoscope") is None:
        say("    (diffoscope is not installed: make release-check-deps installs it)")
        return
    run = subprocess.run(["diffoscope", "--no-progress", "--text", "-", path_a, path_b],
                         stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                         text=True, errors="replace")
    for line in run.stdout.splitlines()[:DIFFOSCOPE_LINES]:
        print(f"    {line}")


def compare(a, b, expected, diffoscope):
    differ = False
    for label, folder in (("first", a), ("second", b)):
        problems = check_sums(folder, expected)
        for problem in problems:
            say(f"the {label} release: {problem}")
            differ = True
        if not problems:
            say(f"the {label} release: {SUMS} names every file of it, and sha256sum -c passes")
    names_a, names_b = set(release_files(a)), set(release_files(b))
    for name in sorted(names_a | names_b):
        path_a, path_b = os.path.join(a, name), os.path.join(b, name)
        if name not in names_b:
            say(f"{name}: missing from the second release")
            differ = True
        elif name not in names_a:
            say(f"{name}: missing from the first release")
            differ = True
        else:
            offset = first_difference(path_a, path_b)
            if offset is None:
                say(f"{name}: identical ({os.path.getsize(path_a)} bytes, "
                    f"sha256 {sha256(path_a)[:16]}…)")
            else:
                say(f"{name}: DIFFERS from byte {offset} on "
                    f"({os.path.getsize(path_a)} and {os.path.getsize(path_b)} bytes)")
                if diffoscope:
                    explain(path_a, path_b)
                differ = True
    return not differ


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    commands = parser.add_subparsers(dest="command", required=True)
    sums = commands.add_parser("sums", help="check a release's SHA256SUMS")
    sums.add_argument("folder")
    sums.add_argument("--expect", action="append", metavar="NAME",
                      help="a file every release has (given once for each)")
    both = commands.add_parser("compare", help="compare two releases byte for byte")
    both.add_argument("a")
    both.add_argument("b")
    both.add_argument("--expect", action="append", metavar="NAME",
                      help="a file every release has (given once for each)")
    both.add_argument("--no-diffoscope", action="store_true")
    args = parser.parse_args()
    folders = [args.folder] if args.command == "sums" else [args.a, args.b]
    for folder in folders:
        if not os.path.isdir(folder):
            say(f"{folder}: no such folder")
            return 1
    if args.command == "sums":
        problems = check_sums(args.folder, args.expect)
        for problem in problems:
            say(problem)
        if not problems:
            say(f"{SUMS} names every file of the release "
                f"({len(release_files(args.folder)) - 1}), and sha256sum -c passes")
        return 1 if problems else 0
    return 0 if compare(args.a, args.b, args.expect, not args.no_diffoscope) else 1


if __name__ == "__main__":
    sys.exit(main())
