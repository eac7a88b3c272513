#!/usr/bin/env bash
# The trail view in the real app: the page asks trilha_ao_vivo for a person (QEL_TESTE_TRILHA stands for the search
# page's own run) against the local Wikimedia fake; the card counts the steps, a real click grows it into the time
# line, a click on a step opens its panel. In both themes with the product server a closed local port (the
# corrections fail and count as none); then once against a local fake of the product server, whose corrections hide
# one step and rename another, and which takes a vote given by a real click in a step's panel (the page on its own
# scheme reaching a local http server). Screenshots of the card, the squares in flight, the view, the panel and the
# vote's thanks.
set -euo pipefail
source "$(dirname "$0")/comum.sh"
qel_preparar "$@"

python3 -u "${QEL_FONTE:?defina QEL_FONTE}/tests/falsos/wikimedia.py" >"$TMP/wiki.porta" 2>"$TMP/wiki.pedidos" &
PIDS+=($!)
base="http://127.0.0.1:$(porta_de "$TMP/wiki.porta")" || falha "o falso da Wikimedia não começou"
# enderecos SERVIDOR: the address file with the Wikimedia fake and the product server at SERVIDOR.
enderecos() {
  printf '{"*":"http://127.0.0.1:9","wikipedia_pt":"%s/wikipedia","wikidata":"%s/wikidata","wikidata_sparql":"%s/consulta","wikimedia_commons":"%s/commons","servidor_produto":"%s"}\n' \
    "$base" "$base" "$base" "$base" "$1" >"$TMP/enderecos.json"
}
export QEL_TESTE_ENDERECOS="$TMP/enderecos.json" QEL_TESTE_TRILHA="Lia Moura"

# ponto_do_log TEXTO: the "x y" that ends the test log's first line holding TEXTO followed by a blank.
ponto_do_log() { grep -m1 -F -- "$1 " "$QEL_TESTE_LOG" | sed -n 's/.* \([0-9]*\) \([0-9]*\)$/\1 \2/p'; }
# clicar TEXTO: a real click at the point the page logged after TEXTO, in the main window.
clicar() {
  local px py
  read -r px py <<<"$(ponto_do_log "$1")"
  [ -n "$px" ] || falha "posição de \"$1\" fora do formato"
  xdotool mousemove --sync $((X + px)) $((Y + py)) click 1
}
# abrir TEMA N: starts the app in TEMA and waits for a finished trail of N steps; its card is clicked open.
abrir() {
  : >"$QEL_TESTE_LOG"
  QEL_TESTE_TEMA=$1 "$QEL" >"$TMP/qel-$1.out" 2>&1 &
  QPID=$!
  PIDS+=($QPID)
  esperar_log "trilha: pronta $2" 90 || falha "a trilha não ficou pronta com $2 marcos ($1)"
  esperar_log "trilha: cartao" 20 || falha "o cartão não apareceu ($1)"
  eval "$(xdotool search --name '^Qel$' getwindowgeometry --shell | head -5)"
}
fechar() {
  grep -q "ERRO NA PÁGINA" "$QEL_TESTE_LOG" && falha "a página registrou um erro"
  kill "$QPID" 2>/dev/null || true
  wait "$QPID" 2>/dev/null || true
}

enderecos "http://127.0.0.1:9"
for tema in claro escuro; do
  abrir "$tema" 3
  grep -q "list=search" "$TMP/wiki.pedidos" || falha "a busca não chegou ao falso da Wikipédia"
  capturar "trilha_cartao_$tema"
  clicar "trilha: cartao"
  # The squares in flight, for the eye (the check is the log line below): a moment into the assembly, while it moves.
  sleep 0.5
  capturar "trilha_montando_$tema"
  esperar_log "trilha: vista 3" 30 || falha "a linha do tempo não se montou com 3 marcos ($tema)"
  capturar "trilha_vista_$tema"
  clicar "trilha: marco 1"
  esperar_log "trilha: painel Nasce em Vila Serena" 30 || falha "o painel do primeiro marco não abriu ($tema)"
  capturar_quieta "trilha_painel_$tema"
  fechar
  echo "ok: trilha no tema $tema"
done

# The product server: its corrections hide the death and rename the birth; the steps' keys are the fixture's.
python3 -u "$QEL_FONTE/tests/falsos/servidor_produto.py" '[
  {"chave": "Q9300:P570", "campo": "ocultar", "valor": true, "fonteUrl": "https://www.jornal.example/lia"},
  {"chave": "Q9300:P569", "campo": "titulo", "valor": "Nasce em Vila Serena, à beira do rio", "fonteUrl": "https://www.jornal.example/lia"}
]' >"$TMP/produto.porta" 2>"$TMP/produto.pedidos" &
PIDS+=($!)
enderecos "http://127.0.0.1:$(porta_de "$TMP/produto.porta")" || falha "o falso do servidor do produto não começou"
abrir claro 2
grep -q '"caminho": "/api/trilhas/correcoes?trilha=Q9300"' "$TMP/produto.pedidos" || falha "as correções não foram pedidas"
clicar "trilha: cartao"
esperar_log "trilha: vista 2" 30 || falha "a linha do tempo corrigida não tem 2 marcos"
grep -qF "trilha: marco 1 Nasce em Vila Serena, à beira do rio " "$QEL_TESTE_LOG" || falha "o marco corrigido não mostra o título novo"
clicar "trilha: marco 2"
esperar_log "trilha: painel Ela venceu o campeonato estadual de natação" 30 || falha "o painel do segundo marco não abriu"
clicar "trilha: gostei"
esperar_log "trilha: voto Obrigado pela avaliação." 30 || falha "o voto não foi aceito"
python3 - "$TMP/produto.pedidos" <<'PY' || falha "o voto não chegou ao servidor do produto como devia"
import json, sys
votos = [p["corpo"] for p in map(json.loads, open(sys.argv[1])) if p["metodo"] == "POST"]
assert votos == [{"chave": "Q9300:data:1980-05-05", "trilha": "Q9300", "trilhaTitulo": "Lia Moura",
                  "passoTitulo": "Ela venceu o campeonato estadual de natação", "passoQuando": votos[0]["passoQuando"],
                  "voto": "gostei", "motivo": ""}], votos
PY
capturar_quieta trilha_voto
fechar
echo "ok: correções e voto pelo servidor do produto"
