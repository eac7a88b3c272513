# A local fake of the two cloud model services on 127.0.0.1: Gemini's generateContent (any model) and Groq's chat
# completions. What each answers depends on the request text the client sends ("PEDIDO: <cenário>"):
#   receita  the first Gemini model answers a document recipe inside a code fence
#   cota     both Gemini models answer 429 with the service's error body; Groq answers the recipe
#   nada     every service answers a reply that is no recipe
#   maiusculas  an office edit: the first model answers one "substituir" action per paragraph of the request's
#            ESTADO (tables left out) with its text in capitals, so what comes back depends on the state that was sent
# Prints its port, then serves until killed; every request goes to stderr as one JSON line with its path and
# whether it carried the expected key (the key itself is never written).
import http.server, json, re, sys

from servir import servir

CHAVE_GEMINI, CHAVE_GROQ = sys.argv[1], sys.argv[2]
RECEITA = json.dumps({"tipo": "documento", "titulo": "Carta", "secoes": [{"titulo": "Oi", "paragrafos": ["Olá."]}]},
                     ensure_ascii=False)


def edicao_maiusculas(texto):
    estado = json.loads(texto.split("\n\nESTADO:\n", 1)[1])
    acoes = [{"tipo": "substituir", "i": p["i"], "texto": p["texto"].upper()}
             for p in estado["paragrafos"] if p["estilo"] != "tabela"]
    return json.dumps({"resposta": f"Passei {len(acoes)} parágrafos para maiúsculas.", "acoes": acoes},
                      ensure_ascii=False)


def gemini(texto):
    return {"candidates": [{"content": {"parts": [{"text": texto}], "role": "model"}}]}


def groq(texto):
    return {"choices": [{"index": 0, "message": {"role": "assistant", "content": texto}}]}


class Pedidos(http.server.BaseHTTPRequestHandler):
    def _responder(self, status, corpo):
        dados = json.dumps(corpo, ensure_ascii=False).encode()
        self.send_response(status)
        self.send_header("Content-Type", "application/json; charset=utf-8")
        self.send_header("Content-Length", str(len(dados)))
        self.end_headers()
        self.wfile.write(dados)

    def do_POST(self):
        n = min(int(self.headers.get("Content-Length") or 0), 1 << 20)
        corpo = json.loads(self.rfile.read(n).decode("utf-8"))
        m = re.fullmatch(r"/v1beta/models/([^/:]+):generateContent", self.path)
        if m:
            chave_ok = self.headers.get("x-goog-api-key") == CHAVE_GEMINI and CHAVE_GEMINI not in self.path
            texto = corpo["contents"][0]["parts"][0]["text"]
        elif self.path == "/openai/v1/chat/completions":
            chave_ok = self.headers.get("Authorization") == "Bearer " + CHAVE_GROQ
            texto = corpo["messages"][1]["content"]
        else:
            self._responder(404, {"error": {"message": "rota desconhecida"}})
            return
        print(json.dumps({"caminho": self.path, "chave_ok": chave_ok, "agente": self.headers.get("User-Agent")}),
              file=sys.stderr, flush=True)
        cenario = texto.removeprefix("PEDIDO: ").split("\n")[0]
        if not chave_ok:
            self._responder(401, {"error": {"message": "chave recusada"}})
        elif cenario == "receita" and m and m.group(1) == "gemini-3.5-flash":
            self._responder(200, gemini("```json\n" + RECEITA + "\n```"))
        elif cenario == "maiusculas":
            resposta = edicao_maiusculas(texto)
            self._responder(200, gemini(resposta) if m else groq(resposta))
        elif cenario == "cota" and m:
            self._responder(429, {"error": {"code": 429, "message": "Resource has been exhausted"}})
        elif cenario == "cota":
            self._responder(200, groq(RECEITA))
        else:
            self._responder(200, gemini("Não sei.") if m else groq("Não sei."))

    def log_message(self, *a):
        pass


servir(Pedidos)
