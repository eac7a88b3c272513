#!/usr/bin/env python3
"""Fixture server for downloads a page starts on its own, on 127.0.0.1 and a port the system picks (printed first).

/quadros.html  a page whose three hidden frames each download a file at once, with nobody asking
/arquivo?n=N   a file of 8 MiB named quadro-N.bin
/enorme.html   a page whose one hidden frame downloads /enorme
/enorme        a file of 2 GiB, sent as fast as the client takes it
"""
import http.server
import sys

from servir import servir

MIB = 1024 * 1024
PEDACO = b"q" * MIB

QUADROS = b"""<!doctype html><html><head><meta charset=utf-8><title>Quadros</title></head><body style="margin:0;height:100vh;background:#c63">
<h1>Uma p\xc3\xa1gina com an\xc3\xbancios</h1>
<iframe src="/arquivo?n=1" style="display:none"></iframe>
<iframe src="/arquivo?n=2" style="display:none"></iframe>
<iframe src="/arquivo?n=3" style="display:none"></iframe>
<script>window.chrome.webview.postMessage('qel-teste:pagina dos quadros');</script>
</body></html>"""

ENORME = b"""<!doctype html><html><head><meta charset=utf-8><title>Enorme</title></head><body>
<iframe src="/enorme" style="display:none"></iframe>
<script>window.chrome.webview.postMessage('qel-teste:pagina enorme');</script>
</body></html>"""


class Manipulador(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_GET(self):
        if self.path == "/quadros.html":
            self.pagina(QUADROS)
        elif self.path == "/enorme.html":
            self.pagina(ENORME)
        elif self.path.startswith("/arquivo?n="):
            self.arquivo("quadro-%s.bin" % self.path.rsplit("=", 1)[1][:3], 8)
        elif self.path == "/enorme":
            self.arquivo("enorme.bin", 2048)
        else:
            self.send_response(404)
            self.send_header("Content-Length", "0")
            self.end_headers()

    def pagina(self, corpo):
        self.send_response(200)
        self.send_header("Content-Type", "text/html; charset=utf-8")
        self.send_header("Content-Length", str(len(corpo)))
        self.end_headers()
        self.wfile.write(corpo)

    def arquivo(self, nome, mib):
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Disposition", 'attachment; filename="%s"' % nome)
        self.send_header("Content-Length", str(mib * MIB))
        self.end_headers()
        try:
            for _ in range(mib):
                self.wfile.write(PEDACO)
        except (BrokenPipeError, ConnectionResetError):
            pass


def main():
    servir(Manipulador)


if __name__ == "__main__":
    sys.exit(main())
