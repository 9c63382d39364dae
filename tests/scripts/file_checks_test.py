"""tests/install/file_checks.py: the formats the install checks read, on
small files made here, each right and wrong in the ways that matter."""

import gzip
import os
import struct
import sys
import zlib

import pytest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "install"))
import file_checks  # noqa: E402


def png(width, height):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    rows = b"".join(b"\0" + b"\xff\xff\xff" * width for _ in range(height))
    return (file_checks.PNG_SIGNATURE + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def elf(text_bytes, targets, text_address=0x1000):
    """A 64-bit x86 program: .text at text_address holding text_bytes,
    .rela.dyn with an R_X86_64_RELATIVE entry for each target (and one
    R_X86_64_GLOB_DAT, which is not a table of code addresses)."""
    names = b"\0.text\0.rela.dyn\0.shstrtab\0"
    rela = b"".join(struct.pack("<QQq", 0x3000 + 8 * i, 8, t) for i, t in enumerate(targets))
    rela += struct.pack("<QQq", 0x3100, (1 << 32) | 6, text_address)
    text_at = 0x40
    rela_at = text_at + len(text_bytes)
    names_at = rela_at + len(rela)
    sections_at = names_at + len(names)
    header = (b"\x7fELF" + bytes([2, 1, 1, 0]) + b"\0" * 8
              + struct.pack("<HHIQQQIHHHHHH", 3, 0x3E, 1, text_address, 0, sections_at, 0, 64, 56, 0, 64, 4, 3))
    sections = [struct.pack("<IIQQQQIIQQ", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0),
                struct.pack("<IIQQQQIIQQ", 1, 1, 6, text_address, text_at, len(text_bytes), 0, 0, 16, 0),
                struct.pack("<IIQQQQIIQQ", 7, 4, 2, 0x2000, rela_at, len(rela), 0, 0, 8, 24),
                struct.pack("<IIQQQQIIQQ", 17, 3, 0, 0, names_at, len(names), 0, 0, 1, 0)]
    return header + text_bytes + rela + names + b"".join(sections)


ENDBR = file_checks.ENDBR64
NOP = b"\x90" * 4


def problem(check, *args):
    try:
        check(*args)
    except file_checks.Problem as e:
        return str(e)
    return None


@pytest.mark.parametrize("data, size, expected", [
    (png(48, 48), 48, None),
    (png(48, 48), None, None),
    (png(64, 48), 64, "icon.png is 64x48, not 64x64"),
    (png(128, 128), 64, "icon.png is 128x128, not 64x64"),
    (png(48, 48)[:20], 48, "icon.png is not a PNG file"),
    (b"GIF89a" + png(48, 48)[6:], 48, "icon.png is not a PNG file"),
    # A PNG whose first chunk is not IHDR.
    (png(48, 48)[:8] + png(48, 48)[33:], 48, "icon.png is not a PNG file")])
def test_png_and_its_size(data, size, expected):
    assert problem(file_checks.png, data, "icon.png", size) == expected


TEXT = b".TH MELTESHOK 6\n" * 50


@pytest.mark.parametrize("data, ok", [
    (gzip.compress(TEXT, compresslevel=9, mtime=0), True),
    (gzip.compress(TEXT, compresslevel=6, mtime=0), False),   # not the best compression
    (gzip.compress(TEXT, compresslevel=9, mtime=1700000000), False),   # a time stamp
    (b"\x1f\x8b\x08\x08" + b"\0" * 4 + b"\x02\x03name\0" + zlib.compress(TEXT)[2:], False),
    (b"BZh9" + TEXT, False)])
def test_what_gzip_9n_writes(data, ok):
    found = problem(file_checks.gzip_9n, data, "changelog.gz")
    assert (found is None) == ok, found


def test_gzip_9n_says_what_it_read():
    assert (problem(file_checks.gzip_9n, gzip.compress(TEXT, 6, mtime=0), "x.gz")
            == "x.gz: not what gzip -9n writes (header 1f8b08000000000000)")


def test_elf():
    assert problem(file_checks.elf, b"\x7fELF\x02\x01", "melteshok") is None
    assert problem(file_checks.elf, b"#!/bin/sh\n", "melteshok") == "melteshok is not an ELF file"


# .text at 0x1000: functions at 0x1000, 0x1010, 0x1020.
PROTECTED = ENDBR + NOP * 3 + ENDBR + NOP * 3 + ENDBR + NOP * 3
HALF = ENDBR + NOP * 3 + NOP * 4 + ENDBR + NOP * 3


@pytest.mark.parametrize("text, targets, expected", [
    (PROTECTED, [0x1000, 0x1010, 0x1020, 0x5000], None),   # 0x5000: data, not code
    (HALF, [0x1000, 0x1010, 0x1010], "2 of the 3 code addresses in the program's tables lack an "
                                     "endbr64: no control-flow protection (-fcf-protection)"),
    (PROTECTED, [0x1030, 0x0FFF],     # past the end of .text, before it
     "found no code addresses in the program's tables to check for control-flow protection"),
    # endbr64 four bytes off the target: not where the call lands.
    (NOP + ENDBR + NOP * 2, [0x1000], "1 of the 1 code addresses in the program's tables lack an "
                                      "endbr64: no control-flow protection (-fcf-protection)")])
def test_control_flow_protection(text, targets, expected):
    assert problem(file_checks.cf_protection, elf(text, targets), "melteshok") == expected


def test_control_flow_protection_counts_the_addresses():
    assert file_checks.cf_protection(elf(PROTECTED, [0x1000, 0x1020]), "melteshok") == 2


@pytest.mark.parametrize("argv, status, said", [
    (["png", "{path}", "48"], 1, "{path} is 48x64, not 48x48\n"),
    (["png", "{path}"], 0, ""),
    (["png", "{path}.gone"], 1, "cannot read {path}.gone: No such file or directory\n"),
    (["elf", "{path}"], 1, "{path} is not an ELF file\n"),
    (["cf-protection", "{path}"], 1, "{path} is not an ELF file\n")])
def test_command_line_says_what_is_wrong(tmp_path, capsys, argv, status, said):
    path = tmp_path / "icon.png"
    path.write_bytes(png(48, 64))
    assert file_checks.main([arg.format(path=path) for arg in argv]) == status
    assert capsys.readouterr().out == said.format(path=path)


def test_command_line_refuses_an_unknown_check(tmp_path, capsys):
    assert file_checks.main(["jpeg", str(tmp_path / "icon.png")]) == 2
