# A local fake of the Wikimedia services that the knowledge trails call, on 127.0.0.1, with small handwritten
# fixtures about fictional people, processes and objects (made-up Q-ids). Prints its port, then serves until
# killed; every request (path and decoded query) goes to stderr, one line each.
#
# Prefixes: /wikipedia (action API: parse, prefix search, full-text search, page properties, extracts; REST
# summary), /wikidata (wbgetentities, wbsearchentities),
# /consulta/sparql (answers chosen by the query text), /commons (action API).
#
#   python3 tests/falsos/wikimedia.py > porta &
#   P=$(cat porta); echo "{\"wikipedia_pt\":\"http://127.0.0.1:$P/wikipedia\"}" > e.json
#   QEL_TESTE_ENDERECOS=e.json qel-comando trilha_contexto '{"artigo":"Marta Quelúcia Andrade","secao":2}'
#
# A route can be made to misbehave on request: GET /__controle?rota=<path>&modo=<atrasar|parar|falhar|redirecionar>
# [&ms=<n>][&para=<path>] (modo=normal puts it back). "parar" sends the head and then stalls the body.
import http.server, json, sys, threading, time, urllib.parse

from servir import servir

SECAO_VIDA = (
    '<div class="mw-heading"><h2 id="Vida">Vida</h2></div>'
    '<div role="note" class="hatnote">Ver artigo principal: <a>Vila Serena</a></div>'
    '<figure><img src="//upload.wikimedia.org/wikipedia/commons/a/ab/Ponte_Leste.jpg"></figure>'
    '<p>Marta nasceu em <b>Vila Serena</b> , numa casa de pescadores.<sup class="reference">[1]</sup></p>'
    '<table><tr><td>quadro que some</td></tr></table>'
    '<p>Aprendeu a nadar no rio Quelúcio [carece de fontes?] com o pai ; viveu &#233;poca feliz .</p>')

ENTIDADES = {
    "Q9000": {"labels": {"pt": {"value": "Marta Quelúcia Andrade"}}, "claims": {"P31": [{"mainsnak": {"datavalue": {"value": {"id": "Q5"}}}}]}},
    "Q9101": {"labels": {"pt": {"value": "embebição"}}, "sitelinks": {"ptwiki": {"title": "Embebição"}},
              "claims": {"P156": [{"mainsnak": {"datavalue": {"value": {"id": "Q9102"}}}}]}},
    "Q9102": {"labels": {"pt": {"value": "ruptura da casca"}}, "sitelinks": {"ptwiki": {"title": "Ruptura da casca"}},
              "claims": {"P155": [{"mainsnak": {"datavalue": {"value": {"id": "Q9101"}}}}]}},
    "Q9100": {"claims": {"P31": [{"mainsnak": {"datavalue": {"value": {"id": "Q3249551"}}}}]}},
    # A person trail: a swimmer born and dead on given days, with her birthplace to label.
    "Q9300": {"labels": {"pt": {"value": "Lia Moura"}}, "descriptions": {"pt": {"value": "nadadora fictícia"}},
              "claims": {"P31": [{"mainsnak": {"datavalue": {"value": {"id": "Q5"}}}}],
                         "P569": [{"mainsnak": {"datavalue": {"value": {"time": "+1950-03-12T00:00:00Z", "precision": 11}}}}],
                         "P570": [{"mainsnak": {"datavalue": {"value": {"time": "+2001-07-08T00:00:00Z", "precision": 11}}}}],
                         "P19": [{"mainsnak": {"datavalue": {"value": {"id": "Q9301"}}}}]}},
    "Q9301": {"labels": {"pt": {"value": "Vila Serena"}}},
}
BUSCAS = {"Embebição": "Q9101", "Ruptura da casca": "Q9102", "Germinação lunar": "Q9100"}
SPARQL = [  # (text the query holds, rows)
    ("wdt:P31 wd:Q9200", [{"x": {"value": "http://www.wikidata.org/entity/Q9201"}, "xLabel": {"value": "Cometa Lume"},
                           "d": {"value": "+1846-00-00T00:00:00Z"}, "prec": {"value": "9"},
                           "quem": {"value": "http://www.wikidata.org/entity/Q9202"}, "quemLabel": {"value": "Ana Brisa"}}]),
    ("wdt:P527", [{"p": {"value": "http://www.wikidata.org/entity/Q9102"}, "pLabel": {"value": "Ruptura da casca"},
                   "d": {"value": "+1887-00-00T00:00:00Z"}, "prec": {"value": "9"}}]),
]
COMMONS = {"Category:Ponte Leste": {"query": {"pages": [
    {"imageinfo": [{"mime": "application/pdf", "url": "https://upload.wikimedia.org/a.pdf"}]},
    {"imageinfo": [{"mime": "image/jpeg", "thumburl": "https://upload.wikimedia.org/640px-Ponte.jpg",
                    "descriptionurl": "https://commons.wikimedia.org/wiki/File:Ponte.jpg",
                    "extmetadata": {"Artist": {"value": "<a>Lia Moura</a>"}, "LicenseShortName": {"value": "CC BY-SA 4.0"}}}]}]}}}
RESUMOS = {"Ruptura da casca": "A casca se rompe quando a pressão interna supera a película.",
           "Lia Moura": "Lia Moura foi uma nadadora fictícia de Vila Serena, campeã estadual."}
