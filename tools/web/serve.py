#!/usr/bin/env python3
"""Serves the browser build's folder on 127.0.0.1, on a free port.

    tools/web/serve.py FOLDER [--port N] [--open]

Prints the page's address; --open opens it in the desktop's browser
(xdg-open).  Only files inside FOLDER are served, each with its MIME type
(a .wasm file must come as application/wasm for the browser to compile it
while it downloads).  Ctrl+C ends the server.
"""

import argparse
import functools
import http.server
import os
import subprocess
import sys
import threading

TYPES = {
    ".html": "text/html; charset=utf-8",
    ".js": "text/javascript; charset=utf-8",
    ".wasm": "application/wasm",
    ".ico": "image/x-icon",
    ".svg": "image/svg+xml",
    ".css": "text/css; charset=utf-8",
    ".txt": "text/plain; charset=utf-8",
}


class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map, **TYPES}

    def end_headers(self):
        # A rebuilt game is never mixed with a cached half of the old one.
        self.send_header("Cache-Control", "no-cache")
        super().end_headers()

    def log_message(self, format, *args):  # noqa: A002 - the base class's name
        if self.server.quiet:
            return
        super().log_message(format, *args)


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True
    quiet = False


def start(folder, port=0, quiet=True):
    """Starts serving FOLDER in a thread; returns the server (its address
    in server.url, stopped with server.shutdown())."""
    handler = functools.partial(Handler, directory=os.path.abspath(folder))
    server = Server(("127.0.0.1", port), handler)
    server.quiet = quiet
    server.url = "http://127.0.0.1:%d/" % server.server_address[1]
    thread = threading.Thread(target=server.serve_forever, daemon=True)
    thread.start()
    return server


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("folder")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--open", action="store_true")
    args = parser.parse_args()
    if not os.path.isfile(os.path.join(args.folder, "index.html")):
        sys.exit("serve.py: no index.html in %s (make web builds it)" % args.folder)
    handler = functools.partial(Handler, directory=os.path.abspath(args.folder))
    server = Server(("127.0.0.1", args.port), handler)
    url = "http://127.0.0.1:%d/" % server.server_address[1]
    print("Мельтешок is served at %s (Ctrl+C ends the server)" % url, flush=True)
    if args.open:
        try:
            subprocess.Popen(["xdg-open", url], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        except OSError as error:
            print("serve.py: could not start xdg-open (%s): open the address by hand" % error,
                  file=sys.stderr)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    finally:
        server.server_close()


if __name__ == "__main__":
    main()
