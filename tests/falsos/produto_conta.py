# A local fake of the product server's account routes, on 127.0.0.1, for the real app's sign-in and profile tests:
# sign-in (fulana / segredo), the signed-in user with her follow lists, another person's page with her posts, three unread notifications (all read once
# the page marks them), an icon captcha whose right answer is "star", and a sign-up that needs activation. Prints its port, then serves until killed; every request (method, path,
# Authorization present or not, body) goes to stderr as one JSON line. The shell page runs on its own scheme, so
# the answers allow any origin and the preflight of a JSON request with a bearer token.
import json

from produto_base import PedidosProduto
from servir import servir

TOKEN = "tk.fulana.1"
USUARIO = {"_id": "u1", "username": "fulana", "displayName": "Fulana de Tal", "bio": "Gosto de mapas e de trilhas.", "following": ["u2"]}
# The profile's people: who follows Fulana and whom she follows (counts beyond the lists, as the server pages them).
BELTRANA = {"_id": "u2", "username": "beltrana", "displayName": "Beltrana"}
CICLANA = {"_id": "u3", "username": "ciclana", "displayName": "Ciclana Souza"}
SEGUIDORES = {"total": 12, "users": [BELTRANA, CICLANA]}
SEGUINDO = {"total": 3, "users": [BELTRANA]}
# Three unread of four until the page marks them all read.
NOTIFICACOES = [
    {"type": "like", "read": False, "messagePreview": "curtiu seu vídeo", "createdAt": "2026-12-16T06:00:00Z", "sender": BELTRANA},
    {"type": "follow", "read": False, "messagePreview": "começou a seguir você", "createdAt": "2026-12-15T06:00:00Z", "sender": CICLANA},
    {"type": "credit", "read": False, "messagePreview": "Você ganhou créditos", "createdAt": "2026-12-01T06:00:00Z"},
    {"type": "message", "read": True, "messagePreview": "Oi!", "createdAt": "2026-11-01T06:00:00Z", "senderInfo": BELTRANA},
]
lidas = False
# Beltrana's page: her posts as the feed's cards show them (no picture, so nothing is fetched from elsewhere); the
# same post twice, as the server can page it.
POSTS_BELTRANA = [
    {"_id": "p1", "content": "Mapas do sul", "user": "u2", "createdAt": "2026-12-10T06:00:00Z"},
    {"_id": "p2", "content": "Trilhas da serra", "user": "u2", "createdAt": "2026-12-09T06:00:00Z"},
    {"_id": "p1", "content": "Mapas do sul", "user": "u2", "createdAt": "2026-12-10T06:00:00Z"},
]


class Pedidos(PedidosProduto):
    def _registrar(self, corpo=None):
        linha = {"metodo": self.command, "caminho": self.path, "autorizado": bool(self.headers.get("Authorization")), "corpo": corpo}
        self._registrar_linha(linha)

    def _logado(self):
        return self.headers.get("Authorization") == "Bearer " + TOKEN

    def do_GET(self):
        self._registrar()
        if self.path == "/api/auth/me":
            return self._responder(200, {"user": USUARIO}) if self._logado() else self._responder(401, {"message": "entre de novo"})
        if self.path == "/api/notifications":
            return self._responder(200, [dict(n, read=lidas or n["read"]) for n in NOTIFICACOES])
        caminho, _, consulta = self.path.partition("?")
        if caminho in ("/api/users/u1/followers", "/api/users/u1/following") and self._logado():
            lista = SEGUIDORES if caminho.endswith("followers") else SEGUINDO
            return self._responder(200, lista if consulta != "limit=1" else {"total": lista["total"], "users": lista["users"][:1]})
        if caminho == "/api/users/u2":
            return self._responder(200, BELTRANA)
        if caminho == "/api/posts" and "username=beltrana" in consulta.split("&"):
            return self._responder(200, {"posts": POSTS_BELTRANA})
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

    def do_PUT(self):
        global lidas
        self._registrar()
        if self.path == "/api/notifications/read-all" and self._logado():
            lidas = True
            return self._responder(200, {})
        self._responder(404, {})



servir(Pedidos)
