#!/usr/bin/env python3
"""Checks of installed files' formats for check_install.sh and
check_package.sh.  Each prints what is wrong and ends with 1, or prints
nothing and ends with 0.

    file_checks.py png FILE [SIZE]    a PNG file (of SIZE x SIZE pixels)
    file_checks.py gzip-9n FILE       as gzip -9n writes: deflate, no name,
                                      no time stamp, best compression
    file_checks.py elf FILE           an ELF file
    file_checks.py cf-protection FILE an x86-64 program whose every code
                                      address in its tables of addresses
                                      begins with endbr64
"""

import struct
import sys

PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"
# ID1 ID2 CM FLG MTIME(4) XFL: deflate, no flags, time 0, XFL 2 (-9)
GZIP_9N = bytes.fromhex("1f8b08000000000002")
ENDBR64 = bytes.fromhex("f30f1efa")
SHT_RELA = 4
R_X86_64_RELATIVE = 8


class Problem(Exception):
    pass


def png(data, name, size=None):
    # The signature, then the IHDR chunk: length 13, type, width, height.
    if data[:8] != PNG_SIGNATURE or data[8:16] != b"\0\0\0\x0dIHDR" or len(data) < 24:
        raise Problem(f"{name} is not a PNG file")
    width, height = struct.unpack_from(">II", data, 16)
    if size is not None and (width, height) != (size, size):
        raise Problem(f"{name} is {width}x{height}, not {size}x{size}")


def gzip_9n(data, name):
    if data[:9] != GZIP_9N:
        raise Problem(f"{name}: not what gzip -9n writes (header {data[:9].hex()})")


def elf(data, name):
    if data[:4] != b"\x7fELF":
        raise Problem(f"{name} is not an ELF file")


class Elf64:
    """The section headers of a 64-bit little-endian ELF file."""

    def __init__(self, data, name):
        elf(data, name)
        if data[4] != 2 or data[5] != 1:
            raise Problem(f"{name} is not a 64-bit little-endian ELF file")
        self.data = data
        shoff, = struct.unpack_from("<Q", data, 0x28)
        shentsize, shnum, shstrndx = struct.unpack_from("<HHH", data, 0x3A)
        self.sections = [struct.unpack_from("<IIQQQQIIQQ", data, shoff + i * shentsize) for i in range(shnum)]
        strings = self.sections[shstrndx][4] if shnum else 0
        self.names = [self.string(strings + s[0]) for s in self.sections]

    def string(self, offset):
        return self.data[offset:self.data.index(b"\0", offset)].decode("ascii", "replace")

    def section(self, name):
        for section_name, s in zip(self.names, self.sections):
            if section_name == name:
                return s
        return None

    def relative_targets(self):
        """The addresses the dynamic loader writes into the program's tables
        of addresses (R_X86_64_RELATIVE: the load address plus the addend)."""
        for s in self.sections:
            if s[1] != SHT_RELA:
                continue
            offset, size, entsize = s[4], s[5], s[9] or 24
            for at in range(offset, offset + size, entsize):
                _where, info, addend = struct.unpack_from("<QQq", self.data, at)
                if info & 0xFFFFFFFF == R_X86_64_RELATIVE:
                    yield addend


def cf_protection(data, name):
    """Control-flow protection (-fcf-protection): every place an indirect
    call or jump may land - the functions that the program's tables of
    addresses point to (virtual functions, its initialisers, Qt's meta
    calls) - begins with an end-branch marker."""
    program = Elf64(data, name)
    text = program.section(".text")
    if text is None:
        raise Problem(f"{name} has no .text section")
    start, offset, size = text[3], text[4], text[5]
    targets = [t for t in program.relative_targets() if start <= t < start + size]
    bare = sum(1 for t in targets if data[offset + t - start:offset + t - start + 4] != ENDBR64)
    if not targets:
        raise Problem("found no code addresses in the program's tables to check for control-flow protection")
    if bare:
        raise Problem(f"{bare} of the {len(targets)} code addresses in the program's tables lack an endbr64: "
                      "no control-flow protection (-fcf-protection)")
    return len(targets)


def main(argv):
    checks = {"png": png, "gzip-9n": gzip_9n, "elf": elf, "cf-protection": cf_protection}
    if len(argv) < 2 or argv[0] not in checks or len(argv) > (3 if argv[0] == "png" else 2):
        print(__doc__.split("\n\n")[1], file=sys.stderr)
        return 2
    check, name = checks[argv[0]], argv[1]
    try:
        with open(name, "rb") as f:
            data = f.read()
        if len(argv) == 3:
            check(data, name, int(argv[2]))
        else:
            check(data, name)
    except OSError as e:
        print(f"cannot read {name}: {e.strerror}")
        return 1
    except (Problem, struct.error, ValueError, IndexError) as e:
        print(e if isinstance(e, Problem) else f"{name}: unreadable ({e})")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
