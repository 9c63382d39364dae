"""Which files a release holds: tools/release/make_release.sh run in a small
git checkout whose make targets (package, windows, web) are stand-ins that
each write their files of fixed bytes, with each choice of halves.  Its
SHA256SUMS must name exactly the files of that choice (the web page's zip
among them unless it is left out on purpose, and sha256sum -c passes), and
a web half that cannot be made must fail the release, leaving no file of
it, never make a release without it.
"""

import os
import subprocess
import sys

import pytest

TOP = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
TARBALL = "melteshok-1.0.tar.gz"
DEB = "melteshok_1.0_amd64.deb"
ZIP = "melteshok-1.0-windows-x64.zip"
INSTALLER = "melteshok-1.0-windows-x64-setup.exe"
WEB_ZIP = "melteshok-1.0-web.zip"

MAKEFILE = f"""\
package:
\tmkdir -p $(BUILD) && printf deb >$(BUILD)/{DEB}
windows:
\tmkdir -p $(WINDOWS_BUILD) && printf zip >$(WINDOWS_BUILD)/{ZIP} && printf exe >$(WINDOWS_BUILD)/{INSTALLER}
web:
\ttest -z "$$STAND_IN_WEB_FAILS"
\tmkdir -p $(WEB_BUILD) && printf 'web page, cache %s' '$(WEB_CACHE)' >$(WEB_BUILD)/{WEB_ZIP}
"""
SIGN = "#!/bin/sh\n# Stands in for the signing tool: nothing to sign.\nexit 0\n"

ALL = [TARBALL, DEB, ZIP, INSTALLER, WEB_ZIP]
# Each case: make_release.sh's options, what the environment adds or takes
# away, whether it makes a release, and then the files SHA256SUMS names
# or a line of its message.
CASES = [
    ("every half", [], {}, True, ALL),
    ("the web page left out", ["--no-web"], {}, True, [TARBALL, DEB, ZIP, INSTALLER]),
    ("Windows left out", ["--no-windows"], {}, True, [TARBALL, DEB, WEB_ZIP]),
    ("both left out", ["--no-windows", "--no-web"], {}, True, [TARBALL, DEB]),
    ("--linux-only", ["--linux-only"], {}, True, [TARBALL, DEB]),
    ("--source-only", ["--source-only"], {}, True, [TARBALL]),
    ("the web page fails to build", [], {"STAND_IN_WEB_FAILS": "1"}, False,
     "release: failed; the release's files are removed"),
    ("no web cache given", ["--no-windows"], {"WEB_CACHE": None}, False, "WEB_CACHE is not set"),
    ("an option it does not know", ["--web-only"], {}, False, "usage: make_release.sh OUT"),
]


@pytest.fixture(scope="module")
def checkout(tmp_path_factory):
    folder = str(tmp_path_factory.mktemp("checkout"))
    files = {"CMakeLists.txt": "project(melteshok VERSION 1.0 LANGUAGES CXX)\n",
             "Makefile": MAKEFILE, "tools/windows/sign.sh": SIGN}
    with open(os.path.join(TOP, "tools", "release", "make_release.sh")) as stream:
        files["tools/release/make_release.sh"] = stream.read()
    for name, text in files.items():
        path = os.path.join(folder, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as stream:
            stream.write(text)
        os.chmod(path, 0o755 if name.endswith(".sh") else 0o644)
    env = dict(os.environ, GIT_AUTHOR_NAME="Tester", GIT_AUTHOR_EMAIL="t@example.org",
               GIT_COMMITTER_NAME="Tester", GIT_COMMITTER_EMAIL="t@example.org",
               GIT_CONFIG_GLOBAL=os.devnull)
    for args in (["init", "-q"], ["add", "-A"], ["commit", "-q", "-m", "fixture"]):
        subprocess.run(["git", "-C", folder, *args], env=env, check=True)
    return folder


@pytest.mark.parametrize("name, options, changes, makes, expected", CASES,
                         ids=[case[0] for case in CASES])
def test_the_release_holds_the_halves_asked_for(checkout, tmp_path, name, options, changes,
                                               makes, expected):
    out = str(tmp_path / "release")
    env = {key: value for key, value in os.environ.items() if not key.startswith(("MAKE", "MFLAGS"))}
    env.update(WINDOWS_CACHE=str(tmp_path / "windows"), WEB_CACHE=str(tmp_path / "web"),
               SOURCE_DATE_EPOCH="1700000000")
    for key, value in changes.items():
        if value is None:
            env.pop(key, None)
        else:
            env[key] = value
    run = subprocess.run([os.path.join(checkout, "tools", "release", "make_release.sh"), out, *options],
                         env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    present = sorted(entry.name for entry in os.scandir(out) if entry.is_file()) \
        if os.path.isdir(out) else []
    if not makes:
        assert run.returncode != 0, f"a release was made:\n{run.stdout}"
        assert expected in run.stdout, run.stdout
        assert present == [], f"left in the release's folder: {present}"
        return
    assert run.returncode == 0, run.stdout
    sums = subprocess.run([sys.executable, os.path.join(TOP, "tools", "release", "release_files.py"),
                           "sums", out, *(f"--expect={file}" for file in expected)],
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    assert sums.returncode == 0, sums.stdout
    if WEB_ZIP in expected:
        # The web page is built with the cache make release names.
        with open(os.path.join(out, WEB_ZIP)) as stream:
            assert stream.read() == f"web page, cache {tmp_path / 'web'}"
