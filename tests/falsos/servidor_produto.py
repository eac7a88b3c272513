# A local fake of the product server's trail routes, on 127.0.0.1: GET /api/trilhas/correcoes answers the
# corrections given on the command line (a JSON list) for any trail; POST /api/trilhas/feedback takes a vote.
# Prints its port, then serves until killed; every request (method, path, body) goes to stderr as one JSON line.
# The shell page runs on its own scheme, so the answers allow any origin and the preflight of a JSON request.
import http.server, json, sys

from servir import servir

CORRECOES = json.loads(sys.argv[1]) if len(sys.argv) > 1 else []


class Pedidos(http.server.BaseHTTPRequestHandler):
    def _cabecalhos(self, status, tamanho):
        self.send_response(status)
        self.send_header("Access-Control-Allow-Origin", "*")
        self.send_header("Access-Control-Allow-Headers", "Content-Type, Authorization")
        self.send_header("Access-Control-Allow-Methods", "GET, POST, OPTIONS")
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(tamanho))
        self.end_headers()

    def _registrar(self, corpo=None):
        print(json.dumps({"metodo": self.command, "caminho": self.path, "corpo": corpo}, ensure_ascii=False), file=sys.stderr, flush=True)

    def do_OPTIONS(self):
        self._registrar()
        self._cabecalhos(204, 0)

    def do_GET(self):
        self._registrar()
        if not self.path.startswith("/api/trilhas/correcoes?"):
            self._cabecalhos(404, 0)
            return
        corpo = json.dumps({"correcoes": CORRECOES}).encode()
        self._cabecalhos(200, len(corpo))
        self.wfile.write(corpo)

    def do_POST(self):
        n = min(int(self.headers.get("Content-Length") or 0), 64 * 1024)
        texto = self.rfile.read(n).decode("utf-8", "replace")
        try:
            corpo = json.loads(texto)
        except ValueError:
            corpo = texto
        self._registrar(corpo)
        self._cabecalhos(200 if self.path == "/api/trilhas/feedback" else 404, 2)
        self.wfile.write(b"{}")

    def log_message(self, *a):
        pass


servir(Pedidos)
