# A local fake of the product server and site, on 127.0.0.1. Trails: GET /api/trilhas/correcoes answers the
# corrections given on the command line (a JSON list) for any trail; POST /api/trilhas/feedback takes a vote.
# Feed: two categories, one page of eight video posts (covers and embed players served here too, so nothing
# leaves the machine), a search for "gato" with people and videos, the video host's comments of a post, and an
# update manifest whose installer address is plain http (so no update is ever offered). Prints its port, then
# serves until killed; every request (method, path, body) goes to stderr as one JSON line. The shell page runs
# on its own scheme, so the answers allow any origin and the preflight of a JSON request.
import json, re, sys, urllib.parse

from produto_base import PedidosProduto
from servir import servir

CORRECOES = json.loads(sys.argv[1]) if len(sys.argv) > 1 else []


CORES = ["#2E8B30", "#7C3AED", "#DC2626", "#0EA5E9", "#F59E0B", "#DB2777", "#14B8A6", "#6366F1"]
TITULOS = ["Como fazer pão em casa", "Trilha na Serra do Mar", "Aula de violão para iniciantes", "O céu de inverno",
           "Receita de brigadeiro", "Futebol de várzea", "Tour pelo Pelourinho", "Gatos dormindo"]


def post(base, n, **extra):
    p = {"_id": "p%d" % n, "content": TITULOS[n - 1], "image": "capas/%d.svg" % n,
         "embedPlayerUrl": "%s/embed/video%04d" % (base, n), "embedProvider": "youtube",
         "source": {"name": "Canal %d" % n, "youtubeViewCount": 1500 * n * n, "youtubeLikeCount": 40 * n,
                    "publishedAt": "2026-12-%02dT10:00:00Z" % (14 - n)},
         "description": "Descrição do vídeo %d." % n}
    p.update(extra)
    return p


def posts(base):
    lista = [post(base, n) for n in range(1, 9)]
    lista[1]["comments"] = [{"userInfo": {"_id": "u7", "displayName": "Marina Alves"}, "content": "Adorei as dicas!",
                             "createdAt": "2026-12-15T09:00:00Z"}]
    # Posted twice: the page shows it once.
    lista.append(post(base, 3, _id="p3-de-novo"))
    return lista


def capa(n):
    cor = CORES[(n - 1) % len(CORES)]
    return ('<svg xmlns="http://www.w3.org/2000/svg" width="640" height="360"><rect width="640" height="360" fill="%s"/>'
            '<circle cx="320" cy="180" r="60" fill="rgba(255,255,255,.85)"/><path d="M300 150 L350 180 L300 210 Z" fill="%s"/>'
            '<text x="24" y="336" font-family="sans-serif" font-size="28" fill="#fff">capa %d</text></svg>' % (cor, cor, n))


# The player tries the ways into the app a site's frame inside the shell page could try (the command bridge, a
# command that would end the app, the app's own pages), and posts what it got to /relato-player.
SONDA_PLAYER = """<script>
(async () => {
  const r = { quadro: location.pathname };
  r.qel = typeof window.__qel;
  const canal = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.qel;
  r.canal = !!canal;
  r.resposta = null;
  if (canal) { try { r.resposta = String(await canal.postMessage('invocar\\nsair_de_vez\\n{}')).slice(0, 80); } catch (e) { r.resposta = 'erro'; } }
  try { await fetch('qel://app/index.html'); r.buscou = true; } catch (e) { r.buscou = false; }
  fetch('/relato-player', { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(r) });
})();
</script>"""


def player(nome):
    return ('<!doctype html><meta charset="utf-8"><body style="margin:0;background:#111;color:#eee;font:24px sans-serif;'
            'display:grid;place-items:center;height:100vh">&#9654; %s%s</body>' % (nome, SONDA_PLAYER))


class Pedidos(PedidosProduto):
    def _base(self):
        return "http://127.0.0.1:%d" % self.server.server_port

    def _feed(self):
        url = urllib.parse.urlsplit(self.path)
        q = urllib.parse.parse_qs(url.query)
        caminho = url.path
        if caminho == "/api/posts/categories":
            return self._responder(200, {"categories": ["Música", "Ciência"]})
        if caminho == "/api/posts":
            return self._responder(200, {"posts": posts(self._base()), "hasNextPage": False, "hasMoreWindows": False})
        m = re.fullmatch(r"/api/posts/([^/]+)/youtube-comments", caminho)
        if m:
            return self._responder(200, {"comments": [
                {"authorName": "Rafa", "text": "Melhor vídeo do canal", "likeCount": 1200},
                {"authorName": "jo_souza", "text": "Faltou falar do fermento", "likeCount": 0}]})
        if caminho == "/api/users/search":
            if q.get("q", [""])[0] != "gato":
                return self._responder(200, {"users": [], "posts": []})
            return self._responder(200, {"users": [{"_id": "u1", "username": "gatolandia", "displayName": "Gatolândia"},
                                                   {"_id": "u2", "username": "bia_gatos"}],
                                         "posts": [post(self._base(), 8), post(self._base(), 8, _id="repetido")]})
        if caminho == "/api/auth/me":
            return self._responder(401, {"message": "entre de novo"})
        if caminho == "/api/notifications":
            return self._responder(200, [])
        m = re.fullmatch(r"/capas/(\d+)\.svg", caminho)
        if m:
            return self._responder(200, capa(int(m.group(1))), "image/svg+xml")
        m = re.fullmatch(r"/embed/([A-Za-z0-9_-]+)", caminho)
        if m:
            return self._responder(200, player(m.group(1)), "text/html; charset=utf-8")
        if caminho == "/desktop-version.json":
            return self._responder(200, {"versao": "99.0.0", "url": self._base() + "/Qel-99.0.0-setup.exe"})
        return self._responder(404, {})

    def _registrar(self, corpo=None):
        self._registrar_linha({"metodo": self.command, "caminho": self.path, "corpo": corpo})

    def do_OPTIONS(self):
        self._registrar()
        self._cabecalhos(204, 0)

    def do_GET(self):
        self._registrar()
        if not self.path.startswith("/api/trilhas/correcoes?"):
            return self._feed()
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
