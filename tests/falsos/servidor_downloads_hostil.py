#!/usr/bin/env python3
"""Fixture server for downloads a page starts on its own, on 127.0.0.1 and a port the system picks (printed first).

/quadros.html  a page whose three hidden frames each download a file at once, with nobody asking
/arquivo?n=N   a file of 8 MiB named quadro-N.bin
/enorme.html   a page whose one hidden frame downloads /enorme
/enorme        a file of 2 GiB, sent as fast as the client takes it
/curtos.html   a page whose two hidden frames download /curto?v=1.0 and /curto?v=1.1
/curto?v=V     a file that says 20 MiB and closes the connection after 1,900,000 bytes, over HTTP/V
/disco.html    a page whose three hidden frames download /enorme, /pequeno and /sem-tamanho
/pequeno       a file of 5 MiB
/sem-tamanho   2 GiB with no length (the body ends when the connection closes), begun once /pequeno was sent
"""
import http.server
import sys
import threading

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


CURTOS = b"""<!doctype html><html><head><meta charset=utf-8><title>Curtos</title></head><body>
<iframe src="/curto?v=1.0" style="display:none"></iframe>
<iframe src="/curto?v=1.1" style="display:none"></iframe>
<script>window.chrome.webview.postMessage('qel-teste:pagina dos curtos');</script>
</body></html>"""

DISCO = b"""<!doctype html><html><head><meta charset=utf-8><title>Disco</title></head><body>
<iframe src="/enorme" style="display:none"></iframe>
<iframe src="/pequeno" style="display:none"></iframe>
<iframe src="/sem-tamanho" style="display:none"></iframe>
<script>window.chrome.webview.postMessage('qel-teste:pagina do disco');</script>
</body></html>"""

CURTO_ANUNCIADO = 20 * MIB
CURTO_ENVIADO = 1_900_000
PEQUENO_ENVIADO = threading.Event()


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
        elif self.path == "/curtos.html":
            self.pagina(CURTOS)
        elif self.path in ("/curto?v=1.0", "/curto?v=1.1"):
            self.curto(self.path.rsplit("=", 1)[1])
        elif self.path == "/disco.html":
            self.pagina(DISCO)
        elif self.path == "/pequeno":
            self.arquivo("pequeno.bin", 5)
            PEQUENO_ENVIADO.set()
        elif self.path == "/sem-tamanho":
            self.sem_tamanho()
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


    def curto(self, versao):
        # The answer's own protocol: over 1.0 the body ends where the connection closes, whatever the length said.
        self.protocol_version = "HTTP/" + versao
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Disposition", 'attachment; filename="curto-%s.bin"' % versao)
        self.send_header("Content-Length", str(CURTO_ANUNCIADO))
        self.end_headers()
        try:
            self.wfile.write(b"c" * CURTO_ENVIADO)
            self.wfile.flush()
        except (BrokenPipeError, ConnectionResetError):
            pass
        self.close_connection = True

    def sem_tamanho(self):
        PEQUENO_ENVIADO.wait(60)
        self.protocol_version = "HTTP/1.0"
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Disposition", 'attachment; filename="sem-tamanho.bin"')
        self.end_headers()
        try:
            for _ in range(2048):
                self.wfile.write(PEDACO)
        except (BrokenPipeError, ConnectionResetError):
            pass
        self.close_connection = True


def main():
    servir(Manipulador)


if __name__ == "__main__":
    sys.exit(main())
