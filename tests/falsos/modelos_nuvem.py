# A local fake of the two cloud model services on 127.0.0.1: Gemini's generateContent (any model) and Groq's chat
# completions. What each answers depends on the request text the client sends ("PEDIDO: <cenário>"):
#   receita  the first Gemini model answers a document recipe inside a code fence
#   cota     both Gemini models answer 429 with the service's error body; Groq answers the recipe
#   nada     every service answers a reply that is no recipe
#   maiusculas  an office edit: the first model answers one "substituir" action per paragraph of the request's
#            ESTADO (tables left out) with its text in capitals, so what comes back depends on the state that was sent
#   slides ao vivo  Gemini's event stream (streamGenerateContent) of a presentation recipe, in pieces: the first
#            ones stop inside the second slide's title, and the rest is held back until the file named by the
#            optional third argument exists, so a test can look at the draft half-way
# Prints its port, then serves until killed; every request goes to stderr as one JSON line with its path and
# whether it carried the expected key (the key itself is never written).
import http.server, json, os, re, sys, time

from servir import servir

CHAVE_GEMINI, CHAVE_GROQ = sys.argv[1], sys.argv[2]
PORTAO = sys.argv[3] if len(sys.argv) > 3 else None
SLIDES = json.dumps({"tipo": "apresentacao", "titulo": "Sistema Solar", "slides": [
    {"titulo": "O Sistema Solar", "topicos": ["Para a turma do 6º ano"]},
    {"titulo": "Planetas", "topicos": ["Mercúrio", "Vênus", "Terra"]}]}, ensure_ascii=False)
METADE = SLIDES.index('"Planetas"') + len('"Plan')
# The stream's pieces: three before the gate (the first cut inside the first slide), two after it.
PEDACOS_ANTES = [SLIDES[:60], SLIDES[60:100], SLIDES[100:METADE]]
PEDACOS_DEPOIS = [SLIDES[METADE:METADE + 20], SLIDES[METADE + 20:]]
ESPERA_DO_PORTAO_S = 60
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

    def _fluxo(self):
        self.send_response(200)
        self.send_header("Content-Type", "text/event-stream")
        self.end_headers()

        def evento(texto):
            self.wfile.write(("data: " + json.dumps(gemini(texto), ensure_ascii=False) + "\r\n\r\n").encode())
            self.wfile.flush()

        for pedaco in PEDACOS_ANTES:
            evento(pedaco)
        for _ in range(ESPERA_DO_PORTAO_S * 10):
            if PORTAO is None or os.path.exists(PORTAO):
                break
            time.sleep(0.1)
        for pedaco in PEDACOS_DEPOIS:
            evento(pedaco)

    def do_POST(self):
        n = min(int(self.headers.get("Content-Length") or 0), 1 << 20)
        corpo = json.loads(self.rfile.read(n).decode("utf-8"))
        m = re.fullmatch(r"/v1beta/models/([^/:]+):generateContent", self.path)
        fluxo = re.fullmatch(r"/v1beta/models/([^/:]+):streamGenerateContent\?alt=sse", self.path)
        if m or fluxo:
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
        elif fluxo and cenario == "slides ao vivo":
            self._fluxo()
        elif fluxo:
            self._responder(404, {"error": {"message": "rota desconhecida"}})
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
