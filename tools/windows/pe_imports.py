#!/usr/bin/env python3
"""The DLLs a Windows program imports, and whether Wine will find them.

    pe_imports.py list FILE     the DLLs FILE's import table names, one a line
    pe_imports.py check FILE    the DLLs that FILE, or a DLL it loads from
                                outside Wine, needs and Wine will not find:
                                one line each, "NAME, needed by WHO, is in
                                none of: PLACES"; exit code 1 when there is
                                one, else 0

check looks where Wine's loader looks for a program started under it: the
program's own folder, the folders of WINEPATH (Windows paths, ";" between
them), the prefix's system folder (WINEPREFIX), and Wine's own DLLs
(WINEDLLPATH, and the places Wine is installed to).  The API sets
(api-ms-win-*, ext-ms-*) are Wine's own.  tools/windows/wine.sh runs it
before it starts a program: a program that cannot start then fails naming
what is missing, instead of ending at once with nothing said.

Exit code 2 when FILE cannot be read as a Windows program.
"""

import glob
import os
import struct
import sys


class FormatError(Exception):
    pass


def imported_dlls(path):
    """The names in PATH's import table, in order."""
    with open(path, "rb") as file:
        data = file.read()
    if data[:2] != b"MZ" or len(data) < 0x40:
        raise FormatError(f"{path}: not a Windows program (no MZ header)")
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if data[pe:pe + 4] != b"PE\0\0":
        raise FormatError(f"{path}: not a PE image (no PE signature)")
    sections, optional_size = struct.unpack_from("<H12xH", data, pe + 6)
    optional = pe + 24
    magic = struct.unpack_from("<H", data, optional)[0]
    directories = {0x20B: optional + 112, 0x10B: optional + 96}.get(magic)
    if directories is None:
        raise FormatError(f"{path}: unknown optional header 0x{magic:x}")
    count = struct.unpack_from("<I", data, directories - 4)[0]
    if count < 2:
        return []
    table_rva = struct.unpack_from("<I", data, directories + 8)[0]
    if table_rva == 0:
        return []
    table = optional + optional_size
    layout = [struct.unpack_from("<8xIIII", data, table + 40 * i) for i in range(sections)]

    def offset(rva):
        for virtual_size, virtual_address, raw_size, raw_offset in layout:
            if virtual_address <= rva < virtual_address + max(virtual_size, raw_size):
                return rva - virtual_address + raw_offset
        raise FormatError(f"{path}: the address 0x{rva:x} is in no section")

    names = []
    at = offset(table_rva)
    while True:
        lookup, _time, _chain, name_rva, thunks = struct.unpack_from("<IIIII", data, at)
        if not (lookup or name_rva or thunks):
            return names
        start = offset(name_rva)
        names.append(data[start:data.index(b"\0", start)].decode("ascii", "replace"))
        at += 20


def unix_folder(windows, prefix):
    """A Windows folder of WINEPATH as a Linux path: Z: is the root, C: the
    prefix's drive_c."""
    windows = windows.replace("\\", "/")
    drive, colon, rest = windows.partition(":")
    if not colon or len(drive) != 1:
        return windows
    if drive.lower() == "z":
        return rest or "/"
    return os.path.join(prefix, "dosdevices", drive.lower() + ":") + rest if prefix else None


def wine_dll_folders():
    """Where Wine's own 64-bit DLLs are."""
    found = [folder for folder in os.environ.get("WINEDLLPATH", "").split(":") if folder]
    for pattern in ("/usr/lib/*/wine/x86_64-windows", "/usr/lib/wine/x86_64-windows",
                    "/usr/lib64/wine/x86_64-windows", "/usr/local/lib/wine/x86_64-windows",
                    "/opt/wine*/lib/wine/x86_64-windows", "/opt/wine*/lib64/wine/x86_64-windows"):
        found.extend(sorted(glob.glob(pattern)))
    return [folder for folder in found if os.path.isdir(folder)]


def find(name, folders):
    """NAME's file in the first of FOLDERS that has it, whatever its case."""
    low = name.lower()
    for folder in folders:
        try:
            entries = os.listdir(folder)
        except OSError:
            continue
        for entry in entries:
            if entry.lower() == low:
                return os.path.join(folder, entry)
    return None


def missing(program):
    """(DLL, who needs it, where it was looked for) for each DLL that Wine
    will not find for PROGRAM or for a DLL it loads from outside Wine."""
    prefix = os.environ.get("WINEPREFIX") or os.path.expanduser("~/.wine")
    searched = [os.path.dirname(os.path.abspath(program))]
    for windows in os.environ.get("WINEPATH", "").split(";"):
        folder = unix_folder(windows, prefix) if windows else None
        if folder:
            searched.append(folder)
    wine_own = [os.path.join(prefix, "drive_c/windows/system32")] + wine_dll_folders()
    places = searched + wine_own
    absent, seen, queue = [], set(), [program]
    while queue:
        current = queue.pop(0)
        for name in imported_dlls(current):
            if name.lower().startswith(("api-ms-", "ext-ms-")):
                continue
            file = find(name, searched)
            if file is None:
                if find(name, wine_own) is None:
                    absent.append((name, os.path.basename(current), places))
                continue
            if os.path.realpath(file) not in seen:
                seen.add(os.path.realpath(file))
                queue.append(file)
    return absent


def main(argv):
    if len(argv) != 3 or argv[1] not in ("list", "check"):
        sys.stderr.write(__doc__)
        return 2
    try:
        if argv[1] == "list":
            for name in imported_dlls(argv[2]):
                print(name)
            return 0
        absent = missing(argv[2])
    except (OSError, FormatError, struct.error) as error:
        sys.stderr.write(f"pe_imports.py: {error}\n")
        return 2
    for name, needed_by, places in absent:
        print(f"{name}, needed by {needed_by}, is in none of: {', '.join(places)}")
    return 1 if absent else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
