#!/usr/bin/env python3
"""Reads back the command lines that signing ran: the records that
signing_test.sh's stand-ins for osslsigncode and openssl write (each
invocation's arguments, NUL-separated, in NAME.argv, and its environment in
NAME.environ) before they start the real program.  Every command line is
printed as `ps` would show it; no argument and no environment variable may
hold a password, and osslsigncode must have signed at least --signed files.

    signing_commands.py RECORDS --password-file FILE... --signed N [--folder F]

The test's own osslsigncode verify and remove-signature are checked too but
not printed; F is left out of the paths printed.
"""

import argparse
import os
import shlex
import sys


def read_records(folder):
    records = []
    for name in sorted(os.listdir(folder)):
        if not name.endswith(".argv"):
            continue
        with open(os.path.join(folder, name), "rb") as stream:
            argv = stream.read().split(b"\0")[:-1]
        environ_path = os.path.join(folder, name[:-len(".argv")] + ".environ")
        environ = []
        if os.path.exists(environ_path):
            with open(environ_path, "rb") as stream:
                environ = [entry for entry in stream.read().split(b"\0") if entry]
        records.append((name, argv, environ))
    return records


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("records")
    parser.add_argument("--password-file", action="append", required=True)
    parser.add_argument("--signed", type=int, required=True,
                        help="how many files osslsigncode must at least have signed")
    parser.add_argument("--folder", help="a folder left out of the paths printed")
    args = parser.parse_args()
    passwords = []
    for path in args.password_file:
        with open(path, "rb") as stream:
            password = stream.read().rstrip(b"\r\n")
        if len(password) < 8:
            print(f"FAILED: the password in {path} is too short to be told from other text")
            return 1
        passwords.append(password)
    records = read_records(args.records)
    problems, signs = [], 0
    for name, argv, environ in records:
        program = os.path.basename(argv[0].decode(errors="replace")) if argv else "?"
        # As ps would show it, but with the throwaway passwords masked.
        shown = shlex.join(arg.decode(errors="replace") for arg in argv)
        for password in passwords:
            shown = shown.replace(password.decode(errors="replace"), "<a password>")
        if args.folder:
            shown = shown.replace(args.folder.rstrip("/") + "/", "")
        if not (program == "osslsigncode" and len(argv) > 1 and argv[1] in (b"verify", b"remove-signature")):
            print(f"   {shown}")
        if program == "osslsigncode" and len(argv) > 1 and argv[1] == b"sign":
            signs += 1
        for password in passwords:
            if any(password in arg for arg in argv):
                problems.append(f"a password on the command line of {program}: {shown}")
            if any(password in entry for entry in environ):
                problems.append(f"a password in the environment of {program}")
        # The forms in which openssl and osslsigncode take a password itself
        # rather than a file.
        for index, arg in enumerate(argv[1:], 1):
            if arg in (b"-pass", b"-passin", b"-passout") and index + 1 < len(argv) \
                    and argv[index + 1].startswith((b"pass:", b"env:")):
                problems.append(f"{program} given a password as {argv[index + 1][:5].decode()}: {shown}")
            if arg == b"-pass" and program == "osslsigncode":
                problems.append(f"osslsigncode given a password on its command line (-pass): {shown}")
    if not records:
        problems.append("no command was recorded: signing did not go through the stand-ins")
    if signs < args.signed:
        problems.append(f"osslsigncode signed {signs} times, fewer than the {args.signed} files signed")
    for problem in problems:
        print(f"   FAILED: {problem}")
    print(f"   {len(records)} commands read back, {signs} of them osslsigncode sign"
          + ("" if problems else "; no password among them"))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
