#!/usr/bin/python3
"""Stand-in for the maker's services, for tests on 127.0.0.1 only.

    peer.py --log FILE [--mode MODE] [--set KEY=VALUE ...]

Binds free ports on 127.0.0.1, prints one JSON line naming them ({"web": 41234}) and
serves until its standard input closes. Every request a service receives is appended to
the log file as one JSON line before it is answered, so a client that has its reply can
read its request in the log.

Control: one JSON object per line on standard input, each answered by one JSON line on
standard output:
    {"mode": "newer"}                       switch the mode
    {"set": {"listedVersion": "1.2.10"}}    change values (see Peer.values)
    {"reset": true}                         normal mode, default values, empty log
    {"ping": true}                          just answer
Modes of the web host:
    normal     the version list and the server list as the program expects them
    newer      the version list names values["newerVersion"]
    404        every page answers 404 Not Found
    slow       every answer waits values["delay"] seconds first
    closed     the web port refuses connections (nothing listens)
    hangup     connections are accepted and closed without an answer
    malformed  the lists hold no usable fields
    short      the server list has only two fields
    badscheme  the server list names a matching server that is not http
    huge       every page streams 512 MB with no length until the client hangs up
To add a service, write a class like WebService and start it in Peer.start; to add a page,
add a route to WebHandler.routes.
"""

import argparse
import json
import os
import sys
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import urlsplit

HOST = "127.0.0.1"
MODES = {"normal", "newer", "404", "slow", "closed", "hangup", "malformed", "short", "badscheme", "huge"}


class Peer:
    """The state every service reads and the control channel changes."""

    def __init__(self, log_path):
        self.lock = threading.Lock()
        self.stopping = threading.Event()
        self.log_file = open(log_path, "a", encoding="utf-8")
        self.mode = "normal"
        self.values = self.defaults()
        self.web = None

    @staticmethod
    def defaults():
        return {
            "listedVersion": "1.0",  # the version list's "gsmac" entry in normal mode
            "newerVersion": "99.0",  # the same in newer mode
            "versionList": None,  # a whole version list instead of the built one
            "serverList": None,  # a whole server list instead of the built one
            "delay": 30.0,  # seconds the slow mode waits
            "ftpPort": 2121,  # the upload folder's port named in the server list
        }

    def log(self, entry):
        with self.lock:
            self.log_file.write(json.dumps(entry) + "\n")
            self.log_file.flush()

    def start(self):
        self.web = WebService(self)
        self.web.start(0)

    def ports(self):
        return {"web": self.web.port}

    def set_mode(self, mode):
        if mode not in MODES:
            raise ValueError("unknown mode " + mode)
        if mode == "closed" and self.web.running:
            self.web.stop()
        elif mode != "closed" and not self.web.running:
            self.web.start(self.web.port)
        self.mode = mode

    def control(self, command):
        if command.get("reset"):
            self.set_mode("normal")
            self.values = self.defaults()
            with self.lock:
                self.log_file.seek(0)
                self.log_file.truncate()
        if "mode" in command:
            self.set_mode(command["mode"])
        for key, value in command.get("set", {}).items():
            if key not in self.values:
                raise KeyError("unknown value " + key)
            self.values[key] = value
        return {"ok": True, "mode": self.mode, "ports": self.ports()}

    def stop(self):
        self.stopping.set()
        if self.web.running:
            self.web.stop()
        self.log_file.close()


