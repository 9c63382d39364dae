"""What each of make release-check's two set-ups is given: tools/release/
check_release.sh run by make, as `make release-check WINDOWS_CACHE=FOLDER`
runs it, in a small git checkout whose `make release` is a stand-in that
writes down what it was started with and makes a release of fixed bytes.

The second set-up must have only what check_release.sh gives it on
purpose: its own Windows cache (not the FOLDER of the first make's command
line, which make hands on through MAKEFLAGS), none of the first make's
command-line variables, none of the first environment's variables; and it
must differ from the first in the points the check promises (time zone,
umask, locale, build jobs, folder, time, and user when run as root).
"""

import glob
import json
import os
import shutil
import subprocess
import tempfile

TOP = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))

MAKEFILE = """\
WINDOWS_CACHE ?= $(HOME)/.cache/melteshok/windows
RELEASE ?= build-release
RELEASE_WINDOWS ?= yes
release-check:
\tWINDOWS_CACHE=$(WINDOWS_CACHE) tools/release/check_release.sh
windows-deps:
\t@true
release:
\tpython3 stand_in_release.py $(RELEASE) $(RELEASE_WINDOWS) '$(WINDOWS_CACHE)' \\
\t    '$(origin WINDOWS_CACHE)' '$(origin MELTESHOK_OUTER_MAKE)'
"""

# The stand-in for `make release`: what it was started with, into
# set-up.json beside the release, and a release of fixed bytes.
STAND_IN = """\
import hashlib, json, os, pwd, sys, time
release, windows, cache, cache_origin, outer_origin = sys.argv[1:]
umask = os.umask(0)
os.umask(umask)
names = ["melteshok-1.0.tar.gz", "melteshok_1.0_amd64.deb"]
if windows == "yes":
    names += ["melteshok-1.0-windows-x64.zip", "melteshok-1.0-windows-x64-setup.exe"]
os.makedirs(release, exist_ok=True)
sums = ""
for name in names:
    data = name.encode() * 10
    with open(os.path.join(release, name), "wb") as stream:
        stream.write(data)
    sums += hashlib.sha256(data).hexdigest() + "  " + name + "\\n"
with open(os.path.join(release, "SHA256SUMS"), "w") as stream:
    stream.write(sums)
with open("set-up.json", "w") as stream:
    json.dump({"environment": dict(os.environ), "umask": umask, "cwd": os.getcwd(),
               "user": pwd.getpwuid(os.geteuid()).pw_name, "time": time.time(),
               "windows": windows, "cache": cache, "cache_origin": cache_origin,
               "outer_origin": outer_origin}, stream)
"""

BUILD_DEPS = """\
#!/bin/sh
# Stands in for the Windows libraries' build: they are there.
exit 0
"""

# What the second set-up may have in its environment, beside what its own
# make (with the variables of its own command line), bash and libfaketime
# add themselves.
GIVEN = {"PATH", "HOME", "USER", "LOGNAME", "TZ", "LC_ALL", "JOBS", "WINDOWS_CACHE", "WEB_CACHE", "LOCPATH",
         "SOURCE_DATE_EPOCH", "LD_PRELOAD", "FAKETIME", "FAKETIME_DONT_FAKE_MONOTONIC", "NO_FAKE_STAT"}
OWN = {"MAKEFLAGS", "MFLAGS", "MAKELEVEL", "MAKEOVERRIDES", "MAKE_TERMOUT", "MAKE_TERMERR",
       "RELEASE", "RELEASE_WINDOWS", "RELEASE_WEB", "PWD", "OLDPWD", "SHLVL", "_", "FAKETIME_SHARED"}


# Variables of the environment make release-check is started in.
MARKERS = ("MELTESHOK_OUTER_ENVIRONMENT", "MELTESHOK_RELEASE_CHECK_KEEP", "TMPDIR")