# Articles of the full-text search (list=search): title, Wikidata item, plain-text extract.
ARTIGOS = {"Lia Moura": ("Q9300", "Lia Moura foi uma nadadora.\n== Carreira ==\n"
                                  "Em 5 de maio de 1980, ela venceu o campeonato estadual de natação.\n")}
# Titles for the prefix search of the search box's suggestions, with their one-sentence extracts.
PREFIXOS = [("Vila Serena", "Vila Serena é uma vila de pescadores à beira do rio Quelúcio."),
            ("Vila Serena (desambiguação)", "Vila Serena pode referir-se a vários lugares."),
            ("Vilarejo das Garças", "Vilarejo das Garças é um povoado fictício.")]

controles = {}
trava = threading.Lock()


def responder(caminho, q):
    um = lambda k: q.get(k, [""])[0]
    if caminho == "/wikipedia/w/api.php" and um("action") == "parse":
        if um("page") != "Marta Quelúcia Andrade" or um("section") not in ("0", "1", "2"):
            return 200, {"error": {"code": "missingtitle"}}
        return 200, {"parse": {"title": um("page"), "text": SECAO_VIDA}}
    if caminho == "/wikipedia/w/api.php" and um("action") == "query" and um("generator") == "prefixsearch":
        prefixo = um("gpssearch").lower()
        achados = [(t, e) for t, e in PREFIXOS if t.lower().startswith(prefixo)][:int(um("gpslimit") or "5")]
        paginas = [{"index": i + 1, "title": t, "extract": e} for i, (t, e) in enumerate(achados)]
        return 200, ({"query": {"pages": paginas}} if paginas else {"batchcomplete": True})
    if caminho == "/wikipedia/w/api.php" and um("action") == "query" and um("list") == "search":
        achados = [t for t in ARTIGOS if t.lower() in um("srsearch").lower()]
        return 200, {"query": {"search": [{"ns": 0, "title": t} for t in achados]}}
    if caminho == "/wikipedia/w/api.php" and um("action") == "query" and um("titles") in ARTIGOS:
        item, extrato = ARTIGOS[um("titles")]
        pagina = {"title": um("titles")}
        if um("prop") == "pageprops":
            pagina["pageprops"] = {"wikibase_item": item}
        if um("prop") == "extracts":
            pagina["extract"] = extrato
        return 200, {"query": {"pages": [pagina]}}
    if caminho.startswith("/wikipedia/api/rest_v1/page/summary/"):
        titulo = caminho.rsplit("/", 1)[1].replace("_", " ")
        return (200, {"extract": RESUMOS[titulo]}) if titulo in RESUMOS else (404, {})
    if caminho == "/wikidata/w/api.php" and um("action") == "wbgetentities":
        return 200, {"entities": {i: ENTIDADES[i] for i in um("ids").split("|") if i in ENTIDADES}}
    if caminho == "/wikidata/w/api.php" and um("action") == "wbsearchentities":
        n = um("search")
        return 200, {"search": [{"id": BUSCAS[n], "label": n}] if n in BUSCAS else []}
    if caminho == "/consulta/sparql":
        texto = um("query")
        for trecho, linhas in SPARQL:
            if trecho in texto:
                return 200, {"head": {"vars": []}, "results": {"bindings": linhas}}
        return 200, {"head": {"vars": []}, "results": {"bindings": []}}
    if caminho == "/commons/w/api.php":
        return (200, COMMONS[um("gcmtitle")]) if um("gcmtitle") in COMMONS else (200, {"batchcomplete": True})
    return 404, {}


class H(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def do_GET(self):
        u = urllib.parse.urlparse(self.path)
        caminho = urllib.parse.unquote(u.path)
        q = urllib.parse.parse_qs(u.query, keep_blank_values=True)
        sys.stderr.write(caminho + "?" + urllib.parse.unquote_plus(u.query) + "\n")
        sys.stderr.flush()
        if caminho == "/__controle":
            with trava:
                controles[q["rota"][0]] = {k: v[0] for k, v in q.items()}
            return self.enviar(200, b"{}")
        with trava:
            c = dict(controles.get(caminho, {}))
        modo = c.get("modo", "normal")
        if modo == "atrasar":
            time.sleep(int(c.get("ms", "1000")) / 1000)
        if modo == "falhar":
            return self.enviar(500, b'{"error":"falha pedida"}')
        if modo == "redirecionar":
            self.send_response(301)
            self.send_header("Location", c.get("para", "/"))
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        status, corpo = responder(caminho, q)
        b = json.dumps(corpo, ensure_ascii=False).encode()
        if modo == "parar":
            self.send_response(status)
            self.send_header("Content-Type", "application/json; charset=utf-8")
            self.send_header("Content-Length", str(len(b)))
            self.end_headers()
            self.wfile.write(b[:1])
            self.wfile.flush()
            time.sleep(int(c.get("ms", "30000")) / 1000)
            return
        self.enviar(status, b)

    def enviar(self, status, b):
        self.send_response(status)
        self.send_header("Content-Type", "application/json; charset=utf-8")
        self.send_header("Content-Length", str(len(b)))
        self.end_headers()
        self.wfile.write(b)

    def log_message(self, *a):
        pass


servir(H)
