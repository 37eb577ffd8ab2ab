#!/usr/bin/python3
"""Stand-in for the maker's services, for tests on 127.0.0.1 only.

    peer.py --log FILE [--mode MODE] [--set KEY=VALUE ...]

Binds free ports on 127.0.0.1, prints one JSON line naming them ({"web": 41234, "ftp": 41235})
and serves until its standard input closes. Every request a service receives is appended to
the log file as one JSON line before it is answered, so a client that has its reply can
read its request in the log. The FTP service logs every command (PASS without its argument)
and every file it received or deleted; its folders lie beside the log: ftp/upload/ (the upload
folder) and kept/ (a copy of every file received, made before anything can delete it).

Control: one JSON object per line on standard input, each answered by one JSON line on
standard output:
    {"mode": "newer"}                       switch the mode of the web host
    {"matchMode": "nomatch"}                switch the mode of the match page
    {"ftpMode": "slow"}                     switch the mode of the FTP service
    {"set": {"listedVersion": "1.2.10"}}    change values (see Peer.values)
    {"release": true}                       every answer the slow modes hold goes now, and
                                            later ones at once, until the next reset
    {"reset": true}                         normal modes, default values (the FTP account
                                            stays), empty log, empty FTP folders
    {"ping": true}                          just answer
Modes of the web host:
    normal     the version list and the server list as the program expects them
    newer      the version list names values["newerVersion"]
    404        every page answers 404 Not Found
    slow       every answer waits values["delay"] seconds first (null: until released)
    closed     the web port refuses connections (nothing listens)
    hangup     connections are accepted and closed without an answer
    drop       like slow, but once the wait is over the connection is closed without an answer
    malformed  the lists hold no usable fields
    short      the server list has only two fields
    badscheme  the server list names a matching server that is not http
    huge       every page streams values["streamBytes"] with no length until the client hangs up
    chunked    every page streams values["streamBytes"] in chunks of 64 KB until the client hangs up
    longheader every page answers with one header line of values["headerBytes"] bytes
The streams log {"event": "streamEnded", "size": bytes sent, "hungUp": whether the client hung up}.
Modes of the match page (/match?word=...&fname=..., previews at /preview/N.gif; its log entry
says in "fileThere" whether fname was in the upload folder when the query came):
    normal          two header lines, then three records with GIF previews served here
    crlf            the same with CR LF line ends
    nomatch         a "SoapFault exception:" reply
    norecords       only the two header lines
    empty           an empty body (status 200)
    500             status 500
    slow            the normal reply after values["delay"] seconds (null: until released)
    cutoff          the headers promise more than the body holds; the connection closes
    nopreview       the second record's third line names no address
    previewmissing  the second record's preview answers 404
The previews numbered from values["hostileFrom"] on (0: none) are hostile, as values["hostileKind"]
says: "bomb" (a GIF of a few dozen bytes whose screen is values["bombSize"] pixels square, or
the file values["bombFile"] names),
"header" (a header line of values["headerBytes"] bytes) or "endless" (a chunked stream as above).
values["nameChars"] (0: as it is) pads the first font's name with letters to that many.
Modes of the FTP service (account values["ftpUser"] / values["ftpPassword"]):
    normal          uploads and deletions work
    wrongpassword   every login is refused (530)
    closed          the FTP port refuses connections
    refusedelete    DELE answers 550
    slow            uploads are read at values["ftpRate"] bytes per second
To add a service, write a class like WebService and start it in Peer.start; to add a page,
add a route to WebHandler.routes.
"""

import argparse
import json
import logging
import os
import shutil
import socket
import struct
import sys
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qs, urlsplit

from pyftpdlib.authorizers import AuthenticationFailed
from pyftpdlib.handlers import FTPHandler, ThrottledDTPHandler
from pyftpdlib.ioloop import IOLoop
from pyftpdlib.servers import FTPServer

HOST = "127.0.0.1"
MODES = {"normal", "newer", "404", "slow", "closed", "hangup", "drop", "malformed", "short", "badscheme",
         "huge", "chunked", "longheader"}
MATCH_MODES = {"normal", "crlf", "nomatch", "norecords", "empty", "500", "slow", "cutoff", "nopreview",
               "previewmissing"}
