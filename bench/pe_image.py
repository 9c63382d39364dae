#!/usr/bin/env python3
"""Reads a Windows program (a PE image): where a symbol of its COFF symbol
table lies, and the bytes the file holds there.

    pe_image.py address EXE SYMBOL   the symbol's address, 0x + 16 hex digits
    pe_image.py bytes EXE ADDRESS    the 8 bytes at that address as one
                                     little-endian number, 0x + 16 hex digits

bench/run_windows.sh puts the debugger's breakpoint on libjpeg's
jpeg_start_decompress at the address the unstripped build's symbols give,
once the bytes there in memory are the zip's file's.
"""

import struct
import sys


class FormatError(Exception):
    pass


class Section:
    def __init__(self, name, virtual_size, virtual_address, raw_size, raw_offset):
        self.name = name
        self.virtual_address = virtual_address
        self.raw_offset = raw_offset
        # What of the section the file holds: its raw data, cut to its
        # size in memory where that is smaller (the raw data is padded to
        # the file's alignment).
        self.size = min(raw_size, virtual_size) if virtual_size else raw_size


class Image:
    def __init__(self, data):
        self.data = data
        if data[:2] != b"MZ" or len(data) < 0x40:
            raise FormatError("not a Windows program (no MZ header)")
        pe = struct.unpack_from("<I", data, 0x3C)[0]
        if data[pe:pe + 4] != b"PE\0\0":
            raise FormatError("not a PE image (no PE signature)")
        (_machine, sections, _time, self.symbol_table, self.symbols,
         optional_size, _flags) = struct.unpack_from("<HHIIIHH", data, pe + 4)
        optional = pe + 24
        magic = struct.unpack_from("<H", data, optional)[0]
        if magic == 0x20B:     # PE32+
            self.image_base = struct.unpack_from("<Q", data, optional + 24)[0]
        elif magic == 0x10B:   # PE32
            self.image_base = struct.unpack_from("<I", data, optional + 28)[0]
        else:
            raise FormatError(f"unknown optional header 0x{magic:x}")
        self.strings = self.symbol_table + 18 * self.symbols
        self.sections = []
        table = optional + optional_size
        for i in range(sections):
            name, vsize, vaddr, rsize, roffset = struct.unpack_from("<8sIIII", data, table + 40 * i)
            self.sections.append(Section(self.name(name), vsize, vaddr, rsize, roffset))

    def string(self, offset):
        start = self.strings + offset
        end = self.data.index(b"\0", start)
        return self.data[start:end].decode("utf-8", "replace")

    def name(self, field):
        """A name of 8 bytes, or a reference into the string table: "/n"
        in a section header, four zero bytes and an offset in a symbol."""
        if field[:1] == b"/" and field[1:].rstrip(b"\0").isdigit():
            return self.string(int(field[1:].rstrip(b"\0")))
        if field[:4] == b"\0\0\0\0" and self.symbol_table:
            return self.string(struct.unpack_from("<I", field, 4)[0])
        return field.rstrip(b"\0").decode("utf-8", "replace")

    def address(self, symbol):
        """The address in memory of a symbol defined in one of the sections."""
        if not self.symbol_table:
            raise FormatError("no symbol table (a stripped program)")
        i = 0
        while i < self.symbols:
            offset = self.symbol_table + 18 * i
            name, value, section, _type, _class, aux = struct.unpack_from("<8sIhHBB", self.data, offset)
            if section > 0 and self.name(name) == symbol:
                return self.image_base + self.sections[section - 1].virtual_address + value
            i += 1 + aux
        raise FormatError(f"no symbol {symbol}")

    def bytes_at(self, address, count):
        """The bytes the file holds at an address of the program in memory."""
        for s in self.sections:
            start = self.image_base + s.virtual_address
            if start <= address < start + s.size:
                offset = s.raw_offset + address - start
                return self.data[offset:offset + count]
        raise FormatError(f"0x{address:x} lies in no section of the file")


def main(argv):
    if len(argv) != 3 or argv[0] not in ("address", "bytes"):
        print(__doc__.strip().split("\n\n")[1], file=sys.stderr)
        return 2
    command, path, what = argv
    try:
        with open(path, "rb") as f:
            image = Image(f.read())
        if command == "address":
            print(f"0x{image.address(what):016x}")
        else:
            data = image.bytes_at(int(what, 0), 8)
            if len(data) < 8:
                raise FormatError(f"the file ends before 8 bytes at {what}")
            print(f"0x{int.from_bytes(data, 'little'):016x}")
    except (OSError, FormatError, struct.error, ValueError) as e:
        print(f"pe_image.py: {path}: {e}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
