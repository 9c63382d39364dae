"""tools/windows/pe_imports.py, which tools/windows/wine.sh runs before
every Windows program of the tests: the DLLs a program imports, and which
of them (or of what those DLLs import) Wine will not find, on small
Windows programs and DLLs made here with an import table and nothing else."""
import os
import pathlib
import struct
import subprocess
import sys

import pytest

TOOL = pathlib.Path(__file__).resolve().parents[2] / "tools/windows/pe_imports.py"
SECTION_RVA = 0x1000


def image(imports):
    """A 64-bit PE image whose import table names IMPORTS, in one section."""
    # The section: the import descriptors (one each and a zero one), then
    # the names.
    descriptors = b""
    names = b""
    names_at = SECTION_RVA + 20 * (len(imports) + 1)
    for name in imports:
        descriptors += struct.pack("<IIIII", 0, 0, 0, names_at + len(names), 0)
        names += name.encode() + b"\0"
    data = descriptors + b"\0" * 20 + names
    raw = data.ljust((len(data) + 0x1FF) // 0x200 * 0x200, b"\0")
    optional_size = 240
    headers = 0x80 + 24 + optional_size + 40
    raw_at = (headers + 0x1FF) // 0x200 * 0x200
    dos = (b"MZ" + b"\0" * 0x3A + struct.pack("<I", 0x80)).ljust(0x80, b"\0")
    coff = b"PE\0\0" + struct.pack("<HHIIIHH", 0x8664, 1, 0, 0, 0, optional_size, 0x22)
    optional = struct.pack("<HBBIIIII", 0x20B, 2, 40, 0, 0, 0, 0x1000, 0x1000)
    optional += struct.pack("<QIIHHHHHHIIIIHHQQQQII", 0x140000000, 0x1000, 0x200, 6, 0, 0, 0, 6, 0, 0,
                            SECTION_RVA + 0x1000, raw_at, 0, 2, 0, 0x100000, 0x1000, 0x100000, 0x1000, 0, 16)
    directories = [(0, 0)] * 16
    directories[1] = (SECTION_RVA, len(descriptors) + 20)
    optional += b"".join(struct.pack("<II", *entry) for entry in directories)
    assert len(optional) == optional_size
    section = b".idata\0\0" + struct.pack("<IIIIIIHHI", len(data), SECTION_RVA, len(raw), raw_at, 0, 0, 0, 0,
                                          0xC0000040)
    return (dos + coff + optional + section).ljust(raw_at, b"\0") + raw


def run(*arguments, env=None):
    return subprocess.run([sys.executable, str(TOOL), *arguments], capture_output=True, text=True,
                          env=env, timeout=60)


def test_list_names_the_import_table_in_order(tmp_path):
    program = tmp_path / "game.exe"
    program.write_bytes(image(["KERNEL32.dll", "msvcrt.dll", "Qt6Core.dll"]))
    result = run("list", str(program))
    assert result.returncode == 0, result.stderr
    assert result.stdout.splitlines() == ["KERNEL32.dll", "msvcrt.dll", "Qt6Core.dll"]


def test_check_names_each_dll_wine_will_not_find_and_what_needs_it(tmp_path):
    """The program's folder, WINEPATH (a Windows path) and Wine's own DLLs
    are looked in, whatever the case of a name; a DLL found outside Wine
    is looked into in turn; the API sets are Wine's own."""
    wine_own, folder, elsewhere = tmp_path / "wine", tmp_path / "game", tmp_path / "elsewhere"
    for made in (wine_own, folder, elsewhere):
        made.mkdir()
    (wine_own / "kernel32.dll").write_bytes(image([]))
    (folder / "helper.dll").write_bytes(image(["kernel32.dll"]))
    (elsewhere / "Runtime.DLL").write_bytes(image(["KERNEL32.dll", "libgcc_s_seh-1.dll"]))
    program = folder / "game.exe"
    program.write_bytes(image(["KERNEL32.dll", "api-ms-win-crt-runtime-l1-1-0.dll", "HELPER.dll",
                               "runtime.dll", "Qt6Core.dll"]))
    env = dict(os.environ, WINEDLLPATH=str(wine_own), WINEPATH="Z:" + str(elsewhere).replace("/", "\\"),
               WINEPREFIX=str(tmp_path / "prefix"))
    result = run("check", str(program), env=env)
    assert result.returncode == 1, result.stdout + result.stderr
    said = result.stdout.splitlines()
    assert [line.split(",")[0] + ", " + line.split(",")[1].strip() for line in said] == [
        "Qt6Core.dll, needed by game.exe", "libgcc_s_seh-1.dll, needed by Runtime.DLL"], said
    assert all(str(folder) in line and str(elsewhere) in line and str(wine_own) in line for line in said), said

    (folder / "qt6core.dll").write_bytes(image([]))
    (elsewhere / "libgcc_s_seh-1.dll").write_bytes(image([]))
    result = run("check", str(program), env=env)
    assert (result.returncode, result.stdout) == (0, ""), result.stdout + result.stderr


@pytest.mark.parametrize("content", [b"", b"MZ" + b"\0" * 100, b"#!/bin/sh\n"])
def test_a_file_that_is_not_a_windows_program_is_exit_code_2(tmp_path, content):
    program = tmp_path / "not.exe"
    program.write_bytes(content)
    result = run("check", str(program))
    assert result.returncode == 2 and "pe_imports.py" in result.stderr, (result.returncode, result.stderr)
