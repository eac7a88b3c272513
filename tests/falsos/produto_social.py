# A local fake of the product server for the real app's chat test, on 127.0.0.1: sign-in (fulana / segredo), the
# signed-in user, no notifications, the profiles of the two people of the chat (GET /api/users/<id>) and two groups,
# the first owned by the signed-in user, private, with one post and one request to join. Prints its port, then
# serves until killed; every request (method, path, Authorization present or not) goes to stderr as one JSON line.
# The shell page runs on its own scheme, so the answers allow any origin and the preflight of a JSON request with a
# bearer token.
import json

from produto_base import PedidosProduto
from servir import servir

TOKEN = "tk.fulana.1"
USUARIO = {"_id": "u1", "username": "fulana", "displayName": "Fulana de Tal"}
PERFIS = {"u1": USUARIO, "u2": {"_id": "u2", "username": "beltrano", "displayName": "Beltrano Souza"}}
GRUPOS = [{"_id": "g1", "name": "Trilhas do Sul", "description": "Caminhadas no fim de semana", "membersCount": 1520},
          {"_id": "g2", "name": "Leitura de Domingo", "members": ["u1", "u2"]}]
ROTAS = {
    "/api/notifications": [],
    "/api/communities/user/mine": {"communities": GRUPOS},
    "/api/communities/g1": {"owner": "u1", "isPrivate": True, "isMember": True, "canManage": True, "pendingRequests": 1},
    "/api/communities/g1/posts?limit=30": {"posts": [
        {"_id": "p1", "title": "Roteiro de sábado", "content": "Saímos às 7h da praça.", "userInfo": USUARIO,
         "createdAt": "2026-01-02T10:00:00Z"}]},
    "/api/communities/g1/requests": [{"user": "u2", "userInfo": PERFIS["u2"], "requestedAt": "2026-01-03T10:00:00Z"}],
}
ROTAS.update({"/api/users/" + k: v for k, v in PERFIS.items()})


class Pedidos(PedidosProduto):
    def _registrar(self):
        linha = {"metodo": self.command, "caminho": self.path, "autorizado": bool(self.headers.get("Authorization"))}
        self._registrar_linha(linha)

    def _logado(self):
        return self.headers.get("Authorization") == "Bearer " + TOKEN

    def do_GET(self):
        self._registrar()
        if self.path == "/api/auth/me":
            return self._responder(200, {"user": USUARIO}) if self._logado() else self._responder(401, {"message": "entre de novo"})
        if self.path in ROTAS and self._logado():
            return self._responder(200, ROTAS[self.path])
        self._responder(404, {})

    def do_POST(self):
        self._registrar()
        n = min(int(self.headers.get("Content-Length") or 0), 64 * 1024)
        try:
            corpo = json.loads(self.rfile.read(n).decode("utf-8", "replace") or "null")
        except ValueError:
            corpo = None
        if self.path == "/api/auth/login":
            ok = isinstance(corpo, dict) and corpo.get("email") == "fulana" and corpo.get("password") == "segredo"
            return self._responder(200, {"token": TOKEN}) if ok else self._responder(401, {"message": "Usuário ou senha incorretos."})
        self._responder(404, {})



servir(Pedidos)
