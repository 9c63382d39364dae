"""The release's source tarball is the commit: tools/release/make_release.sh
(--source-only, the first step of every release) run in a small git checkout
whose working tree has, beside the commit, an untracked file and folder, an
ignored file, changes staged and not, a new file staged, a tracked file
deleted and a mode changed.  Read back with Python's tarfile, the tarball
holds exactly the commit's tracked files, with the commit's bytes, modes and
link targets, names the commit (as git get-tar-commit-id reads it), and the
release's SHA256SUMS names it.
"""

import os
import shutil
import subprocess
import sys
import tarfile

TOP = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
PREFIX = "melteshok-1.0/"

COMMITTED = {
    "CMakeLists.txt": b"cmake_minimum_required(VERSION 3.25)\nproject(melteshok VERSION 1.0 LANGUAGES CXX)\n",
    "README.md": b"# Melteshok\n",
    "game/rules.cpp": b"int rules() { return 1; }\n",
    "docs/windows.txt": b"line ends as committed\r\n",
    "tools/run.sh": b"#!/bin/sh\nexec ./melteshok\n",
    ".gitignore": b"build/\n",
}
EXECUTABLE = {"tools/run.sh"}
# What lies in the working tree and is not the commit.
DIRT = [
    ("an untracked file", lambda: write("untracked.txt", b"not committed\n")),
    ("an untracked folder", lambda: write("scratch/notes.txt", b"not committed\n")),
    ("an ignored file", lambda: write("build/melteshok", b"\x7fELF built here\n")),
    ("a change not staged", lambda: write("README.md", b"# Melteshok, changed and not committed\n")),
    ("a change staged", lambda: (write("game/rules.cpp", b"int rules() { return 2; }\n"),
                                 git("add", "game/rules.cpp"))),
    ("a new file staged", lambda: (write("game/new.cpp", b"// staged, not committed\n"),
                                   git("add", "game/new.cpp"))),
    ("a tracked file deleted", lambda: os.remove(os.path.join(REPO, "docs/windows.txt"))),
    ("a mode changed", lambda: os.chmod(os.path.join(REPO, "tools/run.sh"), 0o644)),
]
REPO = None
ENVIRONMENT = dict(os.environ, GIT_AUTHOR_NAME="Tester", GIT_AUTHOR_EMAIL="tester@example.org",
                   GIT_COMMITTER_NAME="Tester", GIT_COMMITTER_EMAIL="tester@example.org",
                   GIT_AUTHOR_DATE="@1700000000 +0000", GIT_COMMITTER_DATE="@1700000000 +0000",
                   GIT_CONFIG_GLOBAL=os.devnull, GIT_CONFIG_NOSYSTEM="1")
ENVIRONMENT.pop("SOURCE_DATE_EPOCH", None)


def git(*args, binary=False):
    run = subprocess.run(["git", "-C", REPO, *args], env=ENVIRONMENT, check=True,
                         stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    return run.stdout if binary else run.stdout.decode()


def write(name, data):
    path = os.path.join(REPO, name)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as stream:
        stream.write(data)


def make_checkout(folder):
    global REPO
    REPO = folder
    os.makedirs(folder)
    git("init", "-q")
    for name, data in COMMITTED.items():
        write(name, data)
        os.chmod(os.path.join(folder, name), 0o755 if name in EXECUTABLE else 0o644)
    os.symlink("README.md", os.path.join(folder, "readme-link"))
    script = os.path.join(folder, "tools", "release", "make_release.sh")
    os.makedirs(os.path.dirname(script))
    shutil.copy2(os.path.join(TOP, "tools", "release", "make_release.sh"), script)
    git("add", "-A")
    git("commit", "-q", "-m", "the commit")


def committed_tree():
    """Path -> (mode, bytes) of every file of HEAD, as git stores it."""
    tree = {}
    for entry in git("ls-tree", "-r", "-z", "HEAD", binary=True).split(b"\0"):
        if not entry:
            continue
        meta, path = entry.split(b"\t", 1)
        mode, _, blob = meta.decode().split()
        tree[path.decode()] = (mode, git("cat-file", "blob", blob, binary=True))
    return tree


def read_tarball(path):
    """Path -> (mode, bytes) of every file and link in the tarball, and its
    global header's comment (the commit, for git get-tar-commit-id)."""
    files, problems = {}, []
    with tarfile.open(path, "r:gz") as tar:
        comment = tar.pax_headers.get("comment")
        for member in tar.getmembers():
            if not member.name.startswith(PREFIX) and member.name != PREFIX.rstrip("/"):
                problems.append(f"{member.name} lies outside {PREFIX}")
                continue
            name = member.name[len(PREFIX):]
            if member.isdir():
                continue
            if member.issym():
                files[name] = ("120000", member.linkname.encode())
            elif member.isfile():
                mode = "100755" if member.mode & 0o111 else "100644"
                files[name] = (mode, tar.extractfile(member).read())
            else:
                problems.append(f"{member.name}: an entry of type {member.type!r}")
    return files, comment, problems


def test_the_source_tarball_is_the_commit(tmp_path):
    work = str(tmp_path)
    make_checkout(os.path.join(work, "checkout"))
    commit = git("rev-parse", "HEAD").strip()
    expected = committed_tree()
    for what, make in DIRT:
        make()
    status = git("status", "--porcelain", "--ignored")
    out = os.path.join(work, "release")
    run = subprocess.run([os.path.join(REPO, "tools", "release", "make_release.sh"), out, "--source-only"],
                         env=ENVIRONMENT, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    print(run.stdout.rstrip())
    assert run.returncode == 0, f"make_release.sh --source-only ended with {run.returncode}"
    tarball = os.path.join(out, PREFIX.rstrip("/") + ".tar.gz")
    files, comment, problems = read_tarball(tarball)
    for name in sorted(set(files) - set(expected)):
        problems.append(f"{name} is in the tarball but not in the commit")
    for name in sorted(set(expected) - set(files)):
        problems.append(f"{name} is in the commit but not in the tarball")
    for name in sorted(set(files) & set(expected)):
        if files[name][0] != expected[name][0]:
            problems.append(f"{name}: mode {files[name][0]} in the tarball, {expected[name][0]} in the commit")
        if files[name][1] != expected[name][1]:
            problems.append(f"{name}: the tarball's bytes are not the commit's: {files[name][1][:40]!r}")
    if comment != commit:
        problems.append(f"the tarball names the commit {comment!r}, not {commit}")
    if "not in the release" not in run.stdout:
        problems.append("make_release.sh does not say that the working tree's changes are left out")
    sums = subprocess.run([sys.executable, os.path.join(TOP, "tools", "release", "release_files.py"),
                           "sums", out, f"--expect={os.path.basename(tarball)}"],
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    print(sums.stdout.rstrip())
    if sums.returncode != 0:
        problems.append("the source release's SHA256SUMS does not hold")
    print("the working tree beside the commit:")
    print("   " + status.rstrip().replace("\n", "\n   "))
    assert not problems, "\n".join(problems)
