"""tests/scripts/shellcheck_all.py, the test shellcheck, over small trees
made here (not git checkouts: every file counts): a clean tree passes and
leaves its stamp, the same tree again passes from the stamp, and a change of
one byte in a script, even at the same size, is checked again and reported."""

import os
import shutil
import subprocess
import sys

import pytest

HERE = os.path.dirname(os.path.abspath(__file__))
CHECK = os.path.join(HERE, "shellcheck_all.py")

CLEAN = '#!/bin/sh\necho "hello $1"\n'
# The same length: the closing quote moved before $1, which is then unquoted.
UNQUOTED = '#!/bin/sh\necho "hello" $1\n'
assert len(CLEAN) == len(UNQUOTED)


def run(tree, stamp, path=None):
    env = dict(os.environ)
    if path is not None:
        env["PATH"] = path
    return subprocess.run([sys.executable, "-B", CHECK, str(tree), str(stamp)], capture_output=True,
                          text=True, env=env)


@pytest.fixture
def tree(tmp_path):
    assert shutil.which("shellcheck"), "shellcheck is not installed (make test-deps installs it)"
    root = tmp_path / "tree"
    (root / "tools").mkdir(parents=True)
    (root / "tools" / "greet.sh").write_text(CLEAN)
    (root / "README").write_text("not a script\n")
    return root


def test_a_changed_byte_is_checked_again(tree, tmp_path):
    stamp = tmp_path / "shellcheck.clean"
    first = run(tree, stamp)
    assert first.returncode == 0, first.stdout + first.stderr
    assert "no findings" in first.stdout and stamp.exists()

    again = run(tree, stamp)
    assert again.returncode == 0
    assert "the same scripts and shellcheck as the last clean run" in again.stdout

    script = tree / "tools" / "greet.sh"
    size = script.stat().st_size
    mtime = script.stat().st_mtime_ns
    script.write_text(UNQUOTED)
    os.utime(script, ns=(mtime, mtime))
    assert script.stat().st_size == size
    changed = run(tree, stamp)
    assert changed.returncode == 1, changed.stdout
    assert "tools/greet.sh:2:" in changed.stdout and "SC2086" in changed.stdout, changed.stdout


@pytest.mark.parametrize("line, fails", [
    ("# shellcheck disable=SC2034 # set for the scripts that source this one\n", False),
    ("# shellcheck disable=SC2034\n", True),
], ids=["a disable with its reason", "a disable without a reason"])
def test_a_disable_needs_its_reason(tree, tmp_path, line, fails):
    (tree / "tools" / "vars.sh").write_text("#!/bin/sh\n" + line + "unused=1\n")
    result = run(tree, tmp_path / "stamp")
    assert (result.returncode == 1) == fails, result.stdout
    if fails:
        assert "a shellcheck disable without a reason" in result.stdout


def test_missing_shellcheck_fails(tree, tmp_path):
    # A PATH with python but no shellcheck.
    bare = tmp_path / "bin"
    bare.mkdir()
    result = run(tree, tmp_path / "stamp", path=str(bare))
    assert result.returncode == 1
    assert "shellcheck is not installed" in result.stdout
