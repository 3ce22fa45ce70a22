#!/usr/bin/env python3
"""Drives a real merivane-web over HTTP: the secret of the printed address
and the header that carries it, the page with its bridge, the command
envelope, requests without the secret or from another host or origin,
requests it cannot frame (two Host headers, an absolute target, a size that
is no count), calls it cannot read (bytes that are not UTF-8, a name that is
not text, arguments that are not an object, deep nesting), bodies past the
size limit (declared, streamed, and refused ones never read), idle and
unfinished connections, running short of descriptors, and a clean end on
SIGTERM and quit_app.

Usage: bridge_test.py PATH/TO/merivane-web VERSION (the version it was built as)
"""
import base64
import hashlib
import json
import os
import re
import resource
import signal
import socket
import subprocess
import sys
import tempfile
import time
import http.client
import urllib.parse

BINARY = sys.argv[1]
VERSION = sys.argv[2]
failures = []
checks = [0]


def check(condition, what):
    checks[0] += 1
    if not condition:
        failures.append(what)
        print("FAIL:", what, file=sys.stderr)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def start(workdir, *extra, descriptors=None):
    env = dict(os.environ)
    env["XDG_DATA_HOME"] = os.path.join(workdir, "data-home")
    env["MERIVANE_DB"] = os.path.join(workdir, "db", "plan.db")
    # A sanitized build keeps freed blocks in quarantine, which the peak
    # memory checks below would count as the program's own; without it the
    # peak is what the program holds at once.
    env["ASAN_OPTIONS"] = ":".join(filter(None, [env.get("ASAN_OPTIONS", ""), "quarantine_size_mb=0"]))

    def limit():
        resource.setrlimit(resource.RLIMIT_NOFILE, (descriptors, resource.getrlimit(resource.RLIMIT_NOFILE)[1]))

    proc = subprocess.Popen([BINARY, *extra], stdout=subprocess.PIPE, env=env, text=True,
                            preexec_fn=limit if descriptors else None)
    url = proc.stdout.readline().strip()
    return proc, url


SECRET_HEADER = "Merivane-Secret"


class Bridge:
    """One running merivane-web as a client sees it: the printed address, and
    the secret it carries, which a command sends in its own header."""

    def __init__(self, url):
        parts = urllib.parse.urlsplit(url)
        self.url = url
        self.host = parts.netloc
        self.port = parts.port
        self.origin = f"http://{parts.netloc}"
        self.token = urllib.parse.parse_qs(parts.query).get("token", [""])[0]

    def request(self, method, path, body=None, headers=None, secret=True, host=None, timeout=120):
        """Answers (status, headers, body bytes)."""
        conn = http.client.HTTPConnection("127.0.0.1", self.port, timeout=timeout)
        try:
            conn.putrequest(method, path, skip_host=True, skip_accept_encoding=True)
            conn.putheader("Host", host if host is not None else self.host)
            for k, v in (headers or {}).items():
                conn.putheader(k, v)
            if secret:
                conn.putheader(SECRET_HEADER, self.token)
            if body is not None:
                conn.putheader("Content-Length", str(len(body)))
            conn.endheaders(body)
            r = conn.getresponse()
            return r.status, r.headers, r.read()
        finally:
            conn.close()

    def first_load(self):
        """The first page load, through the printed address."""
        return self.request("GET", "/?token=" + self.token, secret=False)

    def get(self, path, **kw):
        status, headers, body = self.request("GET", path, **kw)
        return status, headers.get("Content-Type"), body.decode("utf-8", "replace")

    def post(self, data, origin=None, **kw):
        headers = {"Content-Type": "application/json"}
        if origin:
            headers["Origin"] = origin
        status, _, body = self.request("POST", "/__merivane/invoke", data, headers, **kw)
        return status, (json.loads(body) if status == 200 else body.decode("utf-8", "replace"))

    def invoke(self, name, args=None, origin=None, **kw):
        body = {"name": name}
        if args is not None:
            body["args"] = args
        return self.post(json.dumps(body).encode(), origin, **kw)


