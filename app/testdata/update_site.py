#!/usr/bin/env python3
"""A stand-in web site for the update check tests: HTTPS on 127.0.0.1.

Usage: update_site.py CERT KEY CASES_JSON. CASES_JSON maps a case name to
{"status": int, "body": str, "require_agent": str (else status 400), "length": int or null (a stated Content-Length;
absent: the real length; null: none, the body ends when the connection
closes), "delay": seconds before answering, "arrived": a file made when the
request arrives, "release": a file whose appearance the answer waits for
(30 s at most), "headers": {name: value},
"informational": a 1xx status sent, with a header, before the answer}.
The case is chosen by the first path segment: GET /NAME/version.php.
Beside the site runs a plain HTTP proxy that tunnels CONNECT requests to it,
as a proxy on the user's network would.
Prints the site's port on the first line of stdout and the proxy's on the
second, then serves until killed.
"""
import http.server
import json
import os
import select
import socket
import socketserver
import ssl
import sys
import threading
import time

cert, key, cases_path = sys.argv[1:4]
with open(cases_path, encoding="utf-8") as f:
    CASES = json.load(f)


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def log_message(self, *args):
        pass

    def do_GET(self):
        parts = self.path.split("/")
        case = CASES.get(parts[1]) if len(parts) == 3 and parts[2] == "version.php" else None
        if case is None:
            self.send_response(404)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        if "arrived" in case:
            open(case["arrived"], "w").close()
        if "release" in case:
            deadline = time.time() + 30
            while not os.path.exists(case["release"]) and time.time() < deadline:
                time.sleep(0.01)
        time.sleep(case.get("delay", 0))
        if "require_agent" in case and self.headers.get("User-Agent") != case["require_agent"]:
            case = {"status": 400}
        body = case.get("body", "").encode("utf-8")
        if "informational" in case:
            self.send_response_only(case["informational"])
            self.send_header("Link", "</style.css>; rel=preload; as=style")
            self.end_headers()
        self.send_response(case.get("status", 200))
        for name, value in case.get("headers", {}).items():
            self.send_header(name, value)
        if "length" not in case:
            self.send_header("Content-Length", str(len(body)))
        elif case["length"] is not None:
            self.send_header("Content-Length", str(case["length"]))
        self.end_headers()
        try:
            self.wfile.write(body)
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
            pass


class Tunnel(socketserver.StreamRequestHandler):
    """Answers CONNECT host:port with 200 and then relays bytes both ways."""

    def handle(self):
        request = self.rfile.readline().decode("latin-1").split()
        while self.rfile.readline() not in (b"\r\n", b"\n", b""):
            pass
        if len(request) < 2 or request[0] != "CONNECT":
            self.wfile.write(b"HTTP/1.1 405 Method Not Allowed\r\nContent-Length: 0\r\n\r\n")
            return
        host, _, port = request[1].rpartition(":")
        try:
            upstream = socket.create_connection((host, int(port)), timeout=10)
        except OSError:
            self.wfile.write(b"HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n")
            return
        self.wfile.write(b"HTTP/1.1 200 Connection established\r\nProxy-Agent: test\r\n\r\n")
        self.wfile.flush()
        with upstream:
            ends = [self.connection, upstream]
            while True:
                ready, _, _ = select.select(ends, [], [], 10)
                if not ready:
                    return
                for end in ready:
                    data = end.recv(65536)
                    if not data:
                        return
                    (upstream if end is self.connection else self.connection).sendall(data)


class TunnelServer(socketserver.ThreadingTCPServer):
    daemon_threads = True


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)
server.socket = context.wrap_socket(server.socket, server_side=True)
proxy = TunnelServer(("127.0.0.1", 0), Tunnel)
threading.Thread(target=proxy.serve_forever, daemon=True).start()
print(server.server_address[1], flush=True)
print(proxy.server_address[1], flush=True)
server.serve_forever()
