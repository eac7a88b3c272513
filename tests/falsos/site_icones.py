#!/usr/bin/env python3
"""A site and a favicon service on one local port, for atalho_icone through qel-comando.

Prints the port on standard output, then logs every request path (with its query) on standard error, one per line.
The page declares an apple-touch-icon on 127.0.0.2 and an icon on its own host: both are internal addresses, so a
guarded fetch never asks for them. The service answers 404 for this host; /favicon.ico answers a small ICO.
"""
import http.server
import sys

from servir import servir

ICO = b"\x00\x00\x01\x00\x01\x00" + b"i" * 40


class Pedido(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def do_GET(self):
        print(self.path, file=sys.stderr, flush=True)
        porta = self.server.server_address[1]
        if self.path == "/":
            corpo = ('<html><head><link rel="apple-touch-icon" href="http://127.0.0.2:%d/toque.png">'
                     '<LINK REL=ICON SIZES=32x32 HREF=/icone.png></head><body>oi</body></html>' % porta).encode()
            self.responder(200, "text/html; charset=utf-8", corpo)
        elif self.path == "/favicon.ico":
            self.responder(200, "image/x-icon", ICO)
        elif self.path in ("/toque.png", "/icone.png"):
            self.responder(200, "image/png", b"\x89PNG\r\n\x1a\n" + b"p" * 40)
        else:
            self.responder(404, "text/plain", b"nada")

    def responder(self, status, tipo, corpo):
        self.send_response(status)
        self.send_header("Content-Type", tipo)
        self.send_header("Content-Length", str(len(corpo)))
        self.end_headers()
        self.wfile.write(corpo)


servir(Pedido)
