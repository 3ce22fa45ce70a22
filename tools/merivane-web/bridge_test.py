#!/usr/bin/env python3
"""Drives a real merivane-web over HTTP: the page with its bridge, the
command envelope, the origin check, calls it cannot read (bytes that are not
UTF-8, a name that is not text, arguments that are not an object, deep
nesting, 50 MB), and a clean end on SIGTERM and quit_app.

Usage: bridge_test.py PATH/TO/merivane-web
"""
import json
import os
import signal
import socket
import subprocess
import sys
import tempfile
import urllib.error
import urllib.request

BINARY = sys.argv[1]
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL:", what, file=sys.stderr)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def start(workdir, *extra):
    env = dict(os.environ)
    env["XDG_DATA_HOME"] = os.path.join(workdir, "data-home")
    env["MERIVANE_DB"] = os.path.join(workdir, "db", "plan.db")
    proc = subprocess.Popen([BINARY, *extra], stdout=subprocess.PIPE, env=env, text=True)
    url = proc.stdout.readline().strip()
    return proc, url


def get(url, path):
    with urllib.request.urlopen(url.rstrip("/") + path, timeout=30) as r:
        return r.status, r.headers.get("Content-Type"), r.read().decode("utf-8", "replace")


def post(url, data, origin=None):
    req = urllib.request.Request(url.rstrip("/") + "/__merivane/invoke", data=data,
                                 headers={"Content-Type": "application/json"}, method="POST")
    if origin:
        req.add_header("Origin", origin)
    try:
        with urllib.request.urlopen(req, timeout=120) as r:
            return r.status, json.loads(r.read())
    except urllib.error.HTTPError as e:
        return e.code, None


def invoke(url, name, args=None, origin=None):
    body = {"name": name}
    if args is not None:
        body["args"] = args
    req = urllib.request.Request(url.rstrip("/") + "/__merivane/invoke", data=json.dumps(body).encode(),
                                 headers={"Content-Type": "application/json"}, method="POST")
    if origin:
        req.add_header("Origin", origin)
    try:
        with urllib.request.urlopen(req, timeout=30) as r:
            return r.status, json.loads(r.read())
    except urllib.error.HTTPError as e:
        return e.code, None


with tempfile.TemporaryDirectory() as work:
    proc, url = start(work)
    try:
        check(url.startswith("http://127.0.0.1:") and url.endswith("/"), f"first line is the address: {url!r}")

        for path in ["/", "/index.html", "/cash-flow", "/settings/updates"]:
            status, ctype, page = get(url, path)
            check(status == 200 and ctype.startswith("text/html"), f"{path} answers the page")
            bridge = page.find("window.merivane")
            scripts = [i for i in range(len(page)) if page.startswith("<script", i)]
            check(bridge >= 0, f"{path}: the bridge is injected")
            check(len(scripts) > 0 and scripts[0] < bridge < (scripts[1] if len(scripts) > 1 else len(page)),
                  f"{path}: the bridge is the first script")

        cases = [
            ("startup_state", {}, {"ok": True, "value": {"blocked": False}}),
            ("startup_state", None, {"ok": True, "value": {"blocked": False}}),
            ("no_such_command", {}, {"ok": False, "error": "Command no_such_command not found"}),
            ("check_for_update", {}, {"ok": True, "value": None}),
            ("skip_update_version", {"version": ""}, {"ok": True, "value": None}),
        ]
        for name, args, expected in cases:
            status, envelope = invoke(url, name, args)
            check(status == 200 and envelope == expected, f"{name} {args}: {envelope}")

        status, envelope = invoke(url, "get_app_prefs", {})
        check(envelope == {"ok": True, "value": {"current_version": "1.3.8", "last_check": None,
                                                 "skipped_version": "", "update_check": None}},
              f"get_app_prefs: {envelope}")
        status, envelope = invoke(url, "set_update_check", {"enabled": "yes"})
        check(envelope["ok"] is False and isinstance(envelope["error"], str)
              and envelope["error"].startswith("invalid args `enabled` for command `set_update_check`"),
              f"a refused argument is a plain text: {envelope}")
        check(os.path.exists(os.path.join(work, "data-home", "com.merivane", "app-prefs.json")),
              "the preferences live in the application data folder")
        check(os.path.exists(os.path.join(work, "db", "plan.db")), "the start-up step built the database")

        port = url.rstrip("/").rsplit(":", 1)[1]
        for origin in ["http://evil.test", "null", f"http://127.0.0.1:{int(port) + 1}", f"https://127.0.0.1:{port}",
                       f"http://127.0.0.1:{port}.evil.test", f"http://evil.test:{port}", f"http://127.0.0.2:{port}"]:
            status, _ = invoke(url, "startup_state", {}, origin=origin)
            check(status == 403, f"another site's page is refused: {origin}: {status}")

        # Calls the page could not have built: each is refused with a plain
        # text, and the program goes on answering.
        malformed = [
            (b"not json", "bad request: "),
            (b"\xff\xfe{", "bad request: "),
            (b'{"name": "\xed\xa0\x80"}', "bad request: "),
            (b'{"name": 5, "args": {}}', "bad request: a command name is required"),
            (b'{"name": {"a": 1}}', "bad request: a command name is required"),
            (b'{"name": "startup_state", "args": []}', "bad request: the arguments must be an object"),
            (b'{"name": "startup_state", "args": "x"}', "bad request: the arguments must be an object"),
            (b'{"name": "startup_state", "args": {"a": ' + b"[" * 100000 + b"]" * 100000 + b"}}", "bad request: "),
            (b'{"name": "startup_state", "args": {"a": "' + b"x" * (50 << 20) + b'"}}',
             "bad request: a call may carry at most"),
        ]
        for body, starts in malformed:
            status, envelope = post(url, body)
            check(status == 200 and envelope is not None and envelope["ok"] is False
                  and isinstance(envelope["error"], str) and envelope["error"].startswith(starts),
                  f"{body[:40]!r}... is refused with a text: {status} {str(envelope)[:200]}")
            status, envelope = invoke(url, "startup_state", {})
            check(envelope == {"ok": True, "value": {"blocked": False}}, f"still answers after {body[:40]!r}...")
        for origin in [url.rstrip("/"), url.rstrip("/").replace("127.0.0.1", "localhost")]:
            status, envelope = invoke(url, "startup_state", {}, origin=origin)
            check(status == 200 and envelope["ok"], f"the served page's own origin is accepted: {origin}")
        try:
            get(url, "/__merivane/invoke")
            check(False, "GET of the command path is refused")
        except urllib.error.HTTPError as e:
            check(e.code == 405, f"GET of the command path: {e.code}")
    finally:
        proc.send_signal(signal.SIGTERM)
        code = proc.wait(timeout=30)
    check(code == 0, f"SIGTERM ends with 0, not {code}")

    port = free_port()
    proc, url = start(work, "--port", str(port))
    check(url == f"http://127.0.0.1:{port}/", f"--port is honoured: {url}")
    status, envelope = invoke(url, "quit_app", {})
    check(envelope == {"ok": True, "value": None}, f"quit_app answers null: {envelope}")
    code = proc.wait(timeout=30)
    check(code == 0, f"quit_app ends with 0, not {code}")

sys.exit(1 if failures else 0)
