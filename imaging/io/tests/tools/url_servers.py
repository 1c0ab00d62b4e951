#!/usr/bin/python3
"""Servers on 127.0.0.1 for the URL loading tests.

    url_servers.py FOLDER

FOLDER holds pic.png (and sub/pic.png for FTP); cert.pem/key.pem there make
the https server. Writes "ports http=N proxy=N ftp=N https=N" as its first
line, then serves until killed. The proxy records every request it gets to
FOLDER/proxy.log (request line and the Proxy-Authorization header) and
answers with pic.png itself.
"""
import base64
import http.server
import os
import ssl
import sys
import threading
import time

folder = sys.argv[1]
with open(os.path.join(folder, "pic.png"), "rb") as f:
    picture = f.read()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def send_body(self, body, status=200, kind="image/png", length=None):
        self.send_response(status)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(body) if length is None else length))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        path = self.path
        if path == "/pic.png":
            self.send_body(picture)
        elif path == "/missing.png":
            # An error page that holds a picture must still fail.
            self.send_body(picture, status=404)
        elif path == "/moved":
            self.send_response(302)
            self.send_header("Location", "/pic.png")
            self.send_header("Content-Length", "0")
            self.end_headers()
        elif path == "/to-file":
            self.send_response(302)
            self.send_header("Location", "file://" + os.path.join(folder, "pic.png"))
            self.send_header("Content-Length", "0")
            self.end_headers()
        elif path == "/private/pic.png":
            expected = "Basic " + base64.b64encode(b"anna:s3cret").decode()
            if self.headers.get("Authorization") != expected:
                self.send_response(401)
                self.send_header("WWW-Authenticate", 'Basic realm="test"')
                self.send_header("Content-Length", "0")
                self.end_headers()
            else:
                self.send_body(picture)
        elif path == "/cut.png":
            # Promises more than it sends, then hangs up.
            self.send_response(200)
            self.send_header("Content-Type", "image/png")
            self.send_header("Content-Length", str(len(picture) + 1000))
            self.end_headers()
            self.wfile.write(picture)
            self.wfile.flush()
            self.close_connection = True
        elif path == "/slow.png":
            # A known length in many blocks, so that progress and aborts can act.
            body = picture + b"\0" * 400000
            self.send_response(200)
            self.send_header("Content-Type", "image/png")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            for i in range(0, len(body), 16384):
                try:
                    self.wfile.write(body[i:i + 16384])
                    self.wfile.flush()
                except OSError:
                    return
                time.sleep(0.01)
        elif path == "/big":
            body = b"\0" * 300000
            self.send_body(body, kind="application/octet-stream")
        else:
            self.send_body(b"no", status=404, kind="text/plain")


class Proxy(Handler):
    def do_GET(self):
        with open(os.path.join(folder, "proxy.log"), "a") as log:
            log.write("%s %s\n" % (self.command, self.path))
            log.write("Proxy-Authorization: %s\n" % self.headers.get("Proxy-Authorization", ""))
            log.write("Authorization: %s\n" % self.headers.get("Authorization", ""))
        self.send_body(picture)


def serve(server):
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server.server_address[1]


ports = {}
ports["http"] = serve(http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler))
ports["proxy"] = serve(http.server.ThreadingHTTPServer(("127.0.0.1", 0), Proxy))

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer

authorizer = DummyAuthorizer()
authorizer.add_anonymous(folder)
FTPHandler.authorizer = authorizer
FTPHandler.passive_ports = None
ftp = FTPServer(("127.0.0.1", 0), FTPHandler)
ports["ftp"] = ftp.address[1]
threading.Thread(target=ftp.serve_forever, daemon=True).start()

cert = os.path.join(folder, "cert.pem")
if os.path.exists(cert):
    https = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, os.path.join(folder, "key.pem"))
    https.socket = context.wrap_socket(https.socket, server_side=True)
    ports["https"] = serve(https)

print("ports " + " ".join("%s=%d" % kv for kv in ports.items()), flush=True)
while True:
    time.sleep(3600)
