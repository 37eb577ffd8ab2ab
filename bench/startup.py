#!/usr/bin/python3
"""Start-up benchmark: a bare Qt window and the program, started alternately in one run.

    bench/startup.py BUILD_DIR [RUNS]

Each process prints "first-window" and "main-window" as its windows are first exposed
(GLYPHSCOUT_TRACE_STARTUP); the time from launch to each line is taken here. Prints the
medians and the two ratios against the bare window. Runs on the display in DISPLAY (under
xvfb-run, say) or else on Qt's offscreen platform. Preferences go to a fresh folder and the
web host is a closed port, so nothing is read from the user or the network.
"""
import http.server
import os
import statistics
import subprocess
import sys
import tempfile
import threading
import time


class Lists(http.server.BaseHTTPRequestHandler):
    """The version list (this very version: no offer) and the server list."""

    def do_GET(self):
        base = "http://127.0.0.1:%d" % self.server.server_address[1]
        body = {"/versions.htm": "gsmac,1.0.0",
                "/gs/glyphscout-servers": base + "/match," + base + "/font,ftp://x:y@127.0.0.1:9/up/"}.get(
            self.path.split("?")[0], "")
        self.send_response(200 if body else 404)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body.encode())

    def log_message(self, *args):
        pass


def launch(command, env):
    start = time.monotonic()
    seen = {}
    with subprocess.Popen(command, env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True) as p:
        for line in p.stdout:
            seen.setdefault(line.strip(), (time.monotonic() - start) * 1000)
            if "main-window" in seen:
                break
        p.kill()
    return seen


def main():
    build = os.path.abspath(sys.argv[1])
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 10
    home = tempfile.mkdtemp(prefix="gs-startup-")
    web = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Lists)
    threading.Thread(target=web.serve_forever, daemon=True).start()
    env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=home + "/.config", GLYPHSCOUT_TRACE_STARTUP="1",
               GLYPHSCOUT_WEB_HOST="http://127.0.0.1:%d" % web.server_address[1])
    if not env.get("DISPLAY"):
        env["QT_QPA_PLATFORM"] = "offscreen"
    bare = [build + "/bench/bench_bare_window"]
    program = [build + "/Glyphscout/Contents/bin/glyphscout"]
    times = {"bare": [], "first": [], "main": []}
    launch(program, env)  # the preferences folder is made; caches warm up
    for _ in range(runs):
        times["bare"].append(launch(bare, env)["main-window"])
        seen = launch(program, env)
        times["first"].append(seen["first-window"])
        times["main"].append(seen["main-window"])
    bare_ms, first_ms, main_ms = (statistics.median(times[k]) for k in ("bare", "first", "main"))
    print("platform: %s, %d runs each, medians" % (env.get("QT_QPA_PLATFORM", "xcb"), runs))
    print("bare Qt window:          %7.1f ms" % bare_ms)
    print("program, first window:   %7.1f ms  (%.2fx the bare window; target 2.5x)" % (first_ms, first_ms / bare_ms))
    print("program, main window:    %7.1f ms  (%.2fx the bare window; target 4x)" % (main_ms, main_ms / bare_ms))


if __name__ == "__main__":
    main()
