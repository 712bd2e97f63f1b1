#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# A small internet-radio server for the tests, on the loopback only: serves
# one file as a stream with ICY metadata blocks, and the ways a server fails.
#   icy_server.py FILE        prints its port on the first line, then serves:
#   /radio     the file with "icy-metaint: 4000" and a new StreamTitle
#              ("Part 1", "Part 2", ...) every 3 blocks
#   /plain     the file with no metadata
#   /moved     a 302 redirect to /radio
#   /stall     the first 20000 bytes, then nothing (the connection stays open)
#   /missing   404
# It stops by itself after 120 s.
import http.server
import socketserver
import sys
import threading
import time

METAINT = 4000
data = open(sys.argv[1], "rb").read()


def metadata(text):
    body = ("StreamTitle='%s';" % text).encode("utf-8")
    blocks = (len(body) + 15) // 16
    return bytes([blocks]) + body.ljust(16 * blocks, b"\0")


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def log_message(self, *args):
        pass

    def do_GET(self):
        try:
            self.serve()
        except (BrokenPipeError, ConnectionResetError):
            pass

    def serve(self):
        if self.path == "/moved":
            self.send_response(302)
            self.send_header("Location", "/radio")
            self.end_headers()
            return
        if self.path not in ("/radio", "/plain", "/stall"):
            self.send_error(404)
            return
        icy = self.path == "/radio" and self.headers.get("Icy-MetaData") == "1"
        self.send_response(200)
        self.send_header("Content-Type", "audio/mpeg")
        if icy:
            self.send_header("icy-metaint", str(METAINT))
            self.send_header("icy-name", "test radio")
        self.end_headers()
        if self.path == "/stall":
            self.wfile.write(data[:20000])
            self.wfile.flush()
            time.sleep(60)
            return
        if not icy:
            self.wfile.write(data)
            return
        block = 0
        for at in range(0, len(data), METAINT):
            self.wfile.write(data[at:at + METAINT])
            if at + METAINT <= len(data):
                self.wfile.write(metadata("Part %d" % (block // 3 + 1)) if block % 3 == 0 else b"\0")
            block += 1


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True


server = Server(("127.0.0.1", 0), Handler)
print(server.server_address[1], flush=True)
threading.Timer(120, server.shutdown).start()
server.serve_forever()
