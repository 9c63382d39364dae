"""tests/labels_check.cmake, the check behind the test test_labels, run over
small CMake projects made here: one whose tests are labelled as the scheme
says passes; each way of breaking the scheme fails and names the test."""

import os
import shutil
import subprocess
import textwrap

import pytest

HERE = os.path.dirname(os.path.abspath(__file__))
CHECK = os.path.join(HERE, "..", "labels_check.cmake")
SCHEME = "unit,ui,e2e"


def tool(name):
    path = shutil.which(name)
    assert path, f"{name} is not installed (make test-deps installs it)"
    return path


def configure(tmp_path, tests):
    """A project whose CMakeLists.txt adds `tests` (CMake lines, with
    ${QUICK}, a program in the build folder, for the unit tests' program).
    No compiler: the program is a script the configuration writes."""
    source = tmp_path / "source"
    build = tmp_path / "build"
    source.mkdir()
    (source / "CMakeLists.txt").write_text(textwrap.dedent("""\
        cmake_minimum_required(VERSION 3.20)
        project(labels_fixture NONE)
        enable_testing()
        set(QUICK ${CMAKE_BINARY_DIR}/quick)
        file(WRITE ${QUICK} "#!/bin/sh\\n")
        file(CHMOD ${QUICK} PERMISSIONS OWNER_READ OWNER_EXECUTE)
        """) + textwrap.dedent(tests))
    subprocess.run([tool("cmake"), "-S", source, "-B", build], check=True, capture_output=True)
    return build


def check(tmp_path, build, unit_programs):
    listed = tmp_path / "unit_programs.txt"
    listed.write_text("".join(p + "\n" for p in unit_programs))
    return subprocess.run([tool("cmake"), f"-DCTEST={tool('ctest')}", f"-DBUILD_DIR={build}",
                           f"-DUNIT_PROGRAMS={listed}", f"-DSCHEME={SCHEME}", "-P", CHECK],
                          capture_output=True, text=True)


CASES = [
    pytest.param("""\
        add_test(NAME rules COMMAND ${QUICK})
        set_tests_properties(rules PROPERTIES LABELS unit)
        add_test(NAME window COMMAND ${QUICK})
        set_tests_properties(window PROPERTIES LABELS "ui;e2e")
        """, True, None, id="every test labelled from the scheme"),
    pytest.param("""\
        add_test(NAME rules COMMAND ${QUICK})
        set_tests_properties(rules PROPERTIES LABELS unit)
        add_test(NAME forgotten COMMAND ${QUICK})
        """, False, "forgotten: no label", id="a test without a label"),
    pytest.param("""\
        add_test(NAME rules COMMAND ${QUICK})
        set_tests_properties(rules PROPERTIES LABELS "unit;quick")
        """, False, 'rules: the label "quick" is none of unit, ui, e2e', id="a label not in the scheme"),
    pytest.param("""\
        add_test(NAME rules COMMAND ${QUICK})
        set_tests_properties(rules PROPERTIES LABELS unit)
        """, False, "labelled unit, but the target unit_tests does not build",
        id="a unit test whose program make check does not build"),
]


@pytest.mark.parametrize("tests, passes, says", CASES)
def test_labels_check(tmp_path, tests, passes, says):
    build = configure(tmp_path, tests)
    quick = str(build / "quick")
    # The last case lists no program as built by unit_tests.
    programs = [] if says and "unit_tests does not build" in says else [quick]
    result = check(tmp_path, build, programs)
    output = result.stdout + result.stderr
    assert (result.returncode == 0) == passes, output
    if says:
        assert says in output, output


def test_a_project_without_tests_fails(tmp_path):
    build = configure(tmp_path, "")
    result = check(tmp_path, build, [])
    assert result.returncode != 0
    assert "lists no tests" in result.stdout + result.stderr