def make_checkout(folder, cache):
    files = {
        "CMakeLists.txt": "project(melteshok VERSION 1.0 LANGUAGES CXX)\n",
        "Makefile": MAKEFILE,
        "stand_in_release.py": STAND_IN,
        "tools/windows/build_deps.sh": BUILD_DEPS,
    }
    for name in ("check_release.sh", "release_files.py"):
        with open(os.path.join(TOP, "tools", "release", name)) as stream:
            files[f"tools/release/{name}"] = stream.read()
    for name, text in files.items():
        path = os.path.join(folder, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as stream:
            stream.write(text)
        os.chmod(path, 0o755 if name.endswith((".sh", "release_files.py")) else 0o644)
    env = dict(os.environ, GIT_AUTHOR_NAME="Tester", GIT_AUTHOR_EMAIL="t@example.org",
               GIT_COMMITTER_NAME="Tester", GIT_COMMITTER_EMAIL="t@example.org",
               GIT_CONFIG_GLOBAL=os.devnull)
    for args in (["init", "-q"], ["add", "-A"], ["commit", "-q", "-m", "fixture"]):
        subprocess.run(["git", "-C", folder, *args], env=env, check=True)
    # The Windows libraries' cache as check_release.sh looks into it.
    for entry in ("libjpeg-turbo-3", "qt6-base-6", "sources"):
        os.makedirs(os.path.join(cache, entry))
        with open(os.path.join(cache, entry, "file"), "w") as stream:
            stream.write(entry)


def test_the_two_setups_of_release_check():
    problems = []
    # Not pytest's own temporary folder: the second user (as root) goes
    # through this folder to its own, and pytest's is its owner's alone.
    work = tempfile.mkdtemp(prefix="melteshok-release-setups.")
    try:
        # The second user (as root) goes through this folder to its own.
        os.chmod(work, 0o755)
        checkout, cache, temporary = (os.path.join(work, name) for name in ("checkout", "cache", "tmp"))
        os.makedirs(temporary)
        os.chmod(temporary, 0o755)
        make_checkout(checkout, cache)
        env = {key: value for key, value in os.environ.items() if not key.startswith(("MAKE", "MFLAGS"))}
        env.update(TMPDIR=temporary, MELTESHOK_RELEASE_CHECK_KEEP="1", MELTESHOK_OUTER_ENVIRONMENT="1",
                   WINDOWS_SIGN_PKCS12=os.path.join(work, "key.p12"),
                   WINDOWS_SIGN_PASSWORD_FILE=os.path.join(work, "password"))
        env.pop("XDG_CACHE_HOME", None)
        run = subprocess.run(["make", "-C", checkout, "--no-print-directory", "release-check",
                              f"WINDOWS_CACHE={cache}", "MELTESHOK_OUTER_MAKE=1"],
                             env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        print(run.stdout.rstrip())
        if run.returncode != 0:
            problems.append(f"make release-check ended with {run.returncode}")
        records = {}
        for path in glob.glob(os.path.join(temporary, "melteshok-release-check.*", "**", "set-up.json"),
                              recursive=True):
            with open(path) as stream:
                record = json.load(stream)
            records["b" if "melteshok-rebuilt" in path else "a"] = record
        if set(records) != {"a", "b"}:
            problems.append(f"the stand-in release ran in set-ups {sorted(records)}, not a and b")
        else:
            problems += check(records["a"], records["b"], cache)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    assert not problems, "; ".join(problems)


def check(a, b, cache):
    env_a, env_b = a["environment"], b["environment"]
    root = os.geteuid() == 0
    leaked = [name for name in MARKERS if name in env_b]
    rows = [
        # What make hands on: a variable of the first make's command line.
        ("the first set-up's make takes WINDOWS_CACHE from its environment",
         a["cache"] == cache and a["cache_origin"] == "environment", f"{a['cache']} ({a['cache_origin']})"),
        ("the second set-up's make has its own Windows cache",
         b["cache"] != cache and b["cache"].startswith(env_b.get("HOME", "?") + "/")
         and b["cache_origin"] == "environment", f"{b['cache']} ({b['cache_origin']})"),
        ("the first make's command-line variables are in neither make's MAKEFLAGS",
         not any(name in env.get("MAKEFLAGS", "") for env in (env_a, env_b)
                 for name in ("WINDOWS_CACHE", "MELTESHOK_OUTER_MAKE")),
         f"{env_a.get('MAKEFLAGS')!r}, {env_b.get('MAKEFLAGS')!r}"),
        ("the first make's command-line variables do not reach the second set-up",
         b["outer_origin"] == "undefined", f"MELTESHOK_OUTER_MAKE: {b['outer_origin']}"),
        ("the first environment's own variables stay out of the second", not leaked,
         ", ".join(leaked) or "none of " + ", ".join(MARKERS)),
        ("the signing key reaches neither set-up (the second user may not read it)",
         not any(name.startswith("WINDOWS_SIGN_") for name in list(env_a) + list(env_b)),
         ", ".join(name for name in list(env_a) + list(env_b) if name.startswith("WINDOWS_SIGN_"))
         or "none"),
        ("the second environment holds only what it is given",
         set(env_b) <= GIVEN | OWN, ", ".join(sorted(set(env_b) - GIVEN - OWN))),
        # The points in which the two set-ups differ.
        ("time zone", env_a.get("TZ") == "UTC" and env_b.get("TZ") == "Pacific/Chatham",
         f"{env_a.get('TZ')}, {env_b.get('TZ')}"),
        ("umask", (a["umask"], b["umask"]) == (0o022, 0o002), f"{a['umask']:04o}, {b['umask']:04o}"),
        ("locale", env_a.get("LC_ALL") == "C" and env_b.get("LC_ALL", "").startswith("ru_RU"),
         f"{env_a.get('LC_ALL')}, {env_b.get('LC_ALL')}"),
        ("build jobs", env_a.get("JOBS") == str(os.cpu_count()) and env_b.get("JOBS") == "1",
         f"{env_a.get('JOBS')}, {env_b.get('JOBS')}"),
        ("folder", len(b["cwd"]) > len(a["cwd"]) + 20 and b["cwd"].count("/") >= a["cwd"].count("/") + 4,
         f"{a['cwd']}, {b['cwd']}"),
        ("time: three days and seven hours on", abs(b["time"] - a["time"] - 79 * 3600) < 3600,
         f"{(b['time'] - a['time']) / 3600:.1f} hours apart"),
        ("user", (a["user"] != b["user"] and b["user"] == "melteshok-builder") if root
         else a["user"] == b["user"], f"{a['user']}, {b['user']}"),
    ]
    problems = []
    for name, holds, seen in rows:
        print(f"{'ok' if holds else 'FAILED'}: {name}: {seen}")
        if not holds:
            problems.append(name)
    return problems
