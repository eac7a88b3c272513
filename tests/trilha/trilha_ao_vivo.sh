#!/usr/bin/env bash
# trilha_ao_vivo and trilha_montar through qel-comando against the standalone Wikimedia fake, in one process: a
# person trail built live (head, steps, the finished trail), then the same subject typed otherwise answered from
# the cache with exactly two events and no request, and trilha_montar answered from it without any event.
set -euo pipefail
source "$QEL_FONTE/tests/trilha/falso_wikimedia.sh"
cat > "$dir/enderecos.json" <<JSON
{"wikipedia_pt":"$base/wikipedia","wikidata":"$base/wikidata","wikidata_sparql":"$base/consulta",
 "wikimedia_commons":"$base/commons","*":"http://127.0.0.1:9"}
JSON
export QEL_TESTE_ENDERECOS="$dir/enderecos.json" XDG_DATA_HOME="$dir/dados"
falha() { echo "FALHOU: $*"; exit 1; }

"$QEL_COMANDO" trilha_ao_vivo '{"assunto":"Lia Moura","pedido":5}' \
               trilha_ao_vivo '{"assunto":"  lia moura ","pedido":6}' \
               trilha_montar '{"assunto":"LIA MOURA"}' > "$dir/saida"
cat "$dir/saida"
python3 - "$dir/saida" "$dir/pedidos" "$base" <<'PY' || falha "trilha"
import json, sys
linhas = open(sys.argv[1]).read().splitlines()
respostas = [json.loads(l) for l in linhas if not l.startswith("evento ")]
eventos = [json.loads(l.split(" ", 2)[2]) for l in linhas if l.startswith("evento trilha-ao-vivo ")]
assert len(respostas) == 3, respostas
t = respostas[0]
assert list(t) == ["tipo", "id", "titulo", "descricao", "artigo", "artigo_url", "imagem", "passos", "fontes"], list(t)
assert t["tipo"] == "pessoa" and t["id"] == "Q9300" and t["descricao"] == "nadadora fictícia", t
assert [p["titulo"] for p in t["passos"]] == ["Nasce em Vila Serena", "Ela venceu o campeonato estadual de natação", "Morre"], t["passos"]
assert [f["nome"] for f in t["fontes"]] == ["Wikipédia", "Wikidata"], t["fontes"]
assert respostas[1] == t and respostas[2] == t, "a cache deu outra trilha"
vivo = [e for e in eventos if e["pedido"] == 5]
assert vivo[0]["fase"] == "inicio" and vivo[0]["cabecalho"]["passos"] == [], vivo[0]
assert {p["chave"] for e in vivo[1:] for p in e["passos"]} == {p["chave"] for p in t["passos"]}, vivo
assert all(list(e) == sorted(e) for e in eventos), "chaves do evento fora de ordem"
cache = [e for e in eventos if e["pedido"] == 6]
assert [e["fase"] for e in cache] == ["inicio", "passos"], cache
assert cache[1]["passos"] == sorted(cache[1]["passos"], key=lambda p: p["ordem"]) and len(cache[1]["passos"]) == 3
assert len(eventos) == len(vivo) + 2, "trilha_montar mandou evento"
buscas = [l for l in open(sys.argv[2]) if "list=search" in l]
assert len(buscas) == 1, buscas
PY
echo ok