def exchange(port, data, wait=5):
    """Sends raw bytes on a new connection; answers (status or None, whether
    the server ended the connection within `wait` seconds)."""
    sock = socket.create_connection(("127.0.0.1", port), timeout=wait)
    received, closed = b"", False
    try:
        sock.sendall(data)
        while True:
            chunk = sock.recv(65536)
            if not chunk:
                closed = True
                break
            received += chunk
    except ConnectionResetError:
        closed = True
    except socket.timeout:
        pass
    finally:
        sock.close()
    status = int(received.split()[1]) if received.startswith(b"HTTP/1.1 ") else None
    return status, closed


def answers_within(bridge, seconds):
    """Whether a correct call on a new connection is answered within `seconds`."""
    try:
        status, _, body = bridge.request("POST", "/__merivane/invoke", b'{"name": "startup_state"}',
                                         {"Content-Type": "application/json"}, timeout=seconds)
        answered = status == 200 and json.loads(body) == {"ok": True, "value": {"blocked": False}}
    except (OSError, http.client.HTTPException):
        answered = False
    return answered


def peak_memory_kb(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return 0


def stream_body(bridge, headers, total, chunked, secret=True, block=1 << 20, send_body=True):
    """Sends a POST of `total` bytes (declared up front, or in chunks; with
    send_body False only the headers, waiting for the answer) and answers
    (bytes sent, status or None when the server cut the connection)."""
    sock = socket.create_connection(("127.0.0.1", bridge.port), timeout=60)
    sent = 0
    try:
        head = [f"POST /__merivane/invoke HTTP/1.1", f"Host: {bridge.host}", "Content-Type: application/json"]
        head += [f"{k}: {v}" for k, v in headers.items()]
        if secret:
            head.append(f"{SECRET_HEADER}: {bridge.token}")
        head.append("Transfer-Encoding: chunked" if chunked else f"Content-Length: {total}")
        sock.sendall(("\r\n".join(head) + "\r\n\r\n").encode())
        piece = b"x" * block
        try:
            while send_body and sent < total:
                n = min(block, total - sent)
                data = (f"{n:x}\r\n".encode() + piece[:n] + b"\r\n") if chunked else piece[:n]
                sock.sendall(data)
                sent += n
            if chunked and send_body:
                sock.sendall(b"0\r\n\r\n")
        except (BrokenPipeError, ConnectionResetError):
            pass
        try:
            first = sock.makefile("rb").readline()
        except (ConnectionResetError, socket.timeout):
            first = b""
        status = int(first.split()[1]) if first.startswith(b"HTTP/1.1 ") else None
        return sent, status
    finally:
        sock.close()


with tempfile.TemporaryDirectory() as work:
    proc, url = start(work)
    bridge = Bridge(url)
    try:
        check(re.fullmatch(r"http://127\.0\.0\.1:\d+/\?token=[0-9a-f]{32,}", url) is not None,
              f"first line is the address with its secret: {url!r}")

        # The page's files hold no plan: a reload, after the page took the
        # secret out of its address, finds them without it. No command runs
        # without it, and it is never handed back in a cookie, which the
        # browser would show to every other server on this host.
        for path in ["/", "/index.html", "/cash-flow"]:
            status, headers, _ = bridge.request("GET", path, secret=False)
            check(status == 200 and "Set-Cookie" not in headers, f"{path} without the secret: {status}")
        status, _ = bridge.invoke("list_accounts", {}, secret=False)
        check(status == 403, f"a call without the secret: {status}")

        status, headers, page = bridge.first_load()
        check(status == 200 and b"window.merivane" in page, f"the printed address answers the page: {status}")
        check("Set-Cookie" not in headers, f"the first load sets no cookie: {headers.get('Set-Cookie')!r}")
        check(headers.get("Referrer-Policy") == "no-referrer",
              f"the address with the secret is not sent on as a referrer: {headers.get('Referrer-Policy')!r}")

        for path in ["/", "/index.html", "/cash-flow", "/settings/updates"]:
            status, ctype, page = bridge.get(path)
            check(status == 200 and ctype.startswith("text/html"), f"{path} answers the page")
            at = page.find("window.merivane")
            scripts = [i for i in range(len(page)) if page.startswith("<script", i)]
            check(at >= 0, f"{path}: the bridge is injected")
            check(len(scripts) > 0 and scripts[0] < at < (scripts[1] if len(scripts) > 1 else len(page)),
                  f"{path}: the bridge is the first script")

        cases = [
            ("startup_state", {}, {"ok": True, "value": {"blocked": False}}),
            ("startup_state", None, {"ok": True, "value": {"blocked": False}}),
            ("no_such_command", {}, {"ok": False, "error": {"code": "error", "detail": "Command no_such_command not found",
                                                            "rule": "system"}}),
            ("check_for_update", {}, {"ok": True, "value": None}),
            ("skip_update_version", {"version": ""}, {"ok": True, "value": None}),
        ]
        for name, args, expected in cases:
            status, envelope = bridge.invoke(name, args)
            check(status == 200 and envelope == expected, f"{name} {args}: {envelope}")

        status, envelope = bridge.invoke("get_app_prefs", {})
        check(envelope == {"ok": True, "value": {"current_version": VERSION, "last_check": None,
                                                 "skipped_version": "", "update_check": None}},
              f"get_app_prefs: {envelope}")
        status, envelope = bridge.invoke("set_update_check", {"enabled": "yes"})
        check(envelope == {"ok": False, "error": {"code": "error",
                                                  "detail": "set_update_check: enabled must be true or false",
                                                  "field": "enabled", "rule": "not_flag"}},
              f"a refused argument is a refusal object naming its field: {envelope}")
        check(os.path.exists(os.path.join(work, "data-home", "com.merivane", "app-prefs.json")),
              "the preferences live in the application data folder")
        check(os.path.exists(os.path.join(work, "db", "plan.db")), "the start-up step built the database")

        # Whoever lacks the secret, or reaches the port under another name or
        # from another site's page, is refused before anything runs.
        port = bridge.port
        wrong = "0" * len(bridge.token) if bridge.token != "0" * len(bridge.token) else "1" * len(bridge.token)
        refused = [
            ("no secret", dict(secret=False)),
            ("wrong secret", dict(headers={SECRET_HEADER: wrong}, secret=False)),
            ("secret cut short", dict(headers={SECRET_HEADER: bridge.token[:-1]}, secret=False)),
            ("empty secret", dict(headers={SECRET_HEADER: ""}, secret=False)),
            ("a wrong secret beside the right one", dict(headers={SECRET_HEADER: wrong})),
            ("secret in a cookie", dict(headers={"Cookie": f"merivane_session_{port}={bridge.token}"}, secret=False)),
            ("secret in the address", dict(path=f"/__merivane/invoke?token={bridge.token}", secret=False)),
        ]
        for host in ["localhost:%d" % port, "evil.test", f"127.0.0.1:{port + 1}", "127.0.0.1", f"evil.test:{port}",
                     f"127.0.0.1:{port}.evil.test", ""]:
            # A name that is no host name at all libsoup refuses itself (400).
            refused.append((f"host {host!r}", dict(host=host)))
        for origin in ["http://evil.test", "null", f"http://127.0.0.1:{port + 1}", f"https://127.0.0.1:{port}",
                       f"http://127.0.0.1:{port}.evil.test", f"http://evil.test:{port}", f"http://127.0.0.2:{port}",
                       f"http://localhost:{port}"]:
            refused.append((f"origin {origin!r}", dict(headers={"Origin": origin})))
        # A command refused for its key is told which kind of refusal it met,
        # in a record of the back end's shape, so the page never reads the
        # sentence: no key at all, or one that is not this start's.
        no_key = {"code": "error", "rule": "no_key",
                  "detail": "forbidden: this page was opened without Merivane's key: open the address merivane-web printed"}
        stale_key = {"code": "error", "rule": "stale_key", "detail": "forbidden: open the address merivane-web printed"}
        key_refusals = {"no secret": no_key, "empty secret": no_key, "secret in a cookie": no_key,
                        "secret in the address": no_key, "wrong secret": stale_key, "secret cut short": stale_key,
                        "a wrong secret beside the right one": stale_key}
        for what, kw in refused:
            path = kw.pop("path", "/__merivane/invoke")
            headers = {"Content-Type": "application/json", **kw.pop("headers", {})}
            before = bridge.invoke("get_app_prefs", {})[1]
            status, answer_headers, body = bridge.request("POST", path, json.dumps(
                {"name": "skip_update_version", "args": {"version": "9.9.9"}}).encode(), headers, **kw)
            allowed = (400, 403) if what.startswith("host") else (403,)
            check(status in allowed, f"{what}: refused, not {status} {body[:80]!r}")
            if what in key_refusals:
                check(answer_headers.get("Content-Type") == "application/json"
                      and json.loads(body) == key_refusals[what], f"{what}: refused with its kind, not {body!r}")
            check(bridge.invoke("get_app_prefs", {})[1] == before, f"{what}: the refused call changed nothing")
            if "secret" not in what:
                status, _, _ = bridge.request("GET", "/", headers=headers, **kw)
                check(status in allowed, f"{what}: the page is refused too, not {status}")
        status, _, _ = bridge.request("GET", f"/?token={wrong}", secret=False)
        check(status == 403, f"a page load with a wrong secret in its address is refused, not {status}")
        status, envelope = bridge.invoke("startup_state", {}, origin=bridge.origin)
        check(status == 200 and envelope["ok"], "the served page's own origin is accepted")

        # Calls the page could not have built: each is refused as a failure of
        # the system with its text, and the program goes on answering.
        malformed = [
            (b"not json", "bad request: "),
            (b"\xff\xfe{", "bad request: "),
            (b'{"name": "\xed\xa0\x80"}', "bad request: "),
            (b'{"name": 5, "args": {}}', "bad request: a command name is required"),
            (b'{"name": {"a": 1}}', "bad request: a command name is required"),
            (b'{"name": "startup_state", "args": []}', "bad request: the arguments must be an object"),
            (b'{"name": "startup_state", "args": "x"}', "bad request: the arguments must be an object"),
            (b'{"name": "startup_state", "args": {"a": ' + b"[" * 100000 + b"]" * 100000 + b"}}", "bad request: "),
        ]
        for body, starts in malformed:
            status, envelope = bridge.post(body)
            error = envelope.get("error") if isinstance(envelope, dict) else None
            check(status == 200 and envelope["ok"] is False and isinstance(error, dict)
                  and error.get("rule") == "system" and error.get("detail", "").startswith(starts),
                  f"{body[:40]!r}... is refused as a failure of the system: {status} {str(envelope)[:200]}")
            status, envelope = bridge.invoke("startup_state", {})
            check(envelope == {"ok": True, "value": {"blocked": False}}, f"still answers after {body[:40]!r}...")

        # Sizes: a declared size past the limit is refused before the body is
        # read; a body in chunks is cut off once it passes the limit; a refused
        # request's body is not read. None of them grows the program.
        limit = 16 << 20
        peak_before = peak_memory_kb(proc.pid)
        for total in (limit + 1, 512 << 20):
            sent, status = stream_body(bridge, {}, total, chunked=False, send_body=False)
            check(status == 413, f"a declared size of {total} bytes is refused before its body comes: {status}")
        sent, status = stream_body(bridge, {}, 512 << 20, chunked=False)
        check(status in (413, None) and sent < 128 << 20,
              f"512 MB declared and sent is not read: {status}, {sent >> 20} MB sent")
        sent, status = stream_body(bridge, {}, 512 << 20, chunked=True)
        check(status in (411, None) and sent < 128 << 20,
              f"a body in chunks is refused before it is read: {status}, {sent >> 20} MB sent")
        for what, headers, secret in [("foreign origin", {"Origin": "http://evil.test"}, True),
                                      ("no secret", {}, False)]:
            for chunked in (False, True):
                sent, status = stream_body(bridge, headers, 512 << 20, chunked=chunked, secret=secret)
                check(status in ((411, None) if chunked else (403, None)) and sent < 128 << 20,
                      f"512 MB with {what} (chunked {chunked}) is not read: {status}, {sent >> 20} MB sent")
        peak_after = peak_memory_kb(proc.pid)
        print(f"peak memory before the large requests {peak_before >> 10} MB, after {peak_after >> 10} MB")
        check(peak_after - peak_before < 96 << 10,
              f"large requests grew the program from {peak_before >> 10} MB to {peak_after >> 10} MB")
        status, envelope = bridge.invoke("startup_state", {})
        check(envelope == {"ok": True, "value": {"blocked": False}}, "still answers after the large requests")
        # Exactly at the limit is still a call (padded with blanks, which any
        # JSON reader skips, so the command reads no key it does not take).
        head = b'{"name": "startup_state", "args": {}'
        status, envelope = bridge.post(head + b" " * (limit - len(head) - 1) + b"}")
        check(status == 200 and envelope == {"ok": True, "value": {"blocked": False}},
              f"a call of exactly the limit is answered: {status} {str(envelope)[:120]}")

        # A call of many tiny values costs the reader a small multiple of its
        # size: an ignored array of eight million zeros in 16 MB is refused
        # while it is read.
        zeros = 8_000_000
        peak_before = peak_memory_kb(proc.pid)
        status, envelope = bridge.post(b'{"name": "startup_state", "args": {"a": [' + b"0," * (zeros - 1) + b"0]}}")
        peak_after = peak_memory_kb(proc.pid)
        print(f"peak memory before the array of {zeros} zeros {peak_before >> 10} MB, after {peak_after >> 10} MB")
        check(status == 200 and envelope["ok"] is False and envelope["error"]["rule"] == "system"
              and envelope["error"]["detail"].startswith("bad request: the call holds more values"),
              f"an array of {zeros} zeros is refused: {status} {str(envelope)[:120]}")
        check(peak_after - peak_before < 4 * (16 << 10),
              f"the array of zeros grew the program from {peak_before >> 10} MB to {peak_after >> 10} MB")

        status, _, _ = bridge.request("GET", "/__merivane/invoke")
        check(status == 405, f"GET of the command path: {status}")

        # Every answer says the connection ends with it, and it does.
        for method, path, body in [("GET", "/", None), ("POST", "/__merivane/invoke", b'{"name": "startup_state"}')]:
            status, headers, _ = bridge.request(method, path, body, {"Content-Type": "application/json"})
            check(headers.get("Connection") == "close", f"{method} {path} says Connection: close: {headers}")
        status, closed = exchange(port, f"GET / HTTP/1.1\r\nHost: {bridge.host}\r\n\r\n".encode())
        check(status == 200 and closed, f"the connection ends after its answer: {status} (closed {closed})")

        # A chunk that claims 2^64 - 1 bytes is refused at once, not waited for
        # until the deadline.
        huge_chunk = (f"POST /__merivane/invoke HTTP/1.1\r\nHost: {bridge.host}\r\n{SECRET_HEADER}: {bridge.token}\r\n"
                      "Content-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n"
                      "ffffffffffffffff\r\n{").encode()
        begun = time.monotonic()
        status, closed = exchange(port, huge_chunk, wait=5)
        check(status == 411 and closed and time.monotonic() - begun < 5,
              f"a chunk of 2^64 - 1 bytes is refused at once: {status} (closed {closed})")

        # The page runs only its own files and the inline scripts it was served
        # with, and talks to this server only.
        status, headers, page = bridge.request("GET", "/")
        policy = headers.get("Content-Security-Policy") or ""
        directives = {d.split()[0]: d.split()[1:] for d in policy.split(";") if d.strip()}
        check(directives.get("default-src") == ["'none'"] and directives.get("connect-src") == ["'self'"]
              and directives.get("frame-ancestors") == ["'none'"] and directives.get("base-uri") == ["'none'"],
              f"the page's policy allows only its own server: {policy!r}")
        inline = re.findall(rb"<script(?![^>]*\ssrc=)[^>]*>(.*?)</script>", page, re.S)
        hashes = {"'sha256-" + base64.b64encode(hashlib.sha256(text).digest()).decode() + "'" for text in inline}
        check(len(inline) >= 1 and set(directives.get("script-src", [])) == {"'self'"} | hashes,
              f"the policy runs the page's own scripts and its {len(inline)} inline ones only: {policy!r}")

        # A skipped version is a version: no other text reaches the file.
        before = bridge.invoke("get_app_prefs", {})[1]
        for version in ["9" * 100_000, "1.4.0\0", "v1.4.0", "1.4"]:
            status, envelope = bridge.invoke("skip_update_version", {"version": version})
            check(envelope["ok"] is False and envelope["error"]["detail"].startswith("bad version: ")
                  and "rule" not in envelope["error"],
                  f"skip_update_version {version[:20]!r} is refused: {str(envelope)[:120]}")
        check(bridge.invoke("get_app_prefs", {})[1] == before, "the refused versions changed nothing")

        # Requests whose address or size could be read two ways: the second
        # Host header or an absolute target would name another site, and a
        # size that is no count leaves the connection with no end to read to.
        # Each is answered at once and the connection closed; nothing runs.
        call = json.dumps({"name": "skip_update_version", "args": {"version": "9.9.9"}}).encode()

        def framed(target="/__merivane/invoke", hosts=(bridge.host,), length=str(len(call)), extra=()):
            lines = [f"POST {target} HTTP/1.1", *[f"Host: {h}" for h in hosts], f"{SECRET_HEADER}: {bridge.token}",
                     "Content-Type: application/json", *([f"Content-Length: {length}"] if length is not None else []),
                     *extra]
            return ("\r\n".join(lines) + "\r\n\r\n").encode() + call

        size = len(call)
        framing = [
            ("a foreign Host before the right one", dict(hosts=("evil.example", bridge.host))),
            ("a foreign Host after the right one", dict(hosts=(bridge.host, "evil.example"))),
            ("the right Host twice", dict(hosts=(bridge.host, bridge.host))),
            ("an absolute target on another host", dict(target="http://evil.example/__merivane/invoke")),
            ("an absolute target on another port", dict(target=f"http://127.0.0.1:{port + 1}/__merivane/invoke")),
            ("an absolute target with a user", dict(target=f"http://user@{bridge.host}/__merivane/invoke")),
        ]
        for length in ["-1", f"+{size}", f"{size}.0", "abc", "", f"0x{size:x}", f"{size}, {size}",
                       "99999999999999999999999"]:
            framing.append((f"Content-Length {length!r}", dict(length=length)))
        framing += [
            ("Content-Length twice", dict(extra=[f"Content-Length: {size}"])),
            ("Content-Length beside chunks", dict(extra=["Transfer-Encoding: chunked"])),
        ]
        before = bridge.invoke("get_app_prefs", {})[1]
        for what, kw in framing:
            status, closed = exchange(port, framed(**kw))
            check(status == 400 and closed, f"{what}: answered 400 and closed, not {status} (closed {closed})")
        check(bridge.invoke("get_app_prefs", {})[1] == before, "the requests that could not be framed changed nothing")
        check(answers_within(bridge, 10), "still answers after the requests that could not be framed")
    finally:
        proc.send_signal(signal.SIGTERM)
        code = proc.wait(timeout=30)
    check(code == 0, f"SIGTERM ends with 0, not {code}")

    port = free_port()
    proc, url = start(work, "--port", str(port))
    check(url.startswith(f"http://127.0.0.1:{port}/?token="), f"--port is honoured: {url}")
    second = Bridge(url)
    check(second.token != bridge.token, "each start makes a new secret")
    second.first_load()
    status, envelope = second.invoke("quit_app", {})
    check(envelope == {"ok": True, "value": None}, f"quit_app answers null: {envelope}")
    code = proc.wait(timeout=30)
    check(code == 0, f"quit_app ends with 0, not {code}")

    # Short of descriptors: more idle connections than the process may open
    # files. The listener keeps answering while they are open, by closing the
    # oldest idle ones, and after they are gone.
    proc, url = start(work, descriptors=64)
    third = Bridge(url)
    idle = []
    try:
        try:
            for _ in range(70):
                idle.append(socket.create_connection(("127.0.0.1", third.port), timeout=10))
        except OSError:
            pass  # a listener that stopped accepting: the checks below say so
        check(answers_within(third, 10),
              f"a call is answered while {len(idle)} idle connections are open under a limit of 64 descriptors")
        for s in idle:
            s.close()
        idle = []
        check(answers_within(third, 10), "a call is answered after the idle connections closed")

        # A connection that sends nothing, or never finishes its request,
        # is closed after a while rather than held for good.
        silent = socket.create_connection(("127.0.0.1", third.port), timeout=30)
        unfinished = socket.create_connection(("127.0.0.1", third.port), timeout=30)
        unfinished.sendall(f"POST /__merivane/invoke HTTP/1.1\r\nHost: {third.host}\r\n".encode())
        begun = time.monotonic()
        for what, s in [("a silent connection", silent), ("an unfinished request", unfinished)]:
            try:
                ended = s.recv(1) == b""
            except ConnectionResetError:
                ended = True
            except socket.timeout:
                ended = False
            s.close()
            check(ended and time.monotonic() - begun < 20, f"{what} is closed within 20 s: {ended}")
    finally:
        for s in idle:
            s.close()
        proc.send_signal(signal.SIGTERM)
        code = proc.wait(timeout=30)
    check(code == 0, f"SIGTERM under a limit of 64 descriptors ends with 0, not {code}")

print(f"{checks[0] - len(failures)} passed, {len(failures)} failed")
sys.exit(1 if failures else 0)
