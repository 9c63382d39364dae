"""bench/wasm_module.py: where a function's first instruction stands, in
small modules made here byte by byte, and the symbol map's look-up."""

import os
import sys

import pytest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "bench"))
import wasm_module  # noqa: E402


def uleb(value):
    out = bytearray()
    while True:
        byte = value & 0x7F
        value >>= 7
        out.append(byte | (0x80 if value else 0))
        if not value:
            return bytes(out)


def name(text):
    return uleb(len(text)) + text.encode()


def section(ident, body):
    return bytes([ident]) + uleb(len(body)) + body


FUNCTION_IMPORT = name("env") + name("f") + b"\x00" + uleb(0)
# A memory with a maximum, a table (funcref) without one, a mutable i32
# global and a tag: none of them a function.
OTHER_IMPORTS = [name("env") + name("m") + b"\x02\x01" + uleb(1) + uleb(300),
                 name("env") + name("t") + b"\x01\x70\x00" + uleb(0),
                 name("env") + name("g") + b"\x03\x7f\x01",
                 name("env") + name("e") + b"\x04\x00" + uleb(0)]


def module(imports, bodies, custom=b""):
    """A module: one type, `imports`, and functions of that type whose
    bodies are (local groups, code) - each group (count, type)."""
    out = b"\0asm\x01\0\0\0" + section(1, uleb(1) + b"\x60\x00\x00")
    if imports:
        out += section(2, uleb(len(imports)) + b"".join(imports))
    out += section(3, uleb(len(bodies)) + b"\x00" * len(bodies))
    if custom:
        out += section(0, name("note") + custom)
    code, starts = b"", []
    for groups, instructions in bodies:
        locals_ = uleb(len(groups)) + b"".join(uleb(n) + bytes([t]) for n, t in groups)
        body = locals_ + instructions
        starts.append(len(code) + len(uleb(len(body))) + len(locals_))
        code += uleb(len(body)) + body
    count = uleb(len(bodies))
    before_code = len(out) + 1 + len(uleb(len(count) + len(code))) + len(count)
    out += section(10, count + code)
    return out, [before_code + s for s in starts]


BODIES = [([], b"\x01\x0b"),                              # no locals: nop, end
          ([(1, 0x7F), (200, 0x7E)], b"\x01\x01\x0b"),    # i32, 200 x i64
          ([(3, 0x7D)], b"\x41" + uleb(1000) + b"\x1a\x0b")]


@pytest.mark.parametrize("imports", [[], [FUNCTION_IMPORT], [FUNCTION_IMPORT] + OTHER_IMPORTS,
                                     OTHER_IMPORTS + [FUNCTION_IMPORT, FUNCTION_IMPORT]])
def test_first_instruction_of_each_function(imports):
    # A custom section before the code, long enough for a two-byte size.
    data, starts = module(imports, BODIES, custom=b"x" * 200)
    imported = sum(1 for i in imports if i is FUNCTION_IMPORT)
    for k, start in enumerate(starts):
        assert wasm_module.function_offset(data, imported + k) == start
        # The first instruction is the body's own, not a local declaration.
        assert data[start:start + 1] == BODIES[k][1][:1]


@pytest.mark.parametrize("data, index", [
    (module([FUNCTION_IMPORT], BODIES)[0], 0),      # an imported function has no body
    (module([], BODIES)[0], 3),                     # past the last
    (b"\x7fELF\x02\x01\x01\x00", 0),                # not a module at all
])
def test_no_such_function(data, index):
    with pytest.raises(wasm_module.FormatError):
        wasm_module.function_offset(data, index)


def test_symbol_map_names_the_function(tmp_path):
    data, starts = module([FUNCTION_IMPORT], BODIES)
    (tmp_path / "prog.wasm").write_bytes(data)
    (tmp_path / "prog.js.symbols").write_text("0:f\n1:main\n2:jpeg_start_decompress_x\n"
                                              "3:jpeg_start_decompress\n", encoding="utf-8")
    program = str(tmp_path / "prog")
    assert wasm_module.decoder_offset(program) == starts[2]
    assert wasm_module.decoder_offset(program, "main") == starts[0]
    with pytest.raises(wasm_module.FormatError, match="jpeg_read_header"):
        wasm_module.decoder_offset(program, "jpeg_read_header")
