#!/usr/bin/env python3
"""Zips the page's folder, the same bytes wherever and whenever it runs.

    make_zip.py ZIP FOLDER BUILD_DIR NAME...

Each NAME (a file, or a folder taken with everything under it) of
BUILD_DIR goes into ZIP under FOLDER/, in name order, every file with the
mode 0644 and the time SOURCE_DATE_EPOCH (UTC) when it is set, or else the
file's own.  Nothing of the builder is written: no owner, no umask, no
extra fields, no folder entries.
"""

import os
import sys
import time
import zipfile

MODE = 0o100644
EARLIEST = 315532800  # 1980-01-01, the first time a zip entry can hold


def files_of(build_dir, name):
    path = os.path.join(build_dir, name)
    if os.path.isdir(path):
        for folder, _, files in os.walk(path):
            for file in files:
                full = os.path.join(folder, file)
                yield os.path.relpath(full, build_dir).replace(os.sep, "/"), full
    elif os.path.isfile(path):
        yield name, path
    else:
        raise FileNotFoundError(f"{path}: no such file or folder in the page's build")


def entry_time(path):
    epoch = os.environ.get("SOURCE_DATE_EPOCH")
    if epoch is not None:
        if not epoch.isdigit():
            raise ValueError(f"SOURCE_DATE_EPOCH must be whole seconds since 1970, not {epoch!r}")
        seconds = int(epoch)
    else:
        seconds = int(os.stat(path).st_mtime)
    return time.gmtime(max(seconds, EARLIEST))[:6]


def make_zip(zip_path, folder, build_dir, names):
    entries = sorted(entry for name in names for entry in files_of(build_dir, name))
    partial = zip_path + ".partial"
    try:
        with zipfile.ZipFile(partial, "w") as archive:
            for name, path in entries:
                info = zipfile.ZipInfo(f"{folder}/{name}", entry_time(path))
                info.create_system = 3  # Unix, whichever system writes it
                info.external_attr = MODE << 16
                info.compress_type = zipfile.ZIP_DEFLATED
                with open(path, "rb") as stream:
                    archive.writestr(info, stream.read(), compresslevel=9)
        os.replace(partial, zip_path)
    finally:
        if os.path.exists(partial):
            os.remove(partial)
    os.chmod(zip_path, 0o644)


def main(argv):
    if len(argv) < 5:
        print(__doc__.strip().split("\n\n")[1].strip(), file=sys.stderr)
        return 2
    zip_path, folder, build_dir, names = argv[1], argv[2], argv[3], argv[4:]
    try:
        make_zip(zip_path, folder, build_dir, names)
    except (OSError, ValueError) as error:
        print(f"make_zip.py: {error}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