FTP_MODES = {"normal", "wrongpassword", "closed", "refusedelete", "slow"}
# The three fonts of a normal match reply: name, foundry, reference.
FONTS = [("Helvetica Neue", "Linotype", "ref-helvetica-neue"),
         ("Futura Book", "Bauer", "ref-futura-book"),
         ("Garamond Premier", "Adobe", "ref-garamond-premier")]


class Peer:
    """The state every service reads and the control channel changes."""

    def __init__(self, log_path):
        self.lock = threading.Lock()
        self.stopping = threading.Event()
        self.released = threading.Event()  # set by stop() too
        self.log_file = open(log_path, "a", encoding="utf-8")
        folder = os.path.dirname(os.path.abspath(log_path))
        self.ftp_root = os.path.join(folder, "ftp")
        self.upload_dir = os.path.join(self.ftp_root, "upload")
        self.kept_dir = os.path.join(folder, "kept")
        self.mode = "normal"
        self.match_mode = "normal"
        self.ftp_mode = "normal"
        self.values = self.defaults()
        self.web = None
        self.ftp = None

    @staticmethod
    def defaults():
        return {
            "listedVersion": "1.0",  # the version list's "gsmac" entry in normal mode
            "newerVersion": "99.0",  # the same in newer mode
            "versionList": None,  # a whole version list instead of the built one
            "serverList": None,  # a whole server list instead of the built one
            "delay": 30.0,  # seconds the slow mode waits (None: until released)
            "ftpPort": None,  # the upload folder's port named in the server list (None: ours)
            "ftpUser": "letterhound-glyphscout",  # the account the FTP service takes
            "ftpPassword": "",  # set by the test, never logged
            "ftpRate": 16384,  # bytes per second the slow FTP mode reads
            "slowPreviewFrom": 0,  # previews numbered from this one on wait values["delay"] (0: none)
            "streamBytes": 512 * 1024 * 1024,  # what an endless stream sends at most
            "headerBytes": 8 * 1024 * 1024,  # the one long header line
            "hostileFrom": 0,  # previews numbered from this one on are hostile (0: none)
            "hostileKind": "bomb",  # bomb, header or endless
            "bombSize": 7900,  # the side of a bomb preview's screen
            "bombFile": None,  # a file served as the bomb preview instead (a check by hand)
            "nameChars": 0,  # the first font's name padded to this many characters (0: as it is)
        }

    def held(self):
        """Holds an answer of a slow mode its delay, or until released; True when it is not to
        be given (the peer stops, or a reset dropped what the test before it left held)."""
        released, delay = self.released, self.values["delay"]
        released.wait(None if delay is None else float(delay))
        return self.stopping.is_set() or getattr(released, "dropped", False)

    def empty_folders(self):
        for path in (self.upload_dir, self.kept_dir):
            shutil.rmtree(path, ignore_errors=True)
            os.makedirs(path)

    def log(self, entry):
        with self.lock:
            self.log_file.write(json.dumps(entry) + "\n")
            self.log_file.flush()

    def start(self):
        self.empty_folders()
        self.web = WebService(self)
        self.web.start(0)
        self.ftp = FTPService(self)
        self.ftp.start(0)

    def ports(self):
        return {"web": self.web.port, "ftp": self.ftp.port}

    def set_mode(self, mode):
        if mode not in MODES:
            raise ValueError("unknown mode " + mode)
        if mode == "closed" and self.web.running:
            self.web.stop()
        elif mode != "closed" and not self.web.running:
            self.web.start(self.web.port)
        self.mode = mode

    def set_match_mode(self, mode):
        if mode not in MATCH_MODES:
            raise ValueError("unknown match mode " + mode)
        self.match_mode = mode

    def set_ftp_mode(self, mode):
        if mode not in FTP_MODES:
            raise ValueError("unknown FTP mode " + mode)
        if mode == "closed" and self.ftp.running:
            self.ftp.stop()
        elif mode != "closed" and not self.ftp.running:
            self.ftp.start(self.ftp.port)
        self.ftp_mode = mode

    def control(self, command):
        if command.get("reset"):
            self.released.dropped = True  # answers a test left held end with it, unsent
            self.released.set()
            self.released = threading.Event()
            self.set_mode("normal")
            self.set_match_mode("normal")
            self.set_ftp_mode("normal")
            account = {key: self.values[key] for key in ("ftpUser", "ftpPassword")}
            self.values = self.defaults()
            self.values.update(account)
            with self.lock:
                self.log_file.seek(0)
                self.log_file.truncate()
                self.empty_folders()
        if "mode" in command:
            self.set_mode(command["mode"])
        if "matchMode" in command:
            self.set_match_mode(command["matchMode"])
        if "ftpMode" in command:
            self.set_ftp_mode(command["ftpMode"])
        for key, value in command.get("set", {}).items():
            if key not in self.values:
                raise KeyError("unknown value " + key)
            self.values[key] = value
        if command.get("release"):
            self.released.set()
        return {"ok": True, "mode": self.mode, "matchMode": self.match_mode, "ftpMode": self.ftp_mode,
                "ports": self.ports()}

    def stop(self):
        self.stopping.set()
        self.released.set()
        if self.web.running:
            self.web.stop()
        if self.ftp.running:
            self.ftp.stop()
        self.log_file.close()


