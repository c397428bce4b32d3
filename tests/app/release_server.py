"""A loopback HTTPS server for the release-check tests.

Usage: release_server.py CERT KEY. Binds 127.0.0.1 on a free port, prints the port, and answers
/<case>/releases/latest.txt for the cases below. It stops when its standard input closes or after a minute.
"""
import gzip
import os
import ssl
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def reply(self, code, body=b"", headers=()):
        self.send_response(code)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        case, _, rest = self.path.lstrip("/").partition("/")
        if rest != "releases/latest.txt":
            return self.reply(404, b"not found")
        if self.headers.get("User-Agent") != "Vantric/0.3.0":
            return self.reply(403, b"unexpected user agent")
        port = self.server.server_address[1]
        if case == "newer":
            return self.reply(200, b"0.4.0\n")
        if case == "same":
            return self.reply(200, b"0.3.0")
        if case == "invalid":
            return self.reply(200, b"v0.4.0")
        if case == "binary":
            return self.reply(200, b"\xff\xfe0.4.0")
        if case == "gzip":
            if "gzip" not in self.headers.get("Accept-Encoding", ""):
                return self.reply(406, b"gzip expected")
            return self.reply(200, gzip.compress(b"0.3.1\n"), [("Content-Encoding", "gzip")])
        if case == "redirect-https":
            return self.reply(302, b"", [("Location", f"https://127.0.0.1:{port}/newer/releases/latest.txt")])
        if case == "redirect-http":
            return self.reply(302, b"", [("Location", f"http://127.0.0.1:{port}/newer/releases/latest.txt")])
        if case == "huge":
            return self.reply(200, b"0" * (1024 * 1024))
        if case == "gzip-huge":
            return self.reply(200, gzip.compress(b"0" * (1024 * 1024)), [("Content-Encoding", "gzip")])
        if case == "redirect-loop":
            return self.reply(302, b"", [("Location", f"https://127.0.0.1:{port}/redirect-loop/releases/latest.txt")])
        if case == "gzip-broken":
            return self.reply(200, b"\x1f\x8b\x08\x00 not really deflate data", [("Content-Encoding", "gzip")])
        if case == "stall":
            time.sleep(3)
            return self.reply(200, b"0.4.0")
        if case == "stall-body":
            # The answer starts at once, then its body stops half-way.
            self.send_response(200)
            self.send_header("Content-Length", "5")
            self.end_headers()
            self.wfile.write(b"0.4")
            self.wfile.flush()
            time.sleep(3)
            self.wfile.write(b".0")
            return None
        return self.reply(404, b"unknown case")


class QuietServer(ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        pass  # clients that hang up early (capped bodies, time-outs) are expected


def main():
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(sys.argv[1], sys.argv[2])
    server = QuietServer(("127.0.0.1", 0), Handler)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    print(server.server_address[1], flush=True)

    def stop_when_parent_goes():
        sys.stdin.read()
        os._exit(0)

    threading.Thread(target=stop_when_parent_goes, daemon=True).start()
    threading.Timer(60, lambda: os._exit(0)).start()
    server.serve_forever()


if __name__ == "__main__":
    main()