class WebHandler(BaseHTTPRequestHandler):
    """The maker's web host: the version list, the server list and the download page."""

    peer = None  # set by WebService

    def log_message(self, format, *args):  # the peer's own log replaces the default
        pass

    def do_GET(self):
        peer = self.peer
        parts = urlsplit(self.path)
        peer.log({"service": "web", "method": self.command, "target": self.path,
                  "path": parts.path, "query": parts.query})
        mode = peer.mode
        if mode == "hangup":
            self.close_connection = True
            return
        if mode == "slow" and peer.stopping.wait(float(peer.values["delay"])):
            return
        if mode == "404":
            return self.answer(404, "Not Found")
        if mode == "huge":
            return self.stream_huge()
        route = self.routes.get(parts.path)
        if route is None:
            return self.answer(404, "Not Found")
        status, body, headers = route(self, peer, mode)
        self.answer(status, body, headers)

    def answer(self, status, body, headers=None):
        data = body.encode("utf-8")
        self.send_response(status)
        self.send_header("Content-Type", "text/plain; charset=utf-8")
        for name, value in (headers or {}).items():
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def stream_huge(self):
        # 512 MB with no length announced, written until the client hangs up.
        self.send_response(200)
        self.send_header("Content-Type", "text/plain; charset=utf-8")
        self.end_headers()
        self.close_connection = True
        chunk = b"gsmac,1.0," * 6554
        try:
            for _ in range(8192):
                self.wfile.write(chunk)
        except OSError:
            pass

    def version_list(self, peer, mode):
        if peer.values["versionList"] is not None:
            return 200, peer.values["versionList"], None
        if mode == "malformed":
            return 200, "<html><body>Moved to a new home</body></html>", None
        listed = peer.values["newerVersion" if mode == "newer" else "listedVersion"]
        return 200, "gswin,1.0.2,gsmac," + listed + ",gsweb,2.0", None

    def server_list(self, peer, mode):
        if peer.values["serverList"] is not None:
            return 200, peer.values["serverList"], None
        base = "http://%s:%d" % (HOST, peer.web.port)
        match, site = base + "/match", base + "/font"
        upload = "ftp://x:y@%s:%d/upload/" % (HOST, int(peer.values["ftpPort"]))
        if mode == "malformed":
            return 200, "<html><body>Moved to a new home</body></html>", None
        if mode == "short":
            return 200, match + "," + site, None
        if mode == "badscheme":
            return 200, "file:///etc/match," + site + "," + upload, None
        return 200, ",".join([match, site, upload]), None

    def download_page(self, peer, mode):
        return 200, "<html><body>Glyphscout downloads</body></html>", {"Content-Type": "text/html"}

    def redirect(self, peer, mode):
        return 302, "", {"Location": "/versions.htm"}

    routes = {
        "/versions.htm": version_list,
        "/gs/glyphscout-servers": server_list,
        "/Glyphscoutmacupdate": download_page,
        "/redirect": redirect,
    }


class WebService:
    def __init__(self, peer):
        self.peer = peer
        self.port = 0
        self.server = None
        self.thread = None

    @property
    def running(self):
        return self.server is not None

    def start(self, port):
        handler = type("BoundWebHandler", (WebHandler,), {"peer": self.peer})
        self.server = ThreadingHTTPServer((HOST, port), handler)
        self.server.daemon_threads = True
        self.port = self.server.server_address[1]
        self.thread = threading.Thread(target=self.server.serve_forever, args=(0.05,), daemon=True)
        self.thread.start()

    def stop(self):
        self.server.shutdown()
        self.server.server_close()
        self.server = None


def reply(obj):
    sys.stdout.write(json.dumps(obj) + "\n")
    sys.stdout.flush()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--log", required=True)
    parser.add_argument("--mode", default="normal")
    parser.add_argument("--set", action="append", default=[], metavar="KEY=VALUE")
    args = parser.parse_args()

    peer = Peer(args.log)
    peer.start()
    initial = {"mode": args.mode, "set": dict(item.split("=", 1) for item in args.set)}
    peer.control(initial)
    reply(peer.ports())
    for line in sys.stdin:
        if not line.strip():
            continue
        try:
            reply(peer.control(json.loads(line)))
        except Exception as error:  # the test hears what went wrong and the peer goes on
            reply({"ok": False, "error": str(error)})
    peer.stop()
    return 0


if __name__ == "__main__":
    os.umask(0o077)
    sys.exit(main())