class WebHandler(BaseHTTPRequestHandler):
    """The maker's web host: the version list, the server list and the download page."""

    peer = None  # set by WebService

    def log_message(self, format, *args):  # the peer's own log replaces the default
        pass

    def do_GET(self):
        peer = self.peer
        parts = urlsplit(self.path)
        entry = {"service": "web", "method": self.command, "target": self.path,
                 "path": parts.path, "query": parts.query}
        if parts.path == "/match":  # whether the named upload was in the folder when asked
            name = parse_qs(parts.query).get("fname", [""])[0]
            entry["fileThere"] = bool(name) and "/" not in name and os.path.isfile(
                os.path.join(peer.upload_dir, name))
        peer.log(entry)
        mode = peer.mode
        if mode == "hangup":
            self.close_connection = True
            return
        if mode in ("slow", "drop") and peer.held():
            return
        if mode == "drop":
            self.close_connection = True
            return
        if mode == "404":
            return self.answer(404, "Not Found")
        if mode == "huge":
            return self.stream(chunked=False)
        if mode == "chunked":
            return self.stream(chunked=True)
        if mode == "longheader":
            return self.answer(200, "ok", {"X-Filler": "a" * int(peer.values["headerBytes"])})
        route = self.routes.get(parts.path)
        if route is None and parts.path.startswith("/preview/"):
            route = WebHandler.preview
        if route is None:
            return self.answer(404, "Not Found")
        answer = route(self, peer, mode)
        if answer is not None:
            self.answer(*answer)

    def answer(self, status, body, headers=None, promised=None):
        data = body if isinstance(body, bytes) else body.encode("utf-8")
        self.send_response(status)
        headers = dict(headers or {})
        headers.setdefault("Content-Type", "text/plain; charset=utf-8")
        for name, value in headers.items():
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(data) if promised is None else promised))
        self.end_headers()
        self.wfile.write(data)
        if promised is not None:  # a body cut off: close with bytes still owed
            self.wfile.flush()
            self.close_connection = True

    def stream(self, chunked, content_type="text/plain; charset=utf-8"):
        # values["streamBytes"] with no length announced, written until the client hangs up.
        self.send_response(200)
        self.send_header("Content-Type", content_type)
        if chunked:
            self.send_header("Transfer-Encoding", "chunked")
        self.end_headers()
        self.close_connection = True
        body = b"gsmac,1.0," * 6554
        chunk = (b"%x\r\n" % len(body)) + body + b"\r\n" if chunked else body
        limit, sent, hung_up = int(self.peer.values["streamBytes"]), 0, False
        try:
            while sent < limit:
                self.wfile.write(chunk)
                sent += len(body)
        except OSError:
            hung_up = True
        self.peer.log({"service": "web", "event": "streamEnded", "size": sent, "hungUp": hung_up})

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
        upload = "ftp://x:y@%s:%d/upload/" % (HOST, int(peer.values["ftpPort"] or peer.ftp.port))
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

    def match(self, peer, mode):
        mode = peer.match_mode
        if mode == "slow" and peer.held():
            return None
        if mode == "500":
            return 500, "Internal Server Error", None
        if mode == "empty":
            return 200, "", None
        if mode == "nomatch":
            return 200, "Glyphscout match results\nSoapFault exception: [Client] no font matched\n", None
        query = parse_qs(urlsplit(self.path).query)
        echo = "word=%s fname=%s" % (query.get("word", [""])[0], query.get("fname", [""])[0])
        lines = ["Glyphscout match results", " ".join(echo.splitlines())]
        if mode != "norecords":
            base = "http://%s:%d/preview/" % (HOST, peer.web.port)
            for number, (name, foundry, reference) in enumerate(FONTS, 1):
                padded = int(peer.values["nameChars"])
                if number == 1 and padded > len(name):
                    name += " " + "x" * (padded - len(name) - 1)
                address = base + ("missing.gif" if mode == "previewmissing" and number == 2
                                  else "%d.gif" % number)
                tag = ('<img border="0" alt="no preview">' if mode == "nopreview" and number == 2
                       else '<img src="%s" border="0">' % address)
                lines += ["", name, foundry, tag, reference]
        body = ("\r\n" if mode == "crlf" else "\n").join(lines) + "\n"
        if mode == "cutoff":
            data = body.encode("utf-8")
            return 200, data[:len(data) // 2], None, len(data)
        return 200, body, None

    def preview(self, peer, mode):
        name = urlsplit(self.path).path[len("/preview/"):]
        if not name.endswith(".gif") or not name[:-4].isdigit():
            return 404, "Not Found", None
        number = int(name[:-4])
        slow_from = int(peer.values["slowPreviewFrom"])
        if slow_from and number >= slow_from and peer.held():
            return None
        hostile_from, kind = int(peer.values["hostileFrom"]), peer.values["hostileKind"]
        if hostile_from and number >= hostile_from:
            if kind == "endless":
                return self.stream(chunked=True, content_type="image/gif")
            if kind == "header":
                return 200, gif_picture(number), {"Content-Type": "image/gif",
                                                  "X-Filler": "a" * int(peer.values["headerBytes"])}
            if kind == "bomb" and peer.values["bombFile"]:
                with open(peer.values["bombFile"], "rb") as bomb:
                    return 200, bomb.read(), {"Content-Type": "image/gif"}
            if kind == "bomb":
                side = int(peer.values["bombSize"])
                return 200, gif_picture(number, (side, side)), {"Content-Type": "image/gif"}
        return 200, gif_picture(number), {"Content-Type": "image/gif"}

    routes = {
        "/versions.htm": version_list,
        "/gs/glyphscout-servers": server_list,
        "/Glyphscoutmacupdate": download_page,
        "/redirect": redirect,
        "/match": match,
    }


def gif_picture(number, screen=None):
    """A GIF of (20 + 20 * number) x 24 pixels: white, with number black bars; on a logical
    screen of that size, or of `screen` (width, height) around it.

    The code stream uses 8-bit codes (minimum code size 7) with a clear code before the table
    would need wider ones, so every code is one byte and no compression is needed."""
    width, height = 20 + 20 * number, 24
    pixels = bytearray(width * height)
    for bar in range(number):
        for y in range(4, height - 4):
            for x in range(10 + 20 * bar, 20 + 20 * bar):
                pixels[y * width + x] = 1
    codes = bytearray()
    for start in range(0, len(pixels), 100):
        codes.append(128)  # clear
        codes += pixels[start:start + 100]
    codes.append(129)  # end of information
    blocks = bytearray()
    for start in range(0, len(codes), 255):
        chunk = codes[start:start + 255]
        blocks.append(len(chunk))
        blocks += chunk
    palette = bytes([255, 255, 255, 0, 0, 0, 128, 128, 128, 255, 0, 0])
    screen_width, screen_height = screen or (width, height)
    return (b"GIF89a" + struct.pack("<HHBBB", screen_width, screen_height, 0x81, 0, 0) + palette +
            b"," + struct.pack("<HHHHB", 0, 0, width, height, 0) + bytes([7]) + bytes(blocks) +
            b"\x00;")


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


class PeerAuthorizer:
    """The one account of the upload folder, read from the peer's values at each login."""

    def __init__(self, peer):
        self.peer = peer

    def validate_authentication(self, username, password, handler):
        values = self.peer.values
        if (self.peer.ftp_mode == "wrongpassword" or not values["ftpPassword"]
                or username != values["ftpUser"] or password != values["ftpPassword"]):
            raise AuthenticationFailed("Authentication failed.")

    def get_home_dir(self, username):
        return self.peer.ftp_root

    def impersonate_user(self, username, password):
        pass

    def terminate_impersonation(self, username):
        pass

    def has_user(self, username):
        return username == self.peer.values["ftpUser"]

    def has_perm(self, username, perm, path=None):
        return not (perm == "d" and self.peer.ftp_mode == "refusedelete")

    def get_perms(self, username):
        return "elradfmwMT"

    def get_msg_login(self, username):
        return "Welcome."

    def get_msg_quit(self, username):
        return "Goodbye."


class PeerDTPHandler(ThrottledDTPHandler):
    """Data connections; in the slow mode uploads are read at a trickle through a small buffer."""

    peer = None  # set by FTPService

    def __init__(self, sock, cmd_channel):
        slow = self.peer.ftp_mode == "slow"
        self.read_limit = int(self.peer.values["ftpRate"]) if slow else 0
        if slow:
            sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
        super().__init__(sock, cmd_channel)


class PeerFTPHandler(FTPHandler):
    peer = None  # set by FTPService

    def pre_process_command(self, line, cmd, arg):
        entry = {"service": "ftp", "command": cmd}
        if cmd != "PASS":  # the password never reaches the log
            entry["arg"] = arg
        self.peer.log(entry)
        super().pre_process_command(line, cmd, arg)

    def on_file_received(self, file):
        name = os.path.basename(file)
        kept = os.path.join(self.peer.kept_dir, name)
        number = 1
        while os.path.exists(kept):
            number += 1
            kept = os.path.join(self.peer.kept_dir, "%s.%d" % (name, number))
        shutil.copyfile(file, kept)
        self.peer.log({"service": "ftp", "event": "received", "file": name,
                       "size": os.path.getsize(file), "kept": os.path.basename(kept)})

    def on_incomplete_file_received(self, file):
        size = os.path.getsize(file) if os.path.exists(file) else 0
        self.peer.log({"service": "ftp", "event": "incomplete", "file": os.path.basename(file),
                       "size": size})

    def ftp_DELE(self, path):
        result = super().ftp_DELE(path)
        if not os.path.exists(path):
            self.peer.log({"service": "ftp", "event": "deleted", "file": os.path.basename(path)})
        return result


class FTPService:
    def __init__(self, peer):
        self.peer = peer
        self.port = 0
        self.server = None
        self.thread = None
        self.halt = None

    @property
    def running(self):
        return self.server is not None

    def start(self, port):
        handler = type("BoundFTPHandler", (PeerFTPHandler,), {"peer": self.peer})
        handler.authorizer = PeerAuthorizer(self.peer)
        handler.dtp_handler = type("BoundDTPHandler", (PeerDTPHandler,), {"peer": self.peer})
        handler.banner = "Glyphscout stand-in upload folder"
        handler.auth_failed_timeout = 0.1  # a refused login answers at once
        self.server = FTPServer((HOST, port), handler, ioloop=IOLoop())
        self.port = self.server.address[1]
        self.halt = threading.Event()
        self.thread = threading.Thread(target=self.serve, args=(self.server, self.halt), daemon=True)
        self.thread.start()

    @staticmethod
    def serve(server, halt):
        while not halt.is_set():
            server.ioloop.loop(timeout=0.05, blocking=False)
        server.close_all()

    def stop(self):
        self.halt.set()
        self.thread.join()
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
    # The peer's own log says it all; a handler here stops pyftpdlib from adding its own.
    ftp_logger = logging.getLogger("pyftpdlib")
    ftp_logger.addHandler(logging.NullHandler())
    ftp_logger.propagate = False
    sys.exit(main())
