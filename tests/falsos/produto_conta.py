# A local fake of the product server's account routes, on 127.0.0.1, for the real app's sign-in test: sign-in
# (fulana / segredo), the signed-in user, three unread notifications, an icon captcha whose right answer is "star",
# and a sign-up that needs activation. Prints its port, then serves until killed; every request (method, path,
# Authorization present or not, body) goes to stderr as one JSON line. The shell page runs on its own scheme, so
# the answers allow any origin and the preflight of a JSON request with a bearer token.
import http.server, json, sys

from servir import servir

TOKEN = "tk.fulana.1"
USUARIO = {"_id": "u1", "username": "fulana", "displayName": "Fulana de Tal"}


class Pedidos(http.server.BaseHTTPRequestHandler):
    def _responder(self, status, corpo):
        dados = json.dumps(corpo, ensure_ascii=False).encode()
        self.send_response(status)
        self.send_header("Access-Control-Allow-Origin", "*")
        self.send_header("Access-Control-Allow-Headers", "Content-Type, Authorization")
        self.send_header("Access-Control-Allow-Methods", "GET, POST, PUT, OPTIONS")
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(dados)))
        self.end_headers()
        self.wfile.write(dados)

    def _registrar(self, corpo=None):
        linha = {"metodo": self.command, "caminho": self.path, "autorizado": bool(self.headers.get("Authorization")), "corpo": corpo}
        print(json.dumps(linha, ensure_ascii=False), file=sys.stderr, flush=True)

    def _logado(self):
        return self.headers.get("Authorization") == "Bearer " + TOKEN

    def do_OPTIONS(self):
        self.send_response(204)
        self.send_header("Access-Control-Allow-Origin", "*")
        self.send_header("Access-Control-Allow-Headers", "Content-Type, Authorization")
        self.send_header("Access-Control-Allow-Methods", "GET, POST, PUT, OPTIONS")
        self.send_header("Content-Length", "0")
        self.end_headers()

    def do_GET(self):
        self._registrar()
        if self.path == "/api/auth/me":
            return self._responder(200, {"user": USUARIO}) if self._logado() else self._responder(401, {"message": "entre de novo"})
        if self.path == "/api/notifications":
            return self._responder(200, [{"read": False}, {"read": False}, {"read": False}, {"read": True}])
        if self.path == "/api/captcha/challenge?lang=pt":
            return self._responder(200, {"challengeId": "c1", "instruction": "Toque na estrela",
                                         "options": ["heart", "star", "car", "airplane", "pizza", "rocket"]})
        self._responder(404, {})

    def do_POST(self):
        n = min(int(self.headers.get("Content-Length") or 0), 64 * 1024)
        texto = self.rfile.read(n).decode("utf-8", "replace")
        try:
            corpo = json.loads(texto) if texto else None
        except ValueError:
            corpo = texto
        # The password never goes to the log.
        self._registrar({k: v for k, v in corpo.items() if k != "password"} if isinstance(corpo, dict) else corpo)
        if self.path == "/api/auth/login":
            ok = isinstance(corpo, dict) and corpo.get("email") == "fulana" and corpo.get("password") == "segredo"
            return self._responder(200, {"token": TOKEN}) if ok else self._responder(401, {"message": "Usuário ou senha incorretos."})
        if self.path == "/api/captcha/verify":
            if isinstance(corpo, dict) and corpo.get("selectedIcon") == "star":
                return self._responder(200, {"captchaToken": "cap-ok"})
            return self._responder(400, {"message": "Não foi esse. Tente de novo."})
        if self.path == "/api/auth/signup":
            return self._responder(200, {})
        self._responder(404, {})

    def log_message(self, *a):
        pass


servir(Pedidos)
