#!/usr/bin/env python3
"""Runs shellcheck over every shell script of the tree and fails on any
finding, on a `# shellcheck disable=` without a reason beside it, and when
shellcheck is missing.

    shellcheck_all.py SOURCE_DIR [STAMP]

A shell script is a file git tracks (in a tree that is not a git checkout,
any file outside the build folders) named *.sh or *.sh.in, or whose first
line starts it with sh, bash or dash.  With STAMP, a clean run writes the
digest of what it checked (shellcheck's version, the scripts' names and
contents) there, and a run that finds the same digest is clean at once.
"""

import hashlib
import os
import re
import shutil
import subprocess
import sys

SHEBANG = re.compile(rb"^#!\s*\S*/(?:env\s+)?(?:sh|bash|dash)(?:\s|$)")
# A directive that switches checks off, and the reason beside it.
DISABLE = re.compile(r"#\s*shellcheck\s+(?:\S+\s+)*disable=\S+(.*)$")
REASON = re.compile(r"^\s*#\s*\S")


def tracked_files(source):
    """The files git tracks, or None where the tree is not a git checkout."""
    if shutil.which("git") is None:
        return None
    result = subprocess.run(["git", "-C", source, "ls-files", "-z"], capture_output=True)
    if result.returncode != 0:
        return None
    return [name.decode() for name in result.stdout.split(b"\0") if name]


def tree_files(source):
    """Every file of the tree but git's and the build folders' (those that
    hold a CMakeCache.txt, and the top's build*/ and Testing/)."""
    files = []
    for folder, subfolders, names in os.walk(source):
        top = folder == source
        subfolders[:] = sorted(
            d for d in subfolders
            if d != ".git" and not os.path.exists(os.path.join(folder, d, "CMakeCache.txt"))
            and not (top and (d.startswith("build") or d == "Testing")))
        files += [os.path.relpath(os.path.join(folder, n), source) for n in names]
    return sorted(files)


def is_shell_script(source, name):
    if name.endswith((".sh", ".sh.in")):
        return True
    path = os.path.join(source, name)
    if os.path.islink(path) or not os.path.isfile(path):
        return False
    with open(path, "rb") as f:
        return bool(SHEBANG.match(f.readline()))


def disables_without_reason(source, name):
    found = []
    with open(os.path.join(source, name), encoding="utf-8", errors="replace") as f:
        for number, line in enumerate(f, 1):
            match = DISABLE.search(line)
            if match and not REASON.match(match.group(1)):
                found.append(f"{name}:{number}: a shellcheck disable without a reason beside it "
                             f"(# shellcheck disable=SCnnnn # why)")
    return found


def main(argv):
    if len(argv) not in (1, 2):
        print(__doc__.split("\n\n")[1], file=sys.stderr)
        return 2
    source = os.path.abspath(argv[0])
    stamp = argv[1] if len(argv) == 2 else None
    shellcheck = shutil.which("shellcheck")
    if shellcheck is None:
        print("FAIL: shellcheck is not installed (make test-deps installs it)")
        return 1

    files = tracked_files(source)
    if files is None:
        print(f"{source} is not a git checkout: every file outside the build folders counts")
        files = tree_files(source)
    scripts = [name for name in files if is_shell_script(source, name)]
    if not scripts:
        print(f"FAIL: no shell script found in {source}")
        return 1
    print(f"{len(scripts)} shell scripts: {' '.join(scripts)}")

    result = subprocess.run([shellcheck, "--version"], capture_output=True, text=True)
    version = re.search(r"version: (\S+)", result.stdout)
    digest = hashlib.sha256(result.stdout.encode())
    for name in scripts:
        with open(os.path.join(source, name), "rb") as f:
            digest.update(f"\0{name}\0".encode() + hashlib.sha256(f.read()).digest())
    if stamp and os.path.exists(stamp):
        with open(stamp) as f:
            if f.read().strip() == digest.hexdigest():
                print("no findings: the same scripts and shellcheck as the last clean run")
                return 0
    # From the top of the tree, following sourced files (-x); the scripts in
    # as many groups of about the same size as there are processors, each
    # group's shellcheck beside the others.
    groups = [[] for _ in range(min(len(scripts), os.cpu_count() or 1))]
    for name in sorted(scripts, key=lambda n: -os.path.getsize(os.path.join(source, n))):
        min(groups, key=lambda g: sum(os.path.getsize(os.path.join(source, n)) for n in g)).append(name)
    runs = [subprocess.Popen([shellcheck, "-x", "-f", "gcc", *group], cwd=source, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, text=True) for group in groups]
    findings = []
    for run in runs:
        out, err = run.communicate()
        lines = [line for line in out.splitlines() if line.strip()]
        if run.returncode not in (0, 1) or (run.returncode == 1 and not lines):
            print(f"FAIL: shellcheck ended with {run.returncode}: {err.strip()}")
            return 1
        findings += lines
    order = {name: i for i, name in enumerate(scripts)}
    findings.sort(key=lambda line: order.get(line.split(":", 1)[0], len(order)))   # stable: lines in order
    for name in scripts:
        findings += disables_without_reason(source, name)
    if findings:
        print("\n".join(findings))
        per_file = {}
        for line in findings:
            per_file[line.split(":", 1)[0]] = per_file.get(line.split(":", 1)[0], 0) + 1
        print(f"FAIL: {len(findings)} findings of shellcheck {version.group(1) if version else ''} in "
              + ", ".join(f"{name} ({n})" for name, n in sorted(per_file.items())))
        return 1
    print(f"shellcheck {version.group(1) if version else ''}: no findings")
    if stamp:
        with open(stamp, "w") as f:
            f.write(digest.hexdigest() + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
