#!/usr/bin/env python3
"""Writes the horse picture and icon from assets/ into the game window's
stored layout (ui/unit1.dfm), replacing the Picture.Data and Icon.Data
blocks.  Run it after assets/make_assets.py has redrawn the pictures:

    python3 tools/update_layout_pictures.py
"""
import pathlib
import re
import struct

ROOT = pathlib.Path(__file__).resolve().parent.parent


def hex_block(data: bytes, indent: str) -> str:
    digits = data.hex().upper()
    rows = [digits[i:i + 64] for i in range(0, len(digits), 64)]
    return "{\n" + "\n".join(indent + "  " + r for r in rows) + "}"


def stored_picture(class_name: str, data: bytes) -> bytes:
    name = class_name.encode("ascii")
    return bytes([len(name)]) + name + struct.pack("<I", len(data)) + data


def replace(text: str, prop: str, data: bytes) -> str:
    pattern = re.compile(r"^( *)" + re.escape(prop) + r" = \{[0-9A-Fa-f\s]*\}", re.M)
    match = pattern.search(text)
    if not match:
        raise SystemExit(f"{prop} not found in the layout")
    indent = match.group(1)
    return text[:match.start()] + f"{indent}{prop} = " + hex_block(data, indent) + text[match.end():]


def main() -> None:
    layout = ROOT / "ui" / "unit1.dfm"
    text = layout.read_text(encoding="utf-8")
    jpeg = (ROOT / "assets" / "horse.jpg").read_bytes()
    ico = (ROOT / "assets" / "horse.ico").read_bytes()
    text = replace(text, "Icon.Data", ico)
    text = replace(text, "Picture.Data", stored_picture("TJPEGImage", jpeg))
    layout.write_text(text, encoding="utf-8")


if __name__ == "__main__":
    main()
