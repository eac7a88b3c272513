#!/usr/bin/env python3
"""Fixture server for the downloads' end-to-end test, on 127.0.0.1 and a port the system picks (printed first).

/pagina.html  a site page that starts a download, asks for it again, then starts a slow one (see its script)
/arquivo      a small file with a Content-Disposition name that tries to climb out of the download folder
/lento        a file that never ends: 1 KiB every 200 ms, until the client goes
"""
import http.server
import sys
import time

from servir import servir

ARQUIVO = b"conteudo do arquivo de teste\n" * 64

PAGINA = b"""<!doctype html><html><head><title>Downloads</title></head><body style="margin:0;height:100vh;background:#36c">
<h1>baixar</h1><a id="a" href="/arquivo">arquivo</a> <a id="l" href="/lento">lento</a>
<script>
const avisar = (m) => window.chrome.webview.postMessage(m);
const clicar = (id) => document.getElementById(id).click();
avisar('qel-teste:pagina de downloads');
setTimeout(() => { clicar('a'); avisar('qel-teste:clicou 1'); }, 500);
setTimeout(() => { clicar('a'); avisar('qel-teste:clicou 2'); }, 3500);
setTimeout(() => { clicar('l'); avisar('qel-teste:clicou lento'); }, 6500);
</script></body></html>"""


class Manipulador(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_GET(self):
        if self.path == "/pagina.html":
            self.responder(200, "text/html; charset=utf-8", PAGINA)
        elif self.path == "/arquivo":
            self.responder(200, "application/octet-stream", ARQUIVO,
                           {"Content-Disposition": 'attachment; filename="../../x.txt"'})
        elif self.path == "/lento":
            self.send_response(200)
            self.send_header("Content-Type", "application/octet-stream")
            self.send_header("Content-Disposition", 'attachment; filename="lento.bin"')
            self.send_header("Connection", "close")
            self.end_headers()
            try:
                while True:
                    self.wfile.write(b"l" * 1024)
                    self.wfile.flush()
                    time.sleep(0.2)
            except (BrokenPipeError, ConnectionResetError):
                pass
        else:
            self.responder(404, "text/plain", b"nada")

    def responder(self, codigo, tipo, corpo, extra=None):
        self.send_response(codigo)
        self.send_header("Content-Type", tipo)
        self.send_header("Content-Length", str(len(corpo)))
        for k, v in (extra or {}).items():
            self.send_header(k, v)
        self.end_headers()
        self.wfile.write(corpo)


def main():
    servir(Manipulador)


if __name__ == "__main__":
    sys.exit(main())
