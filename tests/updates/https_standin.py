#!/usr/bin/env python3
"""A small HTTPS server on loopback for the update tests.

It makes a test certificate authority with trustme, writes the CA's
certificate (PEM) to --ca, and serves the files of --dir over HTTPS with a
certificate for 127.0.0.1 and localhost issued by that CA. Every request
line (path and query) is appended to --log. The first line on stdout is
"PORT <n>".

Paths:
  /slow/<name>  the file <name>, in 16 KB pieces with a pause after each
  /hang         accepts the request and never answers
  /<name>       the file <name> (the query is ignored); 404 when missing
"""
import argparse
import os
import ssl
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import urlsplit

import trustme


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--dir", required=True)
    ap.add_argument("--ca", required=True)
    ap.add_argument("--log", required=True)
    args = ap.parse_args()

    ca = trustme.CA()
    ca.cert_pem.write_to_path(args.ca)
    cert = ca.issue_cert("127.0.0.1", "localhost")
    ctx = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    cert.configure_cert(ctx)
    log_lock = threading.Lock()

    class Handler(BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *a):
            pass

        def send_file(self, name, slow):
            path = os.path.join(args.dir, os.path.basename(name))
            if not os.path.isfile(path):
                self.send_error(404)
                return
            with open(path, "rb") as f:
                data = f.read()
            self.send_response(200)
            self.send_header("Content-Type", "application/octet-stream")
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            step = 16 * 1024 if slow else len(data) or 1
            for i in range(0, len(data), step):
                try:
                    self.wfile.write(data[i:i + step])
                    self.wfile.flush()
                except OSError:
                    return
                if slow:
                    time.sleep(0.05)

        def do_GET(self):
            with log_lock, open(args.log, "a") as f:
                f.write(self.path + "\n")
            path = urlsplit(self.path).path
            if path == "/hang":
                time.sleep(3600)
                return
            if path.startswith("/slow/"):
                self.send_file(path[len("/slow/"):], True)
            else:
                self.send_file(path.lstrip("/").split("/")[-1], False)

    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    # The handshake runs in the request's thread, so a client that never
    # starts one holds up nobody else.
    server.socket = ctx.wrap_socket(server.socket, server_side=True, do_handshake_on_connect=False)
    print("PORT %d" % server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
