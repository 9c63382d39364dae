#!/usr/bin/env python3
"""Reads a WebAssembly module: where a function's first instruction
stands, the place a DevTools breakpoint in it is set at.

bench/web_bench.py counts the picture's decodes with a breakpoint on
libjpeg's jpeg_start_decompress, found by the symbol map that the link
writes beside the program (PROGRAM.js.symbols): the module itself carries
no names.
"""


class FormatError(Exception):
    pass


def leb(data, pos):
    """An unsigned LEB128 number at `pos`: (value, the position after it)."""
    value = shift = 0
    while True:
        byte = data[pos]
        pos += 1
        value |= (byte & 0x7F) << shift
        shift += 7
        if not byte & 0x80:
            return value, pos


def function_offset(data, index):
    """Where in a WebAssembly module the first instruction of function
    `index` (imported functions counted first) stands: the place a
    DevTools breakpoint in it is set at."""
    if data[:4] != b"\0asm":
        raise FormatError("not a WebAssembly module")
    pos, imported = 8, 0
    while pos < len(data):
        section, pos = data[pos], pos + 1
        size, pos = leb(data, pos)
        end = pos + size
        if section == 2:  # imports
            count, p = leb(data, pos)
            for _ in range(count):
                for _name in range(2):
                    n, p = leb(data, p)
                    p += n
                kind, p = data[p], p + 1
                if kind == 0:    # a function: its type
                    _, p = leb(data, p)
                    imported += 1
                elif kind in (1, 2):  # a table (its element type first), a memory: limits
                    p += kind == 1
                    flags, p = data[p], p + 1
                    _, p = leb(data, p)
                    if flags & 1:
                        _, p = leb(data, p)
                elif kind == 3:  # a global: type, mutability
                    p += 2
                elif kind == 4:  # a tag: attribute, type
                    _, p = leb(data, p + 1)
        elif section == 10:  # code
            count, p = leb(data, pos)
            for i in range(count):
                body, p = leb(data, p)
                if i == index - imported:
                    groups, q = leb(data, p)
                    for _ in range(groups):
                        _, q = leb(data, q)
                        q += 1
                    return q
                p += body
        pos = end
    raise FormatError("no function %d in the module" % index)


def decoder_offset(program, name="jpeg_start_decompress"):
    """The breakpoint's place in PROGRAM.wasm: libjpeg's
    jpeg_start_decompress, found by the symbol map the link wrote beside
    it (PROGRAM.js.symbols, "index:name")."""
    with open(program + ".js.symbols", encoding="utf-8") as f:
        for line in f:
            index, _, symbol = line.strip().partition(":")
            if symbol == name:
                with open(program + ".wasm", "rb") as wasm:
                    return function_offset(wasm.read(), int(index))
    raise FormatError("%s is not in %s.js.symbols" % (name, program))
