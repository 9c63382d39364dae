"""The relinking notice that the Windows game ships with Qt linked in
(licenses/Qt/RELINKING.txt, written by tools/windows/build_deps.sh) against
the command Qt was really configured with: Qt's LGPL asks for every setting
its objects were built with.  build_deps.sh runs here on a cache made in the
test, with stand-ins for cmake (which writes down how it was called), the
cross compiler and dpkg's tools: nothing is fetched or built."""
import json
import os
import pathlib
import shlex
import subprocess
import sys
import textwrap

import pytest

TOP = pathlib.Path(__file__).resolve().parents[2]
QT_VERSION = "6.4.2+dfsg-10"
JPEG_VERSION = "1:2.1.5-2"


def stand_in(folder, name, body):
    path = folder / name
    path.write_text("#!/bin/sh\n" + textwrap.dedent(body))
    path.chmod(0o755)


@pytest.fixture(scope="module")
def built(tmp_path_factory):
    """build_deps.sh --link static run on a fresh cache: (the cache, each
    cmake call as its list of arguments with SOURCE_DATE_EPOCH first)."""
    work = tmp_path_factory.mktemp("build-deps")
    bin_folder, cache = work / "bin", work / "cache"
    bin_folder.mkdir()
    calls = work / "cmake-calls"
    # cmake: one line per call, its environment's SOURCE_DATE_EPOCH and
    # its arguments, as JSON; the install folder it is given is made.
    cmake = bin_folder / "cmake"
    cmake.write_text(textwrap.dedent(f"""\
        #!{sys.executable}
        import json, os, sys
        with open({str(calls)!r}, "a") as calls:
            calls.write(json.dumps([os.environ.get("SOURCE_DATE_EPOCH", "")] + sys.argv[1:]) + "\\n")
        for argument in sys.argv[1:]:
            if argument.startswith("-DCMAKE_INSTALL_PREFIX="):
                os.makedirs(argument.split("=", 1)[1], exist_ok=True)
        """))
    cmake.chmod(0o755)
    stand_in(bin_folder, "dpkg-query", f"""\
        case "$*" in
            *qt6-base-dev*) printf '%s' '{QT_VERSION}' ;;
            *libjpeg62-turbo-dev*) printf '%s' '{JPEG_VERSION}' ;;
            *) exit 1 ;;
        esac
        """)
    stand_in(bin_folder, "dpkg-parsechangelog", "echo 1700000000\n")
    stand_in(bin_folder, "dpkg-architecture", "echo x86_64-linux-gnu\n")
    stand_in(bin_folder, "x86_64-w64-mingw32-g++-posix", "echo 'x86_64-w64-mingw32-g++-posix (GCC) 12-posix'\n")
    # The two sources, as apt-get source unpacks them.
    for package, version, folder, files in (
            ("libjpeg-turbo", JPEG_VERSION, "libjpeg-turbo-2.1.5", ["LICENSE.md", "README.ijg"]),
            ("qt6-base", QT_VERSION, "qt6-base-6.4.2+dfsg",
             ["LICENSES/LGPL-3.0-only.txt", "LICENSES/GPL-3.0-only.txt", "debian/copyright"])):
        into = cache / "sources" / f"{package}-{version}"
        for name in files + ["debian/changelog"]:
            (into / folder / name).parent.mkdir(parents=True, exist_ok=True)
            (into / folder / name).write_text(f"{name}\n")
        (into / ".unpacked").touch()
    env = dict(os.environ, PATH=f"{bin_folder}:{os.environ['PATH']}", JOBS="1")
    result = subprocess.run([str(TOP / "tools/windows/build_deps.sh"), "--link", "static", str(cache)],
                            env=env, capture_output=True, text=True, timeout=120)
    assert result.returncode == 0, f"build_deps.sh failed:\n{result.stdout}\n{result.stderr}"
    return cache, [json.loads(line) for line in calls.read_text().splitlines()]


def qt_configure_call(calls, cache):
    """The cmake call that configured Qt, and its source, build and install
    folders."""
    for call in calls:
        arguments = call[1:]
        if "-S" in arguments and "/qt6-base-" in arguments[arguments.index("-S") + 1]:
            source = arguments[arguments.index("-S") + 1]
            build = arguments[arguments.index("-B") + 1]
            prefix = next(a.split("=", 1)[1] for a in arguments if a.startswith("-DCMAKE_INSTALL_PREFIX="))
            return call[0], arguments, source, build, prefix
    pytest.fail(f"Qt was never configured; cmake was called: {calls}")


def notice_command(notice):
    """The command the notice gives for configuring Qt, split as a shell
    splits it."""
    lines = notice.splitlines()
    start = next((i for i, line in enumerate(lines) if line.strip().startswith("cmake -S")), None)
    assert start is not None, f"the notice gives no command that configures Qt:\n{notice}"
    command = []
    for line in lines[start:]:
        command.append(line.rstrip().removesuffix("\\"))
        if not line.rstrip().endswith("\\"):
            break
    return shlex.split(" ".join(command))


def test_the_notice_gives_the_command_qt_was_configured_with_setting_for_setting(built):
    cache, calls = built
    epoch, arguments, source, build, prefix = qt_configure_call(calls, cache)
    toolchain = str(TOP / "cmake/mingw-w64-x86_64.cmake")
    notice = (cache / "static/licenses/Qt/RELINKING.txt").read_text()

    def as_the_notice_names_it(argument):
        for path, name in ((source, "<source>"), (build, "<build>"), (prefix, "<install>"),
                           (toolchain, "cmake/mingw-w64-x86_64.cmake")):
            argument = argument.replace(path, name)
        return argument

    expected = ["cmake"] + [as_the_notice_names_it(argument) for argument in arguments]
    given = notice_command(notice)
    missing = [argument for argument in expected if argument not in given]
    extra = [argument for argument in given if argument not in expected]
    assert not missing and not extra, (
        "the notice's command for configuring Qt is not the one Qt was configured with:\n"
        f"  in the real call, not in the notice: {missing}\n  in the notice, not in the real call: {extra}")
    assert given == expected
    # The time stamps that went into Qt's objects.
    assert epoch == "1700000000", "Qt was not configured with the source's date as SOURCE_DATE_EPOCH"
    assert "SOURCE_DATE_EPOCH" in notice and "debian/changelog" in notice


def test_the_notice_names_qts_source_and_how_to_link_the_game_anew(built):
    cache, _ = built
    notice = (cache / "static/licenses/Qt/RELINKING.txt").read_text()
    for said in (f"apt-get source qt6-base={QT_VERSION}", "make windows", "-DMELTESHOK_WINDOWS_ROOTS="):
        assert said in notice, f"the notice does not say: {said}"
