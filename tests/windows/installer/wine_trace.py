"""What the processes of a run under Wine touched in the registry and the
file system, read from Wine's own trace of them (WINEDEBUG=+pid,+reg,
+process,+file): which process started which, and every key and file each
one opened, created, read or wrote, reads counted as much as writes.

Wine names a key by its parent's handle and the rest of its name, and a
handle outlives the key it named once closed; the path of each handle is
followed per process, from the call that returned it."""
import collections
import re

_LINE = re.compile(r"^([0-9a-f]{4,8}):([0-9a-f]{4,8}):(?:trace|warn|err|fixme):(\w+):(\S+) ?(.*)$")
_NAME = re.compile(r'^\(([^,]+),L"((?:[^"\\]|\\.)*)"')
_HANDLE = re.compile(r"^\((0x[0-9a-f]+)\)")
_FILE = re.compile(r'^L"((?:[^"\\]|\\.)*)"')
_STARTED = re.compile(r"^started process pid ([0-9a-f]+)")
_COMMAND = re.compile(r'^app .* cmdline L"((?:[^"\\]|\\.)*)"')


def _unescape(text):
    """Wine's debugstr_w: \\\\, \\" and \\XXXX for characters beyond ASCII."""
    out, i = [], 0
    while i < len(text):
        if text[i] == "\\" and i + 1 < len(text):
            nxt = text[i + 1]
            if re.match(r"[0-9a-fA-F]{4}", text[i + 1:i + 5]):
                out.append(chr(int(text[i + 1:i + 5], 16)))
                i += 5
                continue
            out.append({"n": "\n", "r": "\r", "t": "\t"}.get(nxt, nxt))
            i += 2
            continue
        out.append(text[i])
        i += 1
    return "".join(out)


class Access:
    """One process's touch of a key or a file: WHAT is "key" or "file"."""

    def __init__(self, pid, what, path, call):
        self.pid, self.what, self.path, self.call = pid, what, path, call

    def __repr__(self):
        return f"{self.what} {self.path} ({self.call}, process {self.pid})"


class Trace:
    def __init__(self, text):
        self.parent = {}                 # pid -> the pid that started it
        self.command = {}                # pid -> its command line
        self.accesses = []
        handles = {}                     # (pid, handle) -> key path
        pending = {}                     # (pid, tid) -> key path asked for
        started_by = {}                  # (pid, tid) -> command line being started
        for line in text.splitlines():
            match = _LINE.match(line)
            if not match:
                continue
            pid, tid, channel, call, rest = match.groups()
            if channel == "process" and call == "CreateProcessInternalW":
                command = _COMMAND.match(rest)
                if command:
                    started_by[(pid, tid)] = _unescape(command.group(1))
                started = _STARTED.match(rest)
                if started:
                    child = started.group(1)
                    self.parent[child] = pid
                    self.command[child] = started_by.pop((pid, tid), "")
            elif channel == "reg":
                if rest.startswith("<-"):
                    path = pending.pop((pid, tid), None)
                    handle = rest[2:].strip()
                    if path is not None and handle != "(nil)":
                        handles[(pid, handle)] = path
                    continue
                name = _NAME.match(rest)
                if not name:
                    # A call on a key alone: deleted, flushed, ...
                    handle = _HANDLE.match(rest)
                    if handle and (pid, handle.group(1)) in handles:
                        self.accesses.append(Access(pid, "key", handles[(pid, handle.group(1))], call))
                    continue
                root, relative = name.group(1), _unescape(name.group(2))
                base = "" if root == "(nil)" else handles.get((pid, root), "?")
                if call in ("NtOpenKeyEx", "NtCreateKey", "NtOpenKey"):
                    path = relative if not base else base + "\\" + relative
                    pending[(pid, tid)] = path
                    self.accesses.append(Access(pid, "key", path, call))
                elif call.startswith("Nt") and base:
                    # A value read, written, deleted or listed: the key's path.
                    self.accesses.append(Access(pid, "key", base, f"{call} {relative}"))
            elif channel == "file" and call.startswith("nt_to_unix_file_name"):
                name = _FILE.match(rest)
                if name:
                    path = _unescape(name.group(1))
                    if path.startswith("\\??\\"):
                        self.accesses.append(Access(pid, "file", path[4:], call))

    def processes_started_with(self, text):
        """The processes whose command line holds TEXT."""
        return [pid for pid, command in self.command.items() if text in command]

    def tree(self, pid):
        """PID and every process it started, and they started, ..."""
        family = {pid}
        grew = True
        while grew:
            grew = False
            for child, parent in self.parent.items():
                if parent in family and child not in family:
                    family.add(child)
                    grew = True
        return family

    def touched(self, pids, inside):
        """The accesses by PIDS to keys or files for which INSIDE(what, path)
        holds, counted by what and path."""
        found = collections.Counter()
        for access in self.accesses:
            if access.pid in pids and inside(access.what, access.path):
                found[f"{access.what} {access.path}"] += 1
        return found
