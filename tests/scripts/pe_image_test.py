"""bench/pe_image.py: a symbol's address and the bytes there, in small
Windows programs made here as the linker lays them out."""

import os
import struct
import sys

import pytest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "bench"))
import pe_image  # noqa: E402

IMAGE_BASE = 0x140000000


def program(sections, symbols, pe32=False, with_symbols=True):
    """A PE image: sections (name, virtual address, virtual size, raw data)
    and symbols (name, section number, value, aux records of 18 bytes)."""
    strings = b""

    def name_field(name, section_header):
        nonlocal strings
        raw = name.encode()
        if len(raw) <= 8:
            return raw.ljust(8, b"\0")
        offset = 4 + len(strings)
        strings += raw + b"\0"
        if section_header:
            return f"/{offset}".encode().ljust(8, b"\0")
        return struct.pack("<II", 0, offset)

    optional_size = 224 if pe32 else 240
    headers = 0x80 + 24 + optional_size + 40 * len(sections)
    at = (headers + 0x1FF) // 0x200 * 0x200
    table, body = b"", b""
    for name, vaddr, vsize, data in sections:
        raw = data.ljust((len(data) + 0x1FF) // 0x200 * 0x200, b"\xcc")
        table += name_field(name, True) + struct.pack("<IIIIIIHHI", vsize, vaddr, len(raw), at + len(body),
                                                      0, 0, 0, 0, 0x60000020)
        body += raw
    symbol_table = at + len(body)
    records = b""
    count = 0
    for name, section, value, aux in symbols:
        records += name_field(name, False) + struct.pack("<IhHBB", value, section, 0x20, 2, len(aux))
        records += b"".join(aux)
        count += 1 + len(aux)
    string_table = struct.pack("<I", 4 + len(strings)) + strings

    dos = b"MZ" + b"\0" * 0x3A + struct.pack("<I", 0x80)
    dos = dos.ljust(0x80, b"\0")
    coff = b"PE\0\0" + struct.pack("<HHIIIHH", 0x8664, len(sections), 0,
                                   symbol_table if with_symbols else 0, count if with_symbols else 0,
                                   optional_size, 0x22)
    if pe32:
        optional = struct.pack("<HBBIIIIII", 0x10B, 2, 40, 0, 0, 0, 0x1000, 0x1000, 0) + \
            struct.pack("<I", IMAGE_BASE & 0xFFFFFFFF)
    else:
        optional = struct.pack("<HBBIIIII", 0x20B, 2, 40, 0, 0, 0, 0x1000, 0x1000) + \
            struct.pack("<Q", IMAGE_BASE)
    optional = optional.ljust(optional_size, b"\0")
    image = (dos + coff + optional + table).ljust(at, b"\0") + body
    if with_symbols:
        image += records + string_table
    return image


TEXT = bytes(range(256)) * 2   # 512 bytes: the byte at offset n is n % 256
DATA = b"\x11" * 0x40


def sample(**more):
    return program(
        [(".text", 0x1000, 0x1F0, TEXT), (".data", 0x2000, 0x40, DATA),
         (".debug_info", 0x3000, 0x10, b"\x22" * 0x10)],
        # A debugging symbol whose aux record (a file name), read as a
        # symbol, would be one named "main" in .data.
        [(".file", -2, 0, [b"main\0\0\0\0" + struct.pack("<IhHBB", 0, 2, 0, 0, 0)]),
         ("jpeg_start_decompress", 0, 0, []),          # undefined here: a reference
         ("main", 1, 0x10, []),
         ("jpeg_start_decompress", 1, 0x40, []),       # long name: from the string table
         ("counter", 2, 0x8, [])],
        **more)


@pytest.mark.parametrize("symbol, address", [
    ("main", IMAGE_BASE + 0x1010),
    ("jpeg_start_decompress", IMAGE_BASE + 0x1040),
    ("counter", IMAGE_BASE + 0x2008)])
def test_addresses_of_symbols(symbol, address):
    image = pe_image.Image(sample())
    assert [s.name for s in image.sections] == [".text", ".data", ".debug_info"]
    assert image.address(symbol) == address


def test_a_symbol_only_referred_to_has_no_address():
    with pytest.raises(pe_image.FormatError):
        pe_image.Image(sample()).address("jpeg_read_header")


def test_addresses_in_a_32_bit_program():
    assert pe_image.Image(sample(pe32=True)).address("main") == (IMAGE_BASE & 0xFFFFFFFF) + 0x1010


@pytest.mark.parametrize("address, expected", [
    (IMAGE_BASE + 0x1040, bytes(range(0x40, 0x48))),
    (IMAGE_BASE + 0x1000, bytes(range(8))),
    (IMAGE_BASE + 0x1100, bytes(range(8))),
    (IMAGE_BASE + 0x2008, DATA[:8])], ids=lambda value: hex(value) if isinstance(value, int) else None)
def test_bytes_where_the_file_holds_them(address, expected):
    assert pe_image.Image(sample()).bytes_at(address, 8) == expected


# Past the section's size in memory (the padding of its raw data), before
# the image, between sections: not the program's.
@pytest.mark.parametrize("address", [IMAGE_BASE + 0x11F0, IMAGE_BASE + 0xFFF, IMAGE_BASE + 0x1800], ids=hex)
def test_bytes_that_are_not_the_programs(address):
    with pytest.raises(pe_image.FormatError):
        pe_image.Image(sample()).bytes_at(address, 8)


def test_a_stripped_program_has_bytes_but_no_symbols():
    with pytest.raises(pe_image.FormatError):
        pe_image.Image(sample(with_symbols=False)).address("main")
    assert pe_image.Image(sample(with_symbols=False)).bytes_at(IMAGE_BASE + 0x1040, 2) == b"\x40\x41"


@pytest.mark.parametrize("data", [
    b"\x7fELF" + b"\0" * 100,
    b"MZ" + b"\0" * 0x3A + struct.pack("<I", 0x40) + b"NE\0\0" * 8], ids=["ELF", "NE"])
def test_foreign_files(data):
    with pytest.raises(pe_image.FormatError):
        pe_image.Image(data)


def test_command_line_as_the_bench_calls_it(tmp_path, capsys):
    path = tmp_path / "melteshok.exe"
    path.write_bytes(sample())
    assert pe_image.main(["address", str(path), "jpeg_start_decompress"]) == 0
    assert pe_image.main(["bytes", str(path), "0x0000000140001040"]) == 0
    assert capsys.readouterr().out.split() == ["0x0000000140001040", "0x4746454443424140"]
