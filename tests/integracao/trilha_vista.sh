#!/usr/bin/env bash
# The trail view in the real app, in both themes: the page asks trilha_ao_vivo for a person (QEL_TESTE_TRILHA stands
# for the search page's own run) against the local Wikimedia fake; the card counts the steps, a real click grows it
# into the time line, a click on a step opens its panel with the section's context. The product server is a closed
# local port, so the corrections fail and count as none. Screenshots of the card, the view and the panel.
set -euo pipefail
source "$(dirname "$0")/comum.sh"
qel_preparar "$@"

python3 -u "${QEL_FONTE:?defina QEL_FONTE}/tests/falsos/wikimedia.py" >"$TMP/wiki.porta" 2>"$TMP/wiki.pedidos" &
PIDS+=($!)
esperar '[ -s "$TMP/wiki.porta" ]' 10 || falha "o falso da Wikimedia não começou"
base="http://127.0.0.1:$(head -1 "$TMP/wiki.porta")"
printf '{"*":"http://127.0.0.1:9","wikipedia_pt":"%s/wikipedia","wikidata":"%s/wikidata","wikidata_sparql":"%s/consulta","wikimedia_commons":"%s/commons"}\n' \
  "$base" "$base" "$base" "$base" >"$TMP/enderecos.json"
export QEL_TESTE_ENDERECOS="$TMP/enderecos.json" QEL_TESTE_TRILHA="Lia Moura"

# ponto_do_log TEXTO: the "x y" that follows TEXTO in the test log's first line holding it.
ponto_do_log() { grep -m1 -F -- "$1" "$QEL_TESTE_LOG" | sed -n "s/.*$1 \([0-9]*\) \([0-9]*\)$/\1 \2/p"; }

for tema in claro escuro; do
  : >"$QEL_TESTE_LOG"
  QEL_TESTE_TEMA=$tema "$QEL" >"$TMP/qel-$tema.out" 2>&1 &
  QPID=$!
  PIDS+=($QPID)
  esperar_log "trilha: pronta 3" 90 || falha "a trilha não ficou pronta com 3 marcos ($tema)"
  esperar_log "trilha: cartao" 20 || falha "o cartão não apareceu ($tema)"
  grep -q "list=search" "$TMP/wiki.pedidos" || falha "a busca não chegou ao falso da Wikipédia"
  eval "$(xdotool search --name '^Qel$' getwindowgeometry --shell | head -5)"
  read -r cx cy <<<"$(ponto_do_log 'trilha: cartao')"
  [ -n "$cx" ] || falha "posição do cartão fora do formato"
  capturar "trilha_cartao_$tema"
  xdotool mousemove --sync $((X + cx)) $((Y + cy)) click 1
  # The squares in flight, for the eye (the check is the log line below).
  sleep 1.2
  capturar "trilha_montando_$tema"
  esperar_log "trilha: vista 3" 30 || falha "a linha do tempo não se montou com 3 marcos ($tema)"
  capturar "trilha_vista_$tema"
  read -r mx my <<<"$(grep -m1 -F 'trilha: vista 3' "$QEL_TESTE_LOG" | sed -n 's/.*trilha: vista 3 \([0-9]*\) \([0-9]*\)$/\1 \2/p')"
  xdotool mousemove --sync $((X + mx)) $((Y + my)) click 1
  esperar_log "trilha: painel" 30 || falha "o painel do marco não abriu ($tema)"
  grep -F "trilha: painel" "$QEL_TESTE_LOG" | sed 's/^/  log: /'
  sleep 0.5
  capturar "trilha_painel_$tema"
  grep -q "ERRO NA PÁGINA" "$QEL_TESTE_LOG" && falha "a página registrou um erro ($tema)"
  kill "$QPID" 2>/dev/null || true
  wait "$QPID" 2>/dev/null || true
  echo "ok: trilha no tema $tema"
done
