"""What the fakes of the product server share. The shell page runs on its own scheme, so every answer allows any
origin and the preflight of a JSON request with a bearer token. Each request goes to stderr as one JSON line, written
whole under a lock: the server's threads would otherwise interleave two requests on one line."""

import http.server, json, sys, threading

_TRAVA_REGISTRO = threading.Lock()


class PedidosProduto(http.server.BaseHTTPRequestHandler):
    def _cabecalhos(self, status, tamanho, tipo="application/json"):
        self.send_response(status)
        self.send_header("Access-Control-Allow-Origin", "*")
        self.send_header("Access-Control-Allow-Headers", "Content-Type, Authorization")
        self.send_header("Access-Control-Allow-Methods", "GET, POST, PUT, OPTIONS")
        self.send_header("Content-Type", tipo)
        self.send_header("Content-Length", str(tamanho))
        self.end_headers()

    def _responder(self, status, corpo, tipo="application/json"):
        """corpo: a JSON value, or the text itself for another `tipo`."""
        dados = (json.dumps(corpo, ensure_ascii=False) if tipo == "application/json" else corpo).encode()
        self._cabecalhos(status, len(dados), tipo)
        self.wfile.write(dados)

    def _registrar_linha(self, linha):
        with _TRAVA_REGISTRO:
            sys.stderr.write(json.dumps(linha, ensure_ascii=False) + "\n")
            sys.stderr.flush()

    def do_OPTIONS(self):
        self._cabecalhos(204, 0)

    def log_message(self, *a):
        pass
