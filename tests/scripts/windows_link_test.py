"""What the Windows build's configuration (cmake/windows_link.cmake) does
with a Qt whose inside is not the one its tricks were verified with: Qt's
common style pictures left out only where their object is found, else a
configure error that names what was looked for; and a Qt version the
tricks were not verified with refused, naming them.  Each case configures a
small project made in the test, with stand-ins for Qt's imported targets:
no compiler, no Qt."""
import pathlib
import subprocess

import pytest

TOP = pathlib.Path(__file__).resolve().parents[2]
STYLE_OBJECT = "/qt/lib/objects-Release/Widgets_resources_1/.rcc/qrc_qstyle.cpp.obj"
OTHER_OBJECT = "/qt/lib/objects-Release/Widgets_resources_1/.rcc/qrc_qstyle_pictures.cpp.obj"
INSIDE_NAMES = ("Qt6::Widgets_resources_N", "qrc_qstyle.cpp.obj", "qInitResources_qstyle")


def configure(tmp_path, link, version, objects):
    """Configures a project that stands in for Qt (Qt6::Core of the kind
    LINK, Qt6_VERSION, one Widgets resources object library with OBJECTS)
    and then does what the game's top-level CMakeLists.txt does after
    find_package(Qt6).  (The exit code, the output, the objects left.)"""
    (tmp_path / "CMakeLists.txt").write_text(f"""\
cmake_minimum_required(VERSION 3.20)
project(stand_in NONE)
set(MELTESHOK_WINDOWS_LINK {link} CACHE STRING "")
include({TOP}/cmake/windows_link.cmake)
add_library(Qt6::Core {"STATIC" if link == "static" else "SHARED"} IMPORTED)
add_library(Qt6::Widgets_resources_1 OBJECT IMPORTED)
set_target_properties(Qt6::Widgets_resources_1 PROPERTIES IMPORTED_OBJECTS_RELEASE "{objects}")
set(Qt6_VERSION {version})
melteshok_check_windows_qt()
melteshok_drop_qt_style_pictures()
get_target_property(left Qt6::Widgets_resources_1 IMPORTED_OBJECTS_RELEASE)
message(STATUS "left=[${{left}}]")
""")
    result = subprocess.run(["cmake", "-S", str(tmp_path), "-B", str(tmp_path / "build")],
                            capture_output=True, text=True, timeout=120)
    output = result.stdout + result.stderr
    left = output.split("left=[", 1)[1].split("]", 1)[0] if "left=[" in output else None
    # CMake folds its messages' lines: the words, whatever the line breaks.
    return result.returncode, " ".join(output.split()), left


def test_a_verified_qt_has_its_style_pictures_left_out(tmp_path):
    code, output, left = configure(tmp_path, "static", "6.4.2", STYLE_OBJECT)
    assert code == 0, output
    assert left == "", f"the style pictures' object is still linked: {left}"


def test_a_qt_whose_style_pictures_object_is_named_otherwise_is_a_configure_error(tmp_path):
    code, output, left = configure(tmp_path, "static", "6.4.2", OTHER_OBJECT)
    assert code != 0, f"configured, keeping the style pictures in every program ({left}):\n{output}"
    for name in INSIDE_NAMES:
        assert name in output, f"the configure error does not name {name}:\n{output}"


UNVERIFIED = {
    "static, a Qt the tricks were not verified with": ("static", "6.9.0", INSIDE_NAMES + ("_q_showWithoutActivating",
                                                                                          "Direct3DCreate9")),
    "static, Qt 6.8.2 (the task-bar entry verified, the rest not)": ("static", "6.8.2", INSIDE_NAMES),
    "shared, a Qt the task-bar entry was not verified with": ("shared", "6.9.0", ("_q_showWithoutActivating",)),
}


@pytest.mark.parametrize("case", UNVERIFIED)
def test_a_qt_version_not_verified_is_a_configure_error_naming_what_leans_on_it(tmp_path, case):
    link, version, names = UNVERIFIED[case]
    code, output, _ = configure(tmp_path, link, version, STYLE_OBJECT)
    assert code != 0, f"Qt {version} ({link}) was taken:\n{output}"
    assert f"Qt {version} is not a version" in output, output
    for name in names:
        assert name in output, f"the configure error does not name {name}:\n{output}"


def test_the_shared_build_with_a_verified_qt_configures(tmp_path):
    code, output, left = configure(tmp_path, "shared", "6.8.2", STYLE_OBJECT)
    assert code == 0, output
    assert left == STYLE_OBJECT, "the shared build's Qt was changed"
